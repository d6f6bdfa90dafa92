#pragma once
// The audio CD import wizard: pick a drive and a track (and listen to it),
// name the WAV file, rip the track, and say whether the file becomes the
// project's music. It only gathers the answer; the caller applies it.

#include <QDialog>
#include <functional>

#include "Prompts.h"
#include "TrackRipper.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class TFileManager;

// What the wizard uses of the rest of the maker.
struct ImportServices {
    std::function<void(const QString& trackFile)> playTrack; // the sound manager's PlayCDTrack
    std::function<void()> stopSound;                         // the sound manager's StopSound
    std::function<void(const QString& topic, QWidget* owner)> showTopic;
    TrackRipper::StreamOpener openStream; // empty: the CD track itself
};

class TfrmImport : public QDialog {
    Q_OBJECT
public:
    enum { PageCount = 5, LastPage = PageCount - 1 };

    TfrmImport(IPrompts& prompts, const QString& importsFolder, ImportServices services,
               QWidget* parent = nullptr);

    // The caller's part after the wizard: Finish with the box ticked makes
    // the new file the project's music; anything else leaves it alone.
    void ApplyTo(TFileManager& fileManager) const;

    QString TrackFile;
    QString TargetFile;
    int DriveCount = 0;
    bool Cancelled = true;
    bool SetAsBackground = false;

    // The save dialog for the WAV file.
    FileDialogSetup SCD;
    // Picks a disc image to list as a drive.
    FileDialogSetup OCD;

    QStackedWidget* PageC;
    QPushButton* ButBack;
    QPushButton* ButNext;
    QPushButton* ButCancel;
    QPushButton* ButHelp;
    QComboBox* ComboDrives;
    QPushButton* ButImage;
    QLineEdit* EditTrack;
    QPushButton* ButPreview;
    QListWidget* ListTracks;
    QLineEdit* EditFile;
    QPushButton* ButFile;
    QLabel* PTrack;
    QLabel* PTime;
    QLabel* PFile;
    QLabel* LabFile;
    QProgressBar* PBar;
    QPushButton* ButImport;
    QCheckBox* CheckSetBg;
    QLabel* Image1;

    static QImage SidePicture(int width, int height);

public slots:
    void FillTrackList();
    void RipTrack();
    void ButNextClick();
    void ButBackClick();
    void ButCancelClick();
    void ButHelpClick();
    void ComboDrivesChange();
    void ListTracksClick();
    void ButPreviewClick();
    void ButImageClick();
    void ButFileClick();
    void ButImportClick();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void ListDrives();
    void PageCChange();
    void StartTrackPreview();
    void StopTrackPreview();
    QWidget* makePage(int index, const QString& title, QWidget* body, bool last);

    IPrompts& prompts_;
    QString importsFolder_;
    ImportServices services_;
    QString scdFolder_; // the save dialog's initial folder, set on its first use
    bool ripping_ = false;
};
