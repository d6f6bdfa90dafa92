/*
 * Keeps the open project in memory and turns it into a package folder or a disc. The photo list
 * (photos_), background picture and tiling, background sound and delay live in fields, and
 * projectIni_ holds the project file's text: it is parsed on open and serialized on save. While
 * building_ is set, every editing, saving and opening method returns at once. The others mark the
 * project unsaved and refresh the shown size. A compile first saves the project. BuildPackage then
 * opens a PackageWriter, keeps aside sources the build would overwrite, copies program files,
 * photos, background and sound with progress and Cancel checks, writes the generated files, and
 * reports every collected failure at the end.
 */
#include "FileMgr.h"

#include "CompileServices.h"
#include "FileIo.h"
#include "PackageFormat.h"
#include "PackageNames.h"
#include "PackageWriter.h"
#include "PhotoListFile.h"
#include "ProjectDialogs.h"
#include "RegData.h"
#include "Shell.h"
#include "WebPlayerData.h" // web player

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <map>
#include <set>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Paths cross into the orv functions and POSIX calls as file-system-encoded bytes; fromNative
// below is the reverse, so a path survives the round trip.
std::string native(const QString& s)
{
    return QFile::encodeName(s).toStdString();
}

QString fromNative(const std::string& s)
{
    return QFile::decodeName(QByteArray::fromStdString(s));
}

// An empty path is false without touching the disk, and only regular files count, so a folder with
// a photo's name is treated as missing.
bool fileExists(const QString& path)
{
    return !path.isEmpty() && orv::isRegularFile(native(path));
}

// Keeps the trailing slash: "/p/Trip.orv" gives "/p/". A path without any '/' gives an empty
// string, because lastIndexOf returns -1 and left(0) is empty.
QString folderPart(const QString& path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QStringList splitLines(const QString& text)
{
    // CRLF is folded first so it counts as one break, not two, and a lone CR also ends a line.
    // Only one empty last entry is dropped, so "a\nb\n" gives two lines, while blank lines in the
    // middle stay for AppendPhotos to skip.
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
    // A comma or line break anywhere, or a first or last character at or below a space (control
    // characters included), cannot survive the comma-joined, trimmed ImageList value.
    if (path.contains(QLatin1Char(',')) || path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n')))
        return true;
    return !path.isEmpty() && (path.front() <= QLatin1Char(' ') || path.back() <= QLatin1Char(' '));
}

// What the INI reader hands back for a written ImageList value.
QString imageListAsRead(const QStringList& photos)
{
    // Mirrors what SaveProjectTo writes: every entry followed by a comma, CR and LF turned into
    // '?', then both ends trimmed of characters at or below a space. For [" a.jpg"] the result is
    // "a.jpg,". readPhotoPaths compares this with the ImageList it read.
    QString joined = TFileManager::JoinImageList(photos);
    joined.replace(QLatin1Char('\r'), QLatin1Char('?'));
    joined.replace(QLatin1Char('\n'), QLatin1Char('?'));
    int b = 0, e = joined.size();
    while (b < e && joined.at(b) <= QLatin1Char(' ')) ++b;
    while (e > b && joined.at(e - 1) <= QLatin1Char(' ')) --e;
    return joined.mid(b, e - b);
}

orv::AlbumSettings albumSettingsOf(const QString& bg, bool tiled, const QString& sound, int delay)
{
    // Bundles the album values in native encoding; preview config, viewer config and web player
    // data are all built from it, so they agree on the same values.
    orv::AlbumSettings s;
    s.bgPicture = native(bg);
    s.bgTiled = tiled;
    s.bgSound = native(sound);
    s.delay = delay;
    return s;
}

// Web player: the show's data for the album's index.html, as this project
// compiles; its title is the project's name.
std::string webPlayerScriptOf(const QStringList& photos, const orv::AlbumSettings& s, const QString& projectFile)
{
    // The show's title is the project file's complete base name: "/p/My.Show.orv" gives "My.Show".
    // The script's length also counts into the project size shown.
    std::vector<std::string> sources;
    sources.reserve(size_t(photos.size()));
    for (const QString& p : photos)
        sources.push_back(native(p));
    return orv::webPlayerScript(orv::webShowOf(s, sources, native(QFileInfo(projectFile).completeBaseName())));
}

} // namespace

TFileManager::TFileManager(const QString& programFolder, TReg& reg, IPrompts& prompts, IShell& shell,
                           QObject* parent)
    : QObject(parent), reg_(reg), prompts_(prompts), shell_(shell), photos_(this)
{
    // A trailing '/' is ensured so the program file names and sub-folder names below join
    // correctly. The three working folders are then created on every start, and mkpath's result is
    // not checked.
    programFolder_ = programFolder.endsWith(QLatin1Char('/')) ? programFolder : programFolder + QLatin1Char('/');
    viewerProgram_ = programFolder_ + QLatin1String(orv::kViewerProgram);
    audioLibrary_ = programFolder_ + QLatin1String(orv::kAudioLibrary);
    projectsFolder_ = programFolder_ + QStringLiteral("Projects/");
    backgroundsFolder_ = programFolder_ + QStringLiteral("Backgrounds/");
    importsFolder_ = programFolder_ + QStringLiteral("Imports/");
    for (const QString& f : {importsFolder_, projectsFolder_, backgroundsFolder_})
        QDir().mkpath(f);

    const QString projectFilter = QStringLiteral("Orvella Project(*.orv)|*.orv");
    // Filters are given as name|pattern pairs separated by '|'. initialDir of the open and save
    // project dialogs is reset to the projects folder on each use.
    opd_ = {QStringLiteral("OPD"), FileDialogSetup::OpenMany, QString(),
            QStringLiteral("All Images(*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|JPEG Image File (*.jpg)|*.jpg|"
                           "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp"),
            QString(), QString(), QString(), false};
    sd_ = {QStringLiteral("SD"), FileDialogSetup::Save, QStringLiteral("Save As..."), projectFilter,
           QStringLiteral("orv"), QString(), QString(), true};
    owd_ = {QStringLiteral("OWD"), FileDialogSetup::OpenOne, QString(),
            QStringLiteral("Wav Files (*.wav)|*.wav|MP3 Files (*.mp3)|*.mp3"), QStringLiteral("wav"),
            QString(), QString(), false};
    od_ = {QStringLiteral("OD"), FileDialogSetup::OpenOne, QStringLiteral("Open Project..."), projectFilter,
           QStringLiteral("orv"), QString(), QString(), false};
    ojpg_ = {QStringLiteral("Ojpg"), FileDialogSetup::OpenMany, QString(),
             QStringLiteral("All Photos(*.jpg;*.jpeg)|*.jpg;*.jpeg|JPEG Image File (*.jpg)|*.jpg|"
                            "JPEG Image File (*.jpeg)|*.jpeg"),
             QString(), QString(), QString(), false};
    // Decoding happens off the window thread; each result comes back through backgroundDecoded
    // together with the ticket of its request.
    connect(&bgDecoder_, &PictureDecoder::decoded, this, &TFileManager::backgroundDecoded);
}

void TFileManager::setSaved(bool saved)
{
    // Emits only on a real change, so listeners see each transition between saved and unsaved
    // once.
    if (saved_ == saved)
        return;
    saved_ = saved;
    emit savedChanged(saved_);
}

void TFileManager::showError(const QString& text)
{
    // Shown without an owner widget, with a single OK button.
    prompts_.message(nullptr, QStringLiteral("Orvella"), text, MsgIcon::Error, MsgButtons::Ok);
}

// ---------------------------------------------------------------- photos

void TFileManager::AppendPhotos(const QStringList& paths)
{
    // The byte count is dropped here; OpenProject uses appendPhotosCounting directly to show the
    // size without a second stat per photo.
    appendPhotosCounting(paths);
}

// Returns the summed size of the photos actually added. Empty, missing and non-regular paths are
// skipped without a message. For ["a.jpg" of 100 bytes, "", "somefolder"], one photo is added and
// 100 is returned.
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
    if (building_)
        return;
    // The file dialog's paths come back as an empty list when the dialog is cancelled, which
    // leaves the project untouched.
    const QStringList files = prompts_.fileDialog(nullptr, opd_);
    if (files.isEmpty())
        return;
    AppendPhotos(files);
    // Preview and selection go to the last row afterwards, which is an earlier photo if none of
    // the chosen files could be added. The project is marked unsaved only when that row exists.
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
    if (building_)
        return;
    const QStringList files = prompts_.fileDialog(nullptr, opd_);
    if (files.isEmpty())
        return;
    // Clamped into 0..count, so -1 inserts at the top and a row past the end appends.
    position = std::clamp(position, 0, photos_.count());
    QStringList existing;
    for (const QString& f : files)
        if (fileExists(f))
            existing << f;
    photos_.insert(position, existing);
    // Selects the first inserted row, or the photo already at that position when nothing was
    // inserted; the project counts as changed either way.
    if (position < photos_.count() && fileExists(photos_.at(position))) {
        emit showPhotoPreview(photos_.at(position));
        emit selectPhoto(position);
    }
    setSaved(false);
    UpdateProjectSize();
}

void TFileManager::RemovePhotos(const QList<int>& rows)
{
    // Returns without changes while building or for an empty selection; otherwise photos_ removes
    // the given rows.
    if (building_)
        return;
    if (rows.isEmpty())
        return;
    photos_.removeRowsAt(rows);
    setSaved(false);
}

bool TFileManager::MovePhotoUp(int row)
{
    if (building_)
        return false;
    // photos_ refuses moves it cannot make, such as the top row up; only a real move marks the
    // project unsaved and returns true.
    if (!photos_.moveUp(row))
        return false;
    setSaved(false);
    return true;
}

bool TFileManager::MovePhotoDown(int row)
{
    if (building_)
        return false;
    if (!photos_.moveDown(row))
        return false;
    setSaved(false);
    return true;
}

// ---------------------------------------------- background, music, delay

bool TFileManager::ShowBackground(const QString& path, bool tiled)
{
    // Only the header is read here: a picture can take seconds and
    // gigabytes to decode, which the window thread never waits for.
    QImageReader reader(path);
    // canRead checks only the format header. A later decode error arrives through
    // backgroundDecoded and is reported there.
    if (!reader.canRead()) {
        showError(tr("The picture \"%1\" cannot be shown: %2").arg(path, reader.errorString()));
        return false;
    }
    bgShowing_ = path;
    bgShowingTiled_ = tiled;
    // Only the ticket of the newest request is kept, so when two pictures are chosen quickly, the
    // older result is dropped when it arrives.
    bgTicket_ = bgDecoder_.request({path, QSize(), false});
    return true;
}

void TFileManager::backgroundDecoded(quint64 ticket, const DecodedPicture& picture)
{
    // Results of superseded requests are ignored. bgShowing_ therefore names the picture whose
    // result this is.
    if (ticket != bgTicket_)
        return;
    if (!picture.error.isEmpty()) {
        showError(tr("The picture \"%1\" cannot be shown: %2").arg(bgShowing_, picture.error));
        return;
    }
    emit backgroundChanged(picture.image, bgShowingTiled_);
}

void TFileManager::ChooseBackground()
{
    if (building_)
        return;
    if (!dialogs_)
        return;
    // An empty choice means the dialog was cancelled. dialogs_ may be unset, and then none of the
    // Choose methods does anything.
    const auto choice = dialogs_->chooseBackground();
    if (!choice)
        return;
    // A picture whose header cannot be read leaves the previous background in place, both in the
    // fields and in projectIni_.
    if (!ShowBackground(choice->picture, choice->tiled))
        return;
    bgPicture_ = choice->picture;
    bgTiled_ = choice->tiled;
    // Written into projectIni_ at once; SaveProjectTo writes the same keys again from the fields.
    projectIni_.writeString("Paths", "BgImageFile", native(bgPicture_));
    projectIni_.writeBool("Settings", "BgImgIsTiled", bgTiled_);
    setSaved(false);
    UpdateProjectSize();
}

void TFileManager::ChooseBgSound()
{
    if (building_)
        return;
    if (!dialogs_)
        return;
    if (const auto sound = dialogs_->chooseBgSound())
        SetBgSound(*sound);
}

void TFileManager::SetBgSound(const QString& path)
{
    if (building_)
        return;
    // Not checked for existence; a missing sound adds nothing to the size, because FileSizeOf
    // returns 0.
    bgSound_ = path;
    projectIni_.writeString("Paths", "WavFile", native(path));
    setSaved(false);
    UpdateProjectSize();
}

void TFileManager::ChoosePhotoDelay()
{
    if (building_)
        return;
    if (!dialogs_)
        return;
    // The dialog starts from the current delay. Only an answered dialog changes the delay, which
    // reaches projectIni_ at the next save.
    if (const auto delay = dialogs_->choosePhotoDelay(delay_)) {
        delay_ = *delay;
        setSaved(false);
    }
}

// -------------------------------------------------------------- projects

QString TFileManager::SavePromptText()
{
    // The question follows after 17 spaces and a CRLF, the line break form used by the other
    // messages too.
    return QStringLiteral("Changes in the current project have not been saved.") + QString(17, QLatin1Char(' '))
        + QStringLiteral("\r\nWould you like to save the project now?");
}

bool TFileManager::QuerySaveChanges()
{
    // True means the caller may go on: nothing unsaved, a successful save, or No. Cancel, closing
    // the box, or a failed save give false.
    if (saved_)
        return true;
    switch (prompts_.message(nullptr, QStringLiteral("Save Project?"), SavePromptText(), MsgIcon::Question,
                             MsgButtons::YesNoCancel)) {
    // SaveProject saves in place when projectFile_ exists and otherwise asks for a name, so a new
    // project gets its Save As dialog here.
    case MsgAnswer::Yes: return SaveProject(projectFile_);
    case MsgAnswer::No: return true;
    default: return false;
    }
}

void TFileManager::CreateProject(const QString& path, const QString& background, const QString& photoText,
                                 bool tiled, const QString& sound)
{
    if (building_)
        return;
    // The fields are set before SaveProjectTo, which takes the photo paths from photos_ and writes
    // every field into projectIni_.
    bgPicture_ = background;
    bgTiled_ = tiled;
    // A picture that cannot be shown is reported; the wizard's answers are
    // still kept and saved.
    if (!background.isEmpty())
        ShowBackground(background, tiled);
    bgSound_ = sound;
    // The text holds one photo path per line; lines that name no regular file are skipped by
    // AppendPhotos.
    AppendPhotos(splitLines(photoText));
    // The wizard's work is in the project now: should the save fail, the
    // project stays unsaved and closing it asks.
    setSaved(false);
    SaveProjectTo(path);
}

void TFileManager::OpenProjectAfterPrompt(const QString& path)
{
    // Nothing is opened when the user cancels the save question or the save fails.
    if (QuerySaveChanges())
        OpenProject(path);
}

void TFileManager::OpenProjectWithDialog()
{
    if (building_)
        return;
    if (!QuerySaveChanges())
        return;
    od_.initialDir = projectsFolder_;
    const QStringList files = prompts_.fileDialog(nullptr, od_);
    // Only the first chosen file is opened.
    if (!files.isEmpty())
        OpenProject(files.first());
}

void TFileManager::OpenProject(const QString& path)
{
    if (building_)
        return;
    // A missing project file is ignored without a message.
    if (!fileExists(path))
        return;
    std::string text;
    if (orv::readFile(native(path), text) != orv::ReadResult::Ok) {
        // The open project stays as it was: nothing of it is lost.
        showError(tr("The project file \"%1\" cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    // From here on the new file replaces the project. Folders, photo paths, background, sound and
    // delay all come from its keys, each with a default when the key is missing.
    projectFile_ = path;
    projectFolder_ = folderPart(path);
    projectIni_.parse(text);
    // The raw text is released once parsed, because projectIni_ keeps its own copy.
    text.clear();
    projectIniPath_ = path;
    // Marked saved before the fields are filled, because nothing loaded from the file counts as a
    // change.
    setSaved(true);

    // The package, photo and music folders are taken as stored; SaveProjectTo derives them anew
    // from the project's path.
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

    // The old photos go only after the background is requested, and the list is rebuilt from
    // photoPaths_, dropping entries that no longer exist on disk.
    photos_.clear();
    const qint64 photoBytes = appendPhotosCounting(photoPaths_);
    ShowProjectFile(path);
    // Uses the bytes counted while appending, so no photo is stat'ed twice.
    showSize(photoBytes);
    reg_.AddRecentFile(path);
    emit recentFilesChanged();
}

void TFileManager::readPhotoPaths()
{
    const std::string* imageList = projectIni_.find("Paths", "ImageList");
    // ImageList is always read first; the exact section below can only replace it.
    photoPaths_ = imageList ? SplitImageList(*imageList) : QStringList();

    // Paths the ImageList form cannot carry are also kept exactly in a
    // section of their own; it counts only while it matches ImageList.
    if (!projectIni_.hasSection(kPhotoSection))
        return;
    // Count must be non-negative and no larger than the section's key count, or the section cannot
    // hold every entry and is ignored.
    const int count = projectIni_.readInteger(kPhotoSection, "Count", -1);
    if (count < 0 || size_t(count) > projectIni_.keyCount(kPhotoSection))
        return; // too few keys to hold them all
    // One pass over the section; the last of a repeated key counts.
    std::vector<const std::string*> values(size_t(count), nullptr);
    // Keys are "Photo" in any letter case followed by a decimal index. At most nine digits keep
    // the index within size_t, and a leading zero is refused except for "0": "photo3" counts,
    // while "Photo07" and "Photo3a" do not. Indexes at or beyond Count are ignored.
    projectIni_.forEachValue(kPhotoSection, [&](std::string_view key, const std::string& value) {
        if (key.size() < 6 || !orv::equalsNoCase(key.substr(0, 5), "Photo"))
            return;
        const std::string_view digits = key.substr(5);
        if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0'))
            return;
        size_t index = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return;
            index = index * 10 + size_t(c - '0');
        }
        if (index < values.size())
            values[index] = &value;
    });
    QStringList exact;
    exact.reserve(count);
    // A single missing index among 0..Count-1 discards the whole section, and ImageList stays.
    for (const std::string* v : values) {
        if (!v)
            return;
        // Values are percent-decoded back to the native bytes writePhotoPaths encoded.
        exact << fromNative(QByteArray::fromPercentEncoding(QByteArray::fromStdString(*v)).toStdString());
    }
    // The exact list wins only when, read the way ImageList would be, it matches the ImageList
    // actually in the file. An ImageList changed without the section therefore takes precedence.
    if (imageListAsRead(exact) == fromNative(imageList ? *imageList : std::string()))
        photoPaths_ = exact;
}

void TFileManager::writePhotoPaths()
{
    // When every path fits ImageList, the section is erased so an old one does not linger.
    if (std::none_of(photoPaths_.begin(), photoPaths_.end(), imageListCannotCarry)) {
        projectIni_.eraseSection(kPhotoSection);
        return;
    }
    std::vector<std::pair<std::string, std::string>> entries;
    entries.reserve(size_t(photoPaths_.size()) + 1);
    // Count is followed by Photo0..PhotoN-1. Percent encoding turns commas and line breaks into
    // escapes, so "/a/b,c.jpg" is kept whole, while ImageList would read it back as two entries.
    entries.emplace_back("Count", std::to_string(photoPaths_.size()));
    for (int i = 0; i < photoPaths_.size(); ++i)
        entries.emplace_back("Photo" + std::to_string(i),
                             QFile::encodeName(photoPaths_[i]).toPercentEncoding().toStdString());
    projectIni_.replaceSection(kPhotoSection, std::move(entries));
}

void TFileManager::CollectPhotoPaths()
{
    // Called before saving, so photoPaths_ matches the list on screen.
    photoPaths_ = photos_.paths();
}

QString TFileManager::PackageFolderFor(const QString& projectFile)
{
    // Drops the file name's last four characters: "/p/Trip.orv" gives "/p/Trip/".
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
    // Every entry is followed by a comma, the last one too: ["a", "b"] gives "a,b,". An empty list
    // gives "".
    QString text;
    for (const QString& p : photos)
        text += p + QLatin1Char(',');
    return text;
}

QStringList TFileManager::SplitImageList(const QString& value)
{
    return SplitImageList(native(value));
}

QStringList TFileManager::SplitImageList(std::string_view value)
{
    // Empty entries name no file and would be dropped on load anyway; they
    // are never made (a value of millions of commas stays cheap).
    QStringList photos;
    size_t start = 0;
    // The loop runs one past the end so the last piece is flushed. "a,,b\r\nc" gives ["a", "b",
    // "c"], because empty pieces are skipped.
    for (size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] != ',' && value[i] != '\r' && value[i] != '\n')
            continue;
        if (i > start)
            photos << fromNative(std::string(value.substr(start, i - start)));
        start = i + 1;
    }
    return photos;
}

bool TFileManager::SaveProjectTo(const QString& path)
{
    if (building_)
        return false;
    // The project fields take the new path before the write is attempted. All folders are derived
    // from it: the package folder beside the project, and the photo and music folders inside it.
    CollectPhotoPaths();
    projectFile_ = path;
    projectFolder_ = folderPart(path);
    packageFolder_ = PackageFolderFor(path);
    photoFolder_ = packageFolder_ + QLatin1String(orv::kImagesDir);
    musicFolder_ = packageFolder_ + QLatin1String(orv::kWavsDir);
    projectIniPath_ = path;

    QString imageList = JoinImageList(photoPaths_);
    // A line break would end the INI line, so it is stored as '?'. writePhotoPaths keeps such
    // paths exactly in their own section.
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
    // A failed write returns false and leaves saved_ as it was, so closing the project still asks.
    if (!orv::writeFileAtomic(native(path), projectIni_.serialize(), &error)) {
        showError(tr("The project could not be saved.\r\n%1").arg(fromNative(error)));
        return false;
    }
    setSaved(true);
    ShowProjectFile(path);
    UpdateProjectSize();
    // Only a successful save updates the last file, the shown size and the recent list.
    reg_.AddRecentFile(path);
    emit recentFilesChanged();
    return true;
}

bool TFileManager::SaveProjectAs()
{
    if (building_)
        return false;
    // The dialog starts in the projects folder; cancelling it gives false.
    sd_.initialDir = projectsFolder_;
    const QStringList files = prompts_.fileDialog(nullptr, sd_);
    if (files.isEmpty())
        return false;
    return SaveProjectTo(files.first());
}

bool TFileManager::SaveProject(const QString& path)
{
    // An empty or missing path asks for a name through Save As.
    if (fileExists(path))
        return SaveProjectTo(path);
    return SaveProjectAs();
}

void TFileManager::ShowProjectFile(const QString& path)
{
    // The last opened or saved file is remembered in the settings store before the change is
    // signalled.
    reg_.WriteSetting(QStringLiteral("Settings"), QStringLiteral("LastFile"), path);
    emit projectFileChanged(path);
}

// ------------------------------------------------------------------ size

qint64 TFileManager::FileSizeOf(const QString& path)
{
    // Empty, missing and non-regular paths count as 0 bytes, so they add nothing to a sum.
    if (path.isEmpty())
        return 0;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return qint64(st.st_size);
}

void TFileManager::UpdateProjectSize()
{
    // Each photo is stat'ed again here; OpenProject avoids this through appendPhotosCounting.
    qint64 sum = 0;
    for (const QString& p : photos_.paths())
        sum += FileSizeOf(p);
    showSize(sum);
}

void TFileManager::showSize(qint64 photoBytes)
{
    // The total covers photos, background, sound, every program file and the web player data. That
    // data is generated by the same function the compile uses, so its length equals what will be
    // written. projectSize_ becomes the progress total of the next build.
    qint64 sum = photoBytes;
    sum += FileSizeOf(bgPicture_);
    sum += FileSizeOf(bgSound_);
    for (const char* name : orv::kProgramFiles)
        sum += FileSizeOf(programFolder_ + QLatin1String(name));
    // Web player: its data, written by the compile.
    sum += qint64(webPlayerScriptOf(photos_.paths(), albumSettingsOf(bgPicture_, bgTiled_, bgSound_, delay_),
                                    projectFile_)
                      .size());
    projectSize_ = sum;
    emit projectSizeChanged(sum);
}

bool TFileManager::ShellOpen(const QString& target)
{
    // When the shell cannot open the target, the message repeats it so the user can open it by
    // hand. The return value says which case happened.
    if (shell_.open(target))
        return true;
    prompts_.message(nullptr, QStringLiteral("Orvella"),
                     tr("No program on this computer opened \"%1\". Open it yourself, for example in a web browser:"
                        "\r\n%1")
                         .arg(target),
                     MsgIcon::Information, MsgButtons::Ok);
    return false;
}

// --------------------------------------------------------- preview files


bool TFileManager::WritePreviewList()
{
    // Writes the current photo paths, in list order and native encoding, into the program folder
    // for the viewer's preview mode.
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
    // The preview uses the same album settings as the compile's viewer config.
    if (!orv::writePreviewConfig(native(programFolder_), albumSettingsOf(bgPicture_, bgTiled_, bgSound_, delay_),
                                 &error)) {
        showError(fromNative(error));
        return false;
    }
    return true;
}

void TFileManager::StartPreview()
{
    // The viewer starts only once both files are written; a failure has already been shown.
    if (!WritePreviewList() || !WritePreviewConfig())
        return;
    if (!shell_.startDetached(viewerProgram_, {QStringLiteral("preview")}, QString()))
        showError(tr("The viewer \"%1\" could not be started.").arg(viewerProgram_));
}

// --------------------------------------------------------------- compile

void TFileManager::showInfo(const QString& caption, const QString& text)
{
    // Information message without an owner widget.
    prompts_.message(nullptr, caption, text, MsgIcon::Information, MsgButtons::Ok);
}

void TFileManager::buildFailed(const QString& what)
{
    // Failures are only collected; BuildPackage shows them together at the end.
    buildFailures_ << what;
}

void TFileManager::CompileProject(bool toCd)
{
    if (building_)
        return;
    // A project never saved asks for a name here; cancelling it or a failed save stops the
    // compile.
    if (!SaveProject(projectFile_)) {
        showInfo(QStringLiteral("Save Project"), QStringLiteral("You have to save the project before you can compile."));
        return;
    }
    if (!toCd) {
        // Only a folder build clears the previous build's files before writing the new package.
        ClearFolder(packageFolder_);
        BuildPackage(packageFolder_, photoFolder_, musicFolder_);
        return;
    }
    // Empty when there is no disc writer, no recordable drive, or no nameable staging folder.
    const QString staging = CanBurnCd() ? GetCdStagingFolder() : QString();
    if (staging.isEmpty()) {
        prompts_.message(nullptr, QStringLiteral("CD Writer Error"),
                         QStringLiteral("The system is not capable of burning the CD. You can compile to a folder "
                                        "and then use a third party\r\n        software to create the CD."),
                         MsgIcon::Error, MsgButtons::Ok);
        return;
    }
    // stagingFolder has no trailing '/', while BuildPackage joins names directly onto the root.
    const QString root = staging + QLatin1Char('/');
    BurnToCd(root, root + QLatin1String(orv::kImagesDir), root + QLatin1String(orv::kWavsDir));
}

void TFileManager::ClearFolder(const QString& folder)
{
    // Only files an earlier build wrote, and left as they were, go.
    if (!QFileInfo(folder).isDir())
        return;
    // The coming build copies from the project's own files, wherever they
    // lie, so none of them goes (photos picked from an earlier album).
    std::set<std::pair<unsigned long long, unsigned long long>> sources;
    // Sources are known by device and inode, so a photo inside the old album is kept even when it
    // is reached through another name.
    struct stat st;
    QStringList paths = photos_.paths();
    paths << bgPicture_ << bgSound_;
    for (const QString& p : std::as_const(paths))
        if (!p.isEmpty() && ::stat(QFile::encodeName(p).constData(), &st) == 0)
            sources.insert({(unsigned long long)st.st_dev, (unsigned long long)st.st_ino});
    PackageWriter w;
    // The predicate tells clearOwnFiles which files are sources of the coming build.
    if (w.open(folder))
        w.clearOwnFiles([&](unsigned long long dev, unsigned long long ino) { return sources.count({dev, ino}) > 0; });
}

bool TFileManager::holdReplacedSources(const QString& root, const QString& photoFolder, const QString& musicFolder)
{
    // A source that is itself a file this build replaces (photo 3 of the
    // album picked as photo 0) is read from a second name of it, so taking
    // its place never loses it, whatever the order of the copies.
    using Id = std::pair<unsigned long long, unsigned long long>;
    // Targets are checked with lstat, so a symbolic link in the package is not followed. Sources
    // are checked with stat, which follows links to the file read. Either way only regular files
    // get an id.
    const auto idOf = [](const QByteArray& path, bool follow, Id* id) {
        struct stat st;
        if ((follow ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st)) != 0 || !S_ISREG(st.st_mode))
            return false;
        *id = {(unsigned long long)st.st_dev, (unsigned long long)st.st_ino};
        return true;
    };
    std::map<Id, QString> replaced; // file now in the package -> its place
    // A target is recorded when it lies inside the root, already exists, and is not the very file
    // its own source is (that copy is skipped as SameAsSource). Generated files have no source, so
    // an existing one is always recorded.
    const auto target = [&](const QString& path, const QString& source) {
        const QString rel = PackageWriter::relativeTo(root, path);
        Id now, from;
        if (rel.isEmpty() || !idOf(QFile::encodeName(path), false, &now))
            return;
        if (source.isEmpty() || !idOf(QFile::encodeName(source), true, &from) || from != now)
            replaced.emplace(now, rel);
    };
    for (const char* name : orv::kProgramFiles)
        target(root + QLatin1String(name), programFolder_ + QLatin1String(name));
    const QStringList photos = photos_.paths();
    for (int i = 0; i < photos.size(); ++i)
        target(photoFolder + fromNative(orv::photoCopyName(size_t(i), native(photos[i]))), photos[i]);
    if (!bgPicture_.isEmpty())
        target(root + fromNative(orv::backgroundPackageName(native(bgPicture_))), bgPicture_);
    if (!bgSound_.isEmpty())
        target(musicFolder + fromNative(orv::fileNamePart(native(bgSound_))), bgSound_);
    for (const char* name : {orv::kPhotoList, orv::kAutorunFile, orv::kAutorunScript, orv::kViewerConfig,
                             orv::kWebPlayerData /* web player */})
        target(root + QLatin1String(name), QString());
    // When no existing file will be overwritten, nothing needs holding.
    if (replaced.empty())
        return true;

    std::map<Id, QString> heldById;
    QStringList sources = photos;
    sources << bgPicture_ << bgSound_;
    // Each source that is one of the files to be replaced is held once per file id. Several source
    // paths naming the same file share one hold, and paths already held are skipped.
    for (const QString& source : std::as_const(sources)) {
        Id id;
        if (source.isEmpty() || heldSources_.contains(source) || !idOf(QFile::encodeName(source), true, &id))
            continue;
        const auto place = replaced.find(id);
        if (place == replaced.end())
            continue;
        auto held = heldById.find(id);
        if (held == heldById.end()) {
            const QString kept = writer_->hold(place->second);
            // A failed hold stops the build before anything is written.
            if (kept.isEmpty()) {
                buildFailed(writer_->error());
                return false;
            }
            held = heldById.emplace(id, kept).first;
        }
        heldSources_.insert(source, held->second);
    }
    return true;
}

QString TFileManager::copySource(const QString& source) const
{
    // Copies read from the held name when there is one, and otherwise from the source itself.
    return heldSources_.value(source, source);
}

bool TFileManager::CompileCancelled()
{
    // cancelRequested_ is reset only at the start of BuildPackage. Each call that finds it set
    // shows the cancel message and returns true.
    if (!cancelRequested_)
        return false;
    showInfo(QStringLiteral("Compile Cancelled"), QStringLiteral("Compiling of project was cancelled by user."));
    return true;
}

bool TFileManager::writeInPackage(const QString& relative,
                                  const std::function<bool(const std::string&, std::string*)>& write)
{
    // Only a free slot or a file this writer knows as its own may be written. Anything else in the
    // way is left on disk and reported.
    const PackageWriter::Slot slot = writer_->slot(relative);
    if (slot != PackageWriter::Slot::Free && slot != PackageWriter::Slot::Ours) {
        buildFailed(tr("\"%1\" is not a file of an earlier album and was left as it is.").arg(writer_->pathOf(relative)));
        return false;
    }
    std::string error;
    // The callback gets the full native path; some writers here ignore it and use the package root
    // instead.
    if (!write(native(writer_->pathOf(relative)), &error)) {
        buildFailed(fromNative(error));
        return false;
    }
    // Recording marks the file as the build's own, so a later ClearFolder may remove it.
    writer_->record(relative);
    return true;
}

bool TFileManager::BuildPackage(const QString& root, const QString& photoFolder, const QString& musicFolder)
{
    cancelRequested_ = false;
    buildFailures_.clear();
    // writer_ points at this local writer only during the call. finish resets it, releases held
    // sources and clears building_, and each return path calls finish exactly once.
    building_ = true;
    emit buildingChanged(true);
    PackageWriter writer;
    writer_ = &writer;
    const auto finish = [this] {
        // However the build ends, its progress window goes.
        if (progress_)
            progress_->EndCompile();
        heldSources_.clear();
        writer_->releaseHeld();
        writer_ = nullptr;
        building_ = false;
        emit buildingChanged(false);
    };

    const QString photoRel = PackageWriter::relativeTo(root, photoFolder);
    const QString musicRel = PackageWriter::relativeTo(root, musicFolder);
    // Open or folder failures are recorded, and the build then goes on to the failure report
    // without writing anything.
    if (!writer.open(root))
        buildFailed(writer.error());
    else
        for (const QString& rel : {photoRel, musicRel})
            if (!writer.makeFolder(rel))
                buildFailed(writer.error());
    // A source that could not be kept aside would be lost by the build:
    // then nothing is written at all.
    const bool sourcesSafe = !writer.isOpen() || holdReplacedSources(root, photoFolder, musicFolder);
    // Progress is measured against the last shown project size.
    copyTotal_ = projectSize_;
    copyDone_ = 0;
    if (progress_) {
        progress_->BeginCompile();
        progress_->ShowProject(projectFile_);
    }

    const auto stopped = [&] {
        if (CompileCancelled()) {
            finish();
            return true;
        }
        return false;
    };
    // Cancel is checked between the steps. A cancelled build ends at once, with the cancel message
    // and no failure or success message.
    if (!writer.isOpen() || !sourcesSafe) {
        // Nothing can be written at all.
    } else if (stopped()) {
        return false;
    } else {
        CopyProgramFiles(root);
        if (stopped())
            return false;
        CopyPhotos(photoFolder, root);
        if (stopped())
            return false;
        CopyBackground(root);
        if (stopped())
            return false;
        CopySound(musicFolder);
        if (stopped())
            return false;
        const std::string rootNative = native(root);
        // The script is written only when the autorun file was, and the viewer config only when
        // both were.
        const bool autorun = writeInPackage(QLatin1String(orv::kAutorunFile), [&](const std::string&, std::string* e) {
            return orv::writeAutorunFile(rootNative, e);
        }) && writeInPackage(QLatin1String(orv::kAutorunScript), [&](const std::string&, std::string* e) {
            return orv::writeAutorunScript(rootNative, e);
        });
        if (stopped())
            return false;
        if (autorun) {
            writeInPackage(QLatin1String(orv::kViewerConfig), [&](const std::string&, std::string* e) {
                return orv::writeViewerConfig(rootNative, native(photoFolder), native(musicFolder),
                                              albumSettingsOf(bgPicture_, bgTiled_, bgSound_, delay_), e);
            });
        }
        // Web player: the show's data beside index.html.
        const std::string webData = webPlayerScriptOf(
            photos_.paths(), albumSettingsOf(bgPicture_, bgTiled_, bgSound_, delay_), projectFile_);
        // The web data counts toward progress only when it was written.
        if (writeInPackage(QLatin1String(orv::kWebPlayerData), [&](const std::string& path, std::string* e) {
                return orv::writeFileAtomic(path, webData, e);
            })) {
            copyDone_ += qint64(webData.size());
            if (progress_)
                progress_->ShowProgress(copyTotal_, copyDone_);
        }
    }
    if (progress_)
        progress_->EndCompile();
    if (!buildFailures_.isEmpty()) {
        // Never a success message for an album that will not play as made.
        const int shown = 10;
        QStringList lines = buildFailures_.mid(0, shown);
        if (buildFailures_.size() > shown)
            lines << tr("... and %1 more.").arg(buildFailures_.size() - shown);
        prompts_.message(nullptr, QStringLiteral("Compile Failed"),
                         tr("The album in \"%1\" could not be completed:\r\n%2").arg(root, lines.join(QStringLiteral("\r\n"))),
                         MsgIcon::Error, MsgButtons::Ok);
        finish();
        return false;
    }
    // The folder is offered only once the desktop has shown it; otherwise
    // the message says where the album is.
    finish();
    // explore's result decides which success message is shown: one that points at the opened
    // folder, or one that names its path.
    if (shell_.explore(root))
        showInfo(QStringLiteral("Success!"),
                 QStringLiteral("View package compiled successfully! You will now be able to browse the folder."));
    else
        showInfo(QStringLiteral("Success!"),
                 tr("View package compiled successfully! The folder could not be opened here; you find the album "
                    "in:\r\n%1")
                     .arg(root));
    return true;
}

void TFileManager::CopyProgramFiles(const QString& root)
{
    // Each listed program file is copied from the program folder to the root. The web player's
    // page is created as data, all others as programs.
    for (const char* name : orv::kProgramFiles)
        CopyFileWithProgress(programFolder_ + QLatin1String(name), root + QLatin1String(name),
                             // web player: the page is no program to run
                             std::strcmp(name, orv::kWebPlayerPage) == 0 ? PackageWriter::Kind::Data
                                                                          : PackageWriter::Kind::Program);
}

void TFileManager::CopyBackground(const QString& root)
{
    // The background's name in the package comes from backgroundPackageName. It is read from its
    // held copy when the build holds one.
    if (!bgPicture_.isEmpty())
        CopyFileWithProgress(copySource(bgPicture_), root + fromNative(orv::backgroundPackageName(native(bgPicture_))));
}

void TFileManager::CopySound(const QString& musicFolder)
{
    // The sound keeps its own file name inside the music folder.
    if (!bgSound_.isEmpty())
        CopyFileWithProgress(copySource(bgSound_), musicFolder + fromNative(orv::fileNamePart(native(bgSound_))));
}

void TFileManager::CopyPhotos(const QString& photoFolder, const QString& root)
{
    std::vector<std::string> names;
    const QStringList photos = photos_.paths();
    // Without a photo folder (makeFolder failed), no photo is copied, yet an empty photo list is
    // still written.
    if (QFileInfo(photoFolder).isDir()) {
        for (int i = 0; i < photos.size(); ++i) {
            const QString target = photoFolder + fromNative(orv::photoCopyName(size_t(i), native(photos[i])));
            // Cancel is checked before each photo; returning here also skips the photo list.
            if (CompileCancelled())
                return;
            // A photo that could not be copied is left out of the list, so
            // the album plays the others; the build reports it.
            if (CopyFileWithProgress(copySource(photos[i]), target))
                names.push_back(orv::fileNamePart(native(target)));
        }
    }
    // The list holds the package names of the copied photos only, in the order of the project.
    writeInPackage(QLatin1String(orv::kPhotoList), [&](const std::string& path, std::string* e) {
        return orv::writePhotoListFile(path, names, e);
    });
}

bool TFileManager::CopyFileWithProgress(const QString& source, const QString& target, PackageWriter::Kind kind)
{
    if (progress_)
        progress_->ShowCopy(source, target);
    // No writer, or a target outside the writer's root, gives an empty relative path and a
    // reported failure.
    const QString rel = writer_ ? PackageWriter::relativeTo(writer_->root(), target) : QString();
    if (rel.isEmpty()) {
        buildFailed(tr("\"%1\" lies outside the album folder and was not written.").arg(target));
        return false;
    }
    // When the target already is the source file, its size counts as copied and nothing is
    // written.
    if (writer_->slot(rel, source) == PackageWriter::Slot::SameAsSource) {
        // The file already is where the album needs it.
        copyDone_ += FileSizeOf(source);
        if (progress_)
            progress_->ShowProgress(copyTotal_, copyDone_);
        return true;
    }
    // Only a regular file is opened, so the message can tell a missing file from an operating
    // system error.
    const int in = fileExists(source) ? ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC) : -1;
    if (in < 0) {
        buildFailed(tr("\"%1\" cannot be read: %2").arg(source, fileExists(source) ? QString::fromLocal8Bit(std::strerror(errno))
                                                                                    : tr("the file is missing")));
        return false;
    }
    // What the source is at the start: a file that changes while it is
    // copied (a photo still being written) would give a broken copy.
    struct stat before;
    if (::fstat(in, &before) != 0) {
        buildFailed(tr("\"%1\" cannot be read: %2").arg(source, QString::fromLocal8Bit(std::strerror(errno))));
        ::close(in);
        return false;
    }
    // The size at the start is the amount to copy; a file that grows later is caught by the check
    // after the loop.
    const qint64 expected = qint64(before.st_size);
    const int out = writer_->create(rel, kind);
    if (out < 0) {
        ::close(in);
        buildFailed(writer_->error());
        return false;
    }
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);

    // Read and written in large blocks (few system calls), shown in steps
    // of one chunk each: progress and Cancel behave as with chunk-sized
    // copies, and a cancelled copy is cut back to the chunk it stopped at.
    constexpr qint64 kBlock = qint64(kCopyChunk) * 100;
    // The buffer is one block of 100 chunks, or smaller for small files but never below one chunk.
    // A 0-byte file gets a one-chunk buffer.
    QByteArray buffer(int(std::min<qint64>(kBlock, std::max<qint64>(expected, kCopyChunk))), Qt::Uninitialized);
    qint64 copied = 0;
    QString failure;
    bool cancelled = false;
    // The kernel copies without the bytes passing through this program
    // where it can; any error there is left to read and write to name.
    bool inKernel = true;
    // Each pass moves up to one block, first by copy_file_range. An error other than EINTR
    // switches to read and write, and the same amount is tried again.
    for (bool more = true; more;) {
        // A kernel copy moves more at once; it is a few milliseconds all the same.
        const qint64 block = inKernel ? kBlock * 8 : buffer.size();
        // Once the expected size is reached, one more chunk is asked for. For a 0-byte file this
        // first read tells whether the file is empty: got 0 ends the loop.
        const qint64 want = expected > copied ? std::min<qint64>(block, expected - copied) : kCopyChunk;
        ssize_t got;
        ssize_t written = 0;
        if (inKernel) {
            got = ::copy_file_range(in, nullptr, out, nullptr, size_t(want), 0);
            if (got < 0) {
                if (errno != EINTR)
                    inKernel = false;
                continue;
            }
            // The kernel has already written what it copied, so the write loop below has nothing
            // to do.
            written = got;
        } else {
            got = ::read(in, buffer.data(), size_t(want));
        }
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failure = tr("\"%1\" cannot be read: %2").arg(source, QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        while (written < got) {
            const ssize_t w = ::write(out, buffer.constData() + written, size_t(got - written));
            if (w < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes is reported as a full device (ENOSPC).
            if (w <= 0) {
                failure = tr("\"%1\" cannot be written: %2")
                              .arg(target, QString::fromLocal8Bit(std::strerror(w < 0 ? errno : ENOSPC)));
                break;
            }
            written += w;
        }
        qint64 shown = 0;
        // What was written is shown in chunk-sized steps: 2.5 chunks give steps of 1, 1 and 0.5.
        // Each step updates progress and checks Cancel. The loop runs at least once, so a pass
        // with nothing written still ends the copy.
        do {
            const qint64 step = std::min<qint64>(kCopyChunk, written - shown);
            shown += step;
            copied += step;
            copyDone_ += step;
            if (progress_)
                progress_->ShowProgress(copyTotal_, copyDone_);
            if (CompileCancelled()) {
                cancelled = true;
                more = false;
            } else if (!failure.isEmpty() || copied >= expected || got == 0) {
                more = false;
            }
        } while (more && shown < written);
    }
    // On Cancel, the output is cut back to exactly the bytes counted in progress.
    if (cancelled && ::ftruncate(out, off_t(copied)) != 0 && failure.isEmpty())
        failure = tr("\"%1\" cannot be written: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat after;
    // A change of size or modification time between the start and the end, or a byte count other
    // than the size at the start, marks the copy as broken.
    if (failure.isEmpty() && !cancelled
        && (::fstat(in, &after) != 0 || after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec
            || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec || copied != expected))
        failure = tr("\"%1\" changed while it was copied; compile again once it is complete.").arg(source);
    ::close(in);
    // close can report a delayed write error, so its result is checked too.
    if (::close(out) != 0 && failure.isEmpty())
        failure = tr("\"%1\" cannot be written: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
    if (!failure.isEmpty()) {
        // An incomplete copy would break the album; it goes.
        writer_->discard(rel);
        buildFailed(failure);
        return false;
    }
    writer_->record(rel);
    return true;
}

// ------------------------------------------------------------------ burn

bool TFileManager::CanBurnCd()
{
    // Without a disc writer, burning is never offered.
    return discWriter_ && discWriter_->hasRecordableDrive();
}

QString TFileManager::GetCdStagingFolder()
{
    // Empty without a disc writer, which CompileProject treats as unable to burn.
    return discWriter_ ? discWriter_->stagingFolder() : QString();
}

bool TFileManager::BurnToCd(const QString& root, const QString& photoFolder, const QString& musicFolder)
{
    if (!discWriter_ || !discWriter_->hasRecordableDrive())
        return false;
    // Nothing is burned when the build failed or was cancelled.
    if (!BuildPackage(root, photoFolder, musicFolder))
        return false;
    QString folder = root;
    // The trailing '/' added for the build is removed again, because the writer gets the folder in
    // stagingFolder's form.
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return discWriter_->burn(folder, nullptr);
}
