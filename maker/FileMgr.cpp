#include "FileMgr.h"

#include "FileIo.h"
#include "PackageFormat.h"
#include "PackageNames.h"
#include "ProjectDialogs.h"
#include "RegData.h"
#include "Shell.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

std::string native(const QString& s)
{
    return QFile::encodeName(s).toStdString();
}

QString fromNative(const std::string& s)
{
    return QFile::decodeName(QByteArray::fromStdString(s));
}

bool fileExists(const QString& path)
{
    return !path.isEmpty() && orv::isRegularFile(native(path));
}

QString folderPart(const QString& path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QStringList splitLines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Paths that the one-line ImageList form cannot carry back exactly: a
// comma splits them, a line break ends the line, blanks at either end are
// trimmed away. Such lists also go into a section of their own.
const char* kPhotoSection = "PhotoList";

bool imageListCannotCarry(const QString& path)
{
    if (path.contains(QLatin1Char(',')) || path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n')))
        return true;
    return !path.isEmpty() && (path.front() <= QLatin1Char(' ') || path.back() <= QLatin1Char(' '));
}

// What the INI reader hands back for a written ImageList value.
QString imageListAsRead(const QStringList& photos)
{
    QString joined = TFileManager::JoinImageList(photos);
    joined.replace(QLatin1Char('\r'), QLatin1Char('?'));
    joined.replace(QLatin1Char('\n'), QLatin1Char('?'));
    int b = 0, e = joined.size();
    while (b < e && joined.at(b) <= QLatin1Char(' ')) ++b;
    while (e > b && joined.at(e - 1) <= QLatin1Char(' ')) --e;
    return joined.mid(b, e - b);
}

} // namespace

TFileManager::TFileManager(const QString& programFolder, TReg& reg, IPrompts& prompts, IShell& shell,
                           QObject* parent)
    : QObject(parent), reg_(reg), prompts_(prompts), shell_(shell), photos_(this)
{
    programFolder_ = programFolder.endsWith(QLatin1Char('/')) ? programFolder : programFolder + QLatin1Char('/');
    viewerProgram_ = programFolder_ + QLatin1String(orv::kViewerProgram);
    audioLibrary_ = programFolder_ + QLatin1String(orv::kAudioLibrary);
    projectsFolder_ = programFolder_ + QStringLiteral("Projects/");
    backgroundsFolder_ = programFolder_ + QStringLiteral("Backgrounds/");
    importsFolder_ = programFolder_ + QStringLiteral("Imports/");
    for (const QString& f : {importsFolder_, projectsFolder_, backgroundsFolder_})
        QDir().mkpath(f);

    const QString projectFilter = QStringLiteral("Orvella Project(*.orv)|*.orv");
    opd_ = {QStringLiteral("OPD"), FileDialogSpec::OpenMany, QString(),
            QStringLiteral("All Images(*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|JPEG Image File (*.jpg)|*.jpg|"
                           "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp"),
            QString(), QString(), QString(), false};
    sd_ = {QStringLiteral("SD"), FileDialogSpec::Save, QStringLiteral("Save As..."), projectFilter,
           QStringLiteral("orv"), QString(), QString(), true};
    owd_ = {QStringLiteral("OWD"), FileDialogSpec::OpenOne, QString(),
            QStringLiteral("Wav Files (*.wav)|*.wav|MP3 Files (*.mp3)|*.mp3"), QStringLiteral("wav"),
            QString(), QString(), false};
    od_ = {QStringLiteral("OD"), FileDialogSpec::OpenOne, QStringLiteral("Open Project..."), projectFilter,
           QStringLiteral("orv"), QString(), QString(), false};
    ojpg_ = {QStringLiteral("Ojpg"), FileDialogSpec::OpenMany, QString(),
             QStringLiteral("All Photos(*.jpg;*.jpeg)|*.jpg;*.jpeg|JPEG Image File (*.jpg)|*.jpg|"
                            "JPEG Image File (*.jpeg)|*.jpeg"),
             QString(), QString(), QString(), false};
}

void TFileManager::setSaved(bool saved)
{
    if (saved_ == saved)
        return;
    saved_ = saved;
    emit savedChanged(saved_);
}

void TFileManager::showError(const QString& text)
{
    prompts_.message(nullptr, QStringLiteral("Orvella"), text, MsgIcon::Error, MsgButtons::Ok);
}

// ---------------------------------------------------------------- photos

void TFileManager::AppendPhotos(const QStringList& paths)
{
    appendPhotosCounting(paths);
}

qint64 TFileManager::appendPhotosCounting(const QStringList& paths)
{
    // One stat per photo tells both whether it exists and its size.
    QStringList existing;
    existing.reserve(paths.size());
    qint64 bytes = 0;
    struct stat st;
    for (const QString& p : paths) {
        if (p.isEmpty() || ::stat(QFile::encodeName(p).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        existing << p;
        bytes += qint64(st.st_size);
    }
    photos_.append(existing);
    return bytes;
}

void TFileManager::AddPhotos()
{
    const QStringList files = prompts_.fileDialog(nullptr, opd_);
    if (files.isEmpty())
        return;
    AppendPhotos(files);
    const int last = photos_.count() - 1;
    if (last >= 0 && fileExists(photos_.at(last))) {
        emit showPhotoPreview(photos_.at(last));
        emit selectPhoto(last);
        setSaved(false);
        UpdateProjectSize();
    }
}

void TFileManager::InsertPhotos(int position)
{
    const QStringList files = prompts_.fileDialog(nullptr, opd_);
    if (files.isEmpty())
        return;
    position = std::clamp(position, 0, photos_.count());
    QStringList existing;
    for (const QString& f : files)
        if (fileExists(f))
            existing << f;
    photos_.insert(position, existing);
    if (position < photos_.count() && fileExists(photos_.at(position))) {
        emit showPhotoPreview(photos_.at(position));
        emit selectPhoto(position);
    }
    setSaved(false);
    UpdateProjectSize();
}

void TFileManager::RemovePhotos(const QList<int>& rows)
{
    if (rows.isEmpty())
        return;
    photos_.removeRowsAt(rows);
    setSaved(false);
}

bool TFileManager::MovePhotoUp(int row)
{
    if (!photos_.moveUp(row))
        return false;
    setSaved(false);
    return true;
}

bool TFileManager::MovePhotoDown(int row)
{
    if (!photos_.moveDown(row))
        return false;
    setSaved(false);
    return true;
}

// ---------------------------------------------- background, music, delay

bool TFileManager::ShowBackground(const QString& path, bool tiled)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        showError(tr("The picture \"%1\" cannot be shown: %2").arg(path, reader.errorString()));
        return false;
    }
    emit backgroundChanged(picture, tiled);
    return true;
}

void TFileManager::ChooseBackground()
{
    if (!dialogs_)
        return;
    const auto choice = dialogs_->chooseBackground();
    if (!choice)
        return;
    if (!ShowBackground(choice->picture, choice->tiled))
        return;
    bgPicture_ = choice->picture;
    bgTiled_ = choice->tiled;
    projectIni_.writeString("Paths", "BgImageFile", native(bgPicture_));
    projectIni_.writeBool("Settings", "BgImgIsTiled", bgTiled_);
    setSaved(false);
    UpdateProjectSize();
}

void TFileManager::ChooseBgSound()
{
    if (!dialogs_)
        return;
    if (const auto sound = dialogs_->chooseBgSound())
        SetBgSound(*sound);
}

void TFileManager::SetBgSound(const QString& path)
{
    bgSound_ = path;
    projectIni_.writeString("Paths", "WavFile", native(path));
    setSaved(false);
    UpdateProjectSize();
}

void TFileManager::ChoosePhotoDelay()
{
    if (!dialogs_)
        return;
    if (const auto delay = dialogs_->choosePhotoDelay(delay_)) {
        delay_ = *delay;
        setSaved(false);
    }
}

// -------------------------------------------------------------- projects

QString TFileManager::SavePromptText()
{
    return QStringLiteral("Changes in the current project have not been saved.") + QString(17, QLatin1Char(' '))
        + QStringLiteral("\r\nWould you like to save the project now?");
}

bool TFileManager::QuerySaveChanges()
{
    if (saved_)
        return true;
    switch (prompts_.message(nullptr, QStringLiteral("Save Project?"), SavePromptText(), MsgIcon::Question,
                             MsgButtons::YesNoCancel)) {
    case MsgAnswer::Yes: return SaveProject(projectFile_);
    case MsgAnswer::No: return true;
    default: return false;
    }
}

void TFileManager::CreateProject(const QString& path, const QString& background, const QString& photoText,
                                 bool tiled, const QString& sound)
{
    bgPicture_ = background;
    bgTiled_ = tiled;
    // A picture that cannot be shown is reported; the wizard's answers are
    // still kept and saved.
    if (!background.isEmpty())
        ShowBackground(background, tiled);
    bgSound_ = sound;
    AppendPhotos(splitLines(photoText));
    SaveProjectTo(path);
}

void TFileManager::OpenProjectAfterPrompt(const QString& path)
{
    if (QuerySaveChanges())
        OpenProject(path);
}

void TFileManager::OpenProjectWithDialog()
{
    if (!QuerySaveChanges())
        return;
    od_.initialDir = projectsFolder_;
    const QStringList files = prompts_.fileDialog(nullptr, od_);
    if (!files.isEmpty())
        OpenProject(files.first());
}

void TFileManager::OpenProject(const QString& path)
{
    if (!fileExists(path))
        return;
    std::string text;
    if (orv::readFile(native(path), text) != orv::ReadResult::Ok) {
        // The open project stays as it was: nothing of it is lost.
        showError(tr("The project file \"%1\" cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    projectFile_ = path;
    projectFolder_ = folderPart(path);
    projectIni_.parse(text);
    text.clear();
    projectIniPath_ = path;
    setSaved(true);

    packageFolder_ = fromNative(projectIni_.readString("Paths", "Folder", ""));
    photoFolder_ = fromNative(projectIni_.readString("Paths", "Images", ""));
    musicFolder_ = fromNative(projectIni_.readString("Paths", "Wavs", ""));
    readPhotoPaths();
    bgSound_ = fromNative(projectIni_.readString("Paths", "WavFile", ""));
    bgPicture_ = fromNative(projectIni_.readString("Paths", "BgImageFile", ""));
    bgTiled_ = projectIni_.readBool("Settings", "BgImgIsTiled", false);
    delay_ = projectIni_.readInteger("Settings", "PicDelay", orv::kDefaultDelay);

    // A background that cannot be shown is reported, and the project still
    // opens: stopping half-way would pair this file with the old photos.
    if (fileExists(bgPicture_))
        ShowBackground(bgPicture_, bgTiled_);

    photos_.clear();
    const qint64 photoBytes = appendPhotosCounting(photoPaths_);
    ShowProjectFile(path);
    showSize(photoBytes);
    reg_.AddRecentFile(path);
    emit recentFilesChanged();
}

void TFileManager::readPhotoPaths()
{
    photoPaths_ = SplitImageList(fromNative(projectIni_.readString("Paths", "ImageList", "")));

    // Paths the ImageList form cannot carry are also kept exactly in a
    // section of their own; it counts only while it matches ImageList.
    if (!projectIni_.hasSection(kPhotoSection))
        return;
    const int count = projectIni_.readInteger(kPhotoSection, "Count", -1);
    if (count < 0 || count > 10'000'000)
        return;
    QStringList exact;
    for (int i = 0; i < count; ++i) {
        const auto v = projectIni_.value(kPhotoSection, "Photo" + std::to_string(i));
        if (!v)
            return;
        exact << fromNative(QByteArray::fromPercentEncoding(QByteArray::fromStdString(*v)).toStdString());
    }
    if (imageListAsRead(exact) == fromNative(projectIni_.readString("Paths", "ImageList", "")))
        photoPaths_ = exact;
}

void TFileManager::writePhotoPaths()
{
    projectIni_.eraseSection(kPhotoSection);
    if (std::none_of(photoPaths_.begin(), photoPaths_.end(), imageListCannotCarry))
        return;
    projectIni_.writeInteger(kPhotoSection, "Count", int(photoPaths_.size()));
    for (int i = 0; i < photoPaths_.size(); ++i)
        projectIni_.writeString(kPhotoSection, "Photo" + std::to_string(i),
                                QFile::encodeName(photoPaths_[i]).toPercentEncoding().toStdString());
}

void TFileManager::CollectPhotoPaths()
{
    photoPaths_ = photos_.paths();
}

QString TFileManager::PackageFolderFor(const QString& projectFile)
{
    const QString folder = folderPart(projectFile);
    const QString name = projectFile.mid(folder.size());
    QString base = name.size() > 4 ? name.left(name.size() - 4) : QString();
    // Never the project's own folder or its parent.
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = name + QStringLiteral(" Album");
    return folder + base + QLatin1Char('/');
}

QString TFileManager::JoinImageList(const QStringList& photos)
{
    QString text;
    for (const QString& p : photos)
        text += p + QLatin1Char(',');
    return text;
}

QStringList TFileManager::SplitImageList(const QString& value)
{
    QString t = value;
    t.replace(QLatin1Char(','), QLatin1Char('\n'));
    return splitLines(t);
}

bool TFileManager::SaveProjectTo(const QString& path)
{
    CollectPhotoPaths();
    projectFile_ = path;
    projectFolder_ = folderPart(path);
    packageFolder_ = PackageFolderFor(path);
    photoFolder_ = packageFolder_ + QLatin1String(orv::kImagesDir);
    musicFolder_ = packageFolder_ + QLatin1String(orv::kWavsDir);
    projectIniPath_ = path;

    QString imageList = JoinImageList(photoPaths_);
    imageList.replace(QLatin1Char('\r'), QLatin1Char('?'));
    imageList.replace(QLatin1Char('\n'), QLatin1Char('?'));
    projectIni_.writeString("Paths", "Folder", native(packageFolder_));
    projectIni_.writeString("Paths", "Images", native(photoFolder_));
    projectIni_.writeString("Paths", "Wavs", native(musicFolder_));
    projectIni_.writeString("Paths", "ImageList", native(imageList));
    projectIni_.writeString("Paths", "WavFile", native(bgSound_));
    projectIni_.writeString("Paths", "BgImageFile", native(bgPicture_));
    projectIni_.writeBool("Settings", "BgImgIsTiled", bgTiled_);
    projectIni_.writeInteger("Settings", "PicDelay", delay_);
    writePhotoPaths();

    // Written beside the target and renamed over it: a failed save leaves
    // the earlier file as it was. (QSaveFile commits a short write on a
    // full file system as success, so the write is checked here.)
    std::string error;
    if (!orv::writeFileAtomic(native(path), projectIni_.serialize(), &error)) {
        showError(tr("The project could not be saved.\r\n%1").arg(fromNative(error)));
        return false;
    }
    setSaved(true);
    ShowProjectFile(path);
    UpdateProjectSize();
    reg_.AddRecentFile(path);
    emit recentFilesChanged();
    return true;
}

bool TFileManager::SaveProjectAs()
{
    sd_.initialDir = projectsFolder_;
    const QStringList files = prompts_.fileDialog(nullptr, sd_);
    if (files.isEmpty())
        return false;
    return SaveProjectTo(files.first());
}

bool TFileManager::SaveProject(const QString& path)
{
    if (fileExists(path))
        return SaveProjectTo(path);
    return SaveProjectAs();
}

void TFileManager::ShowProjectFile(const QString& path)
{
    reg_.WriteSetting(QStringLiteral("Settings"), QStringLiteral("LastFile"), path);
    emit projectFileChanged(path);
}

// ------------------------------------------------------------------ size

qint64 TFileManager::FileSizeOf(const QString& path)
{
    if (path.isEmpty())
        return 0;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return qint64(st.st_size);
}

void TFileManager::UpdateProjectSize()
{
    qint64 sum = 0;
    for (const QString& p : photos_.paths())
        sum += FileSizeOf(p);
    showSize(sum);
}

void TFileManager::showSize(qint64 photoBytes)
{
    qint64 sum = photoBytes;
    sum += FileSizeOf(bgPicture_);
    sum += FileSizeOf(bgSound_);
    sum += FileSizeOf(viewerProgram_);
    sum += FileSizeOf(audioLibrary_);
    projectSize_ = sum;
    emit projectSizeChanged(sum);
}

void TFileManager::ShellOpen(const QString& target)
{
    shell_.open(target);
}

// --------------------------------------------------------- preview files

static orv::AlbumSettings albumSettingsOf(const QString& bg, bool tiled, const QString& sound, int delay)
{
    orv::AlbumSettings s;
    s.bgPicture = native(bg);
    s.bgTiled = tiled;
    s.bgSound = native(sound);
    s.delay = delay;
    return s;
}

bool TFileManager::WritePreviewList()
{
    std::vector<std::string> list;
    list.reserve(size_t(photos_.count()));
    for (const QString& p : photos_.paths())
        list.push_back(native(p));
    std::string error;
    if (!orv::writePreviewList(native(programFolder_), list, &error)) {
        showError(fromNative(error));
        return false;
    }
    return true;
}

bool TFileManager::WritePreviewConfig()
{
    std::string error;
    if (!orv::writePreviewConfig(native(programFolder_), albumSettingsOf(bgPicture_, bgTiled_, bgSound_, delay_),
                                 &error)) {
        showError(fromNative(error));
        return false;
    }
    return true;
}

void TFileManager::StartPreview()
{
    if (!WritePreviewList() || !WritePreviewConfig())
        return;
    if (!shell_.startDetached(viewerProgram_, {QStringLiteral("preview")}, QString()))
        showError(tr("The viewer \"%1\" could not be started.").arg(viewerProgram_));
}
