#pragma once
// The maker's one open project: photos in album order, background,
// music, delay, and where its project file and package live. Loads and
// saves the project file. Tells the main window what to show through
// signals, and asks the user through the prompts interface.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "IniFile.h"
#include "PhotoListModel.h"
#include "PackageWriter.h"
#include "PictureDecoder.h"
#include "Prompts.h"

class ICompileProgress;
class IDiscWriter;
class IProjectDialogs;
class IShell;
class TReg;

class TFileManager : public QObject {
    Q_OBJECT
public:
    TFileManager(const QString& programFolder, TReg& reg, IPrompts& prompts, IShell& shell,
                 QObject* parent = nullptr);

    void setDialogs(IProjectDialogs* dialogs) { dialogs_ = dialogs; }
    void setCompileProgress(ICompileProgress* progress) { progress_ = progress; }
    void setDiscWriter(IDiscWriter* writer) { discWriter_ = writer; }

    // --- state ---
    const QString& ProgramFolder() const { return programFolder_; }
    const QString& ViewerProgram() const { return viewerProgram_; }
    const QString& AudioLibrary() const { return audioLibrary_; }
    const QString& ProjectsFolder() const { return projectsFolder_; }
    const QString& BackgroundsFolder() const { return backgroundsFolder_; }
    const QString& ImportsFolder() const { return importsFolder_; }
    const QString& ProjectFile() const { return projectFile_; }
    const QString& ProjectFolder() const { return projectFolder_; }
    const QString& PackageFolder() const { return packageFolder_; }
    const QString& PhotoFolder() const { return photoFolder_; }
    const QString& MusicFolder() const { return musicFolder_; }
    const QString& BgPicture() const { return bgPicture_; }
    bool BgTiled() const { return bgTiled_; }
    const QString& BgSound() const { return bgSound_; }
    int Delay() const { return delay_; }
    bool Saved() const { return saved_; }
    qint64 ProjectSize() const { return projectSize_; }
    const QStringList& PhotoPaths() const { return photoPaths_; }
    const orv::IniFile& ProjectIni() const { return projectIni_; }
    bool CancelRequested() const { return cancelRequested_; }
    qint64 CopyTotal() const { return copyTotal_; }
    qint64 CopyDone() const { return copyDone_; }
    // True while a package is being built: the build reads the project as
    // it goes, so operations that would change the project, save it, open
    // another or start another build do nothing meanwhile.
    bool Building() const { return building_; }
    void SetCancelRequested(bool v) { cancelRequested_ = v; }

    PhotoListModel* photos() { return &photos_; }
    const PhotoListModel* photos() const { return &photos_; }

    // The file dialogs, kept between uses.
    FileDialogSetup& OPD() { return opd_; }
    FileDialogSetup& SD() { return sd_; }
    FileDialogSetup& OWD() { return owd_; }
    FileDialogSetup& OD() { return od_; }
    FileDialogSetup& Ojpg() { return ojpg_; }

    // --- photos ---
    void AddPhotos();
    void InsertPhotos(int position);
    void AppendPhotos(const QStringList& paths);
    // The main window's own list commands; each marks the project changed.
    void RemovePhotos(const QList<int>& rows);
    bool MovePhotoUp(int row);
    bool MovePhotoDown(int row);

    // --- background, music, delay ---
    void ChooseBackground();
    // False (and reported) when the file is no picture; otherwise it is
    // decoded off this thread and backgroundChanged follows, or the error.
    bool ShowBackground(const QString& path, bool tiled);
    bool BackgroundDecoding() const { return bgDecoder_.busy(); }
    void ChooseBgSound();
    void SetBgSound(const QString& path);
    void ChoosePhotoDelay();

    // --- projects ---
    void CreateProject(const QString& path, const QString& background, const QString& photoText,
                       bool tiled, const QString& sound);
    bool QuerySaveChanges();
    void OpenProject(const QString& path);
    void OpenProjectWithDialog();
    void OpenProjectAfterPrompt(const QString& path);
    bool SaveProjectTo(const QString& path);
    bool SaveProject(const QString& path);
    bool SaveProject() { return SaveProject(projectFile_); }
    bool SaveProjectAs();
    void CollectPhotoPaths();

    // --- compile and burn ---
    static constexpr int kCopyChunk = 10240;
    void CompileProject(bool toCd);
    void ClearFolder(const QString& folder);
    bool BuildPackage(const QString& root, const QString& photoFolder, const QString& musicFolder);
    void CopyProgramFiles(const QString& root);
    void CopyPhotos(const QString& photoFolder, const QString& root);
    void CopyBackground(const QString& root);
    void CopySound(const QString& musicFolder);
    bool CopyFileWithProgress(const QString& source, const QString& target,
                              PackageWriter::Kind kind = PackageWriter::Kind::Data);
    bool CompileCancelled();
    bool CanBurnCd();
    QString GetCdStagingFolder();
    bool BurnToCd(const QString& root, const QString& photoFolder, const QString& musicFolder);

    // --- size ---
    void UpdateProjectSize();
    static qint64 FileSizeOf(const QString& path);

    // Says so, with the address, when nothing on the desktop opened it.
    bool ShellOpen(const QString& target);

    // --- preview ---
    bool WritePreviewList();
    bool WritePreviewConfig();
    // Writes the preview files and starts the viewer beside the maker on
    // them, without waiting for it.
    void StartPreview();

    // Package folder for a project file: its folder plus its name without
    // the last four characters, or a folder of its own for short names.
    static QString PackageFolderFor(const QString& projectFile);
    // ImageList value text, and back.
    static QString JoinImageList(const QStringList& photos);
    // Empty entries are left out: they name no photo.
    static QStringList SplitImageList(const QString& value);
    static QStringList SplitImageList(std::string_view value);

    static QString SavePromptText();

signals:
    void showPhotoPreview(const QString& path);
    void selectPhoto(int row);
    void backgroundChanged(const QImage& picture, bool tiled);
    void projectSizeChanged(qint64 bytes);
    void projectFileChanged(const QString& path);
    void recentFilesChanged();
    void savedChanged(bool saved);
    void buildingChanged(bool building);

private:
    void backgroundDecoded(quint64 ticket, const DecodedPicture& picture);
    void setSaved(bool saved);
    qint64 appendPhotosCounting(const QStringList& paths);
    // Totals the project with the photos' bytes already counted.
    void showSize(qint64 photoBytes);
    void ShowProjectFile(const QString& path);
    void readPhotoPaths();
    void writePhotoPaths();
    void showError(const QString& text);
    void showInfo(const QString& caption, const QString& text);
    void buildFailed(const QString& what);
    bool holdReplacedSources(const QString& root, const QString& photoFolder, const QString& musicFolder);
    QString copySource(const QString& source) const;
    bool writeInPackage(const QString& relative, const std::function<bool(const std::string&, std::string*)>& write);

    TReg& reg_;
    IPrompts& prompts_;
    IShell& shell_;
    IProjectDialogs* dialogs_ = nullptr;
    ICompileProgress* progress_ = nullptr;
    IDiscWriter* discWriter_ = nullptr;
    PackageWriter* writer_ = nullptr; // the package being built
    QStringList buildFailures_;
    QHash<QString, QString> heldSources_; // source -> second name it is read from
    bool building_ = false;
    qint64 copyTotal_ = 0, copyDone_ = 0;

    QString programFolder_, viewerProgram_, audioLibrary_;
    QString projectsFolder_, backgroundsFolder_, importsFolder_;
    QString projectFile_, projectFolder_, packageFolder_, photoFolder_, musicFolder_;
    QString bgPicture_, bgSound_;
    bool bgTiled_ = false;
    int delay_ = 3000;
    bool saved_ = true;
    bool cancelRequested_ = false;
    qint64 projectSize_ = 0;
    QStringList photoPaths_;
    orv::IniFile projectIni_;
    QString projectIniPath_;
    PhotoListModel photos_;
    PictureDecoder bgDecoder_;
    quint64 bgTicket_ = 0;
    QString bgShowing_;
    bool bgShowingTiled_ = false;

    FileDialogSetup opd_, sd_, owd_, od_, ojpg_;
};
