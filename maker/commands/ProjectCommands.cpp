#include "commands/ProjectCommands.h"

#include "album/PictureReader.h"
#include "commands/FileDialogs.h"
#include "commands/ProjectDialogs.h"
#include "platform/MakerSettings.h"
#include "platform/Prompts.h"
#include "platform/WorkingFolders.h"
#include "project/NativeFile.h"
#include "project/NativePath.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/RegularFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace {

// What a dropped folder gives: the pictures in it, by their names.
const QStringList& photoNamePatterns()
{
    static const QStringList patterns = {
        QStringLiteral("*.jpg"),  QStringLiteral("*.jpeg"), QStringLiteral("*.jpe"),  QStringLiteral("*.jfif"),
        QStringLiteral("*.bmp"),  QStringLiteral("*.dib"),  QStringLiteral("*.png"),  QStringLiteral("*.webp"),
        QStringLiteral("*.tif"),  QStringLiteral("*.tiff"), QStringLiteral("*.gif"),  QStringLiteral("*.heic"),
        QStringLiteral("*.heif"), QStringLiteral("*.hif"),  QStringLiteral("*.avif"),
    };
    return patterns;
}

// Names as a file manager orders them: runs of digits by their value
// (IMG_2 before IMG_10), the rest without regard to case. (The system's
// collation does not count digits in every locale.)
bool comesBefore(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Leading zeros say nothing of the value.
            qsizetype si = i, sj = j;
            while (si + 1 < ei && a.at(si) == QLatin1Char('0'))
                ++si;
            while (sj + 1 < ej && b.at(sj) == QLatin1Char('0'))
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj;
            if (const int c = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj)); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a.at(i).toCaseFolded(), cb = b.at(j).toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b; // names that differ only in case or zeros keep one order
}

// A folder's photos in the order a file manager lists them, not its
// subfolders' nor hidden files (the "._" files another system leaves).
QStringList photosInFolder(const QString& folder)
{
    // Listed by the names' bytes, so a name that is no UTF-8 still names
    // its file.
    QStringList paths;
    for (const QString& p : NativeFile::filesIn(folder))
        if (QDir::match(photoNamePatterns(), NativePath::readable(QFileInfo(p).fileName())))
            paths << p;
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return comesBefore(QFileInfo(a).fileName(), QFileInfo(b).fileName());
    });
    return paths;
}

// A full path the system could hold: a photo at it may come back.
bool couldBePhoto(const QString& path)
{
    // (A UTF-16 unit takes at most three bytes in the file system's form.)
    return path.startsWith(QLatin1Char('/'))
           && (path.size() * 3 < PATH_MAX || NativePath::encode(path).size() < PATH_MAX);
}

} // namespace

ProjectCommands::ProjectCommands(Project& project, const WorkingFolders& folders, MakerSettings& settings,
                                 IPrompts& prompts, IProjectDialogs& dialogs, FileDialogs& fileDialogs, QObject* parent)
    : QObject(parent), project_(project), folders_(folders), settings_(settings), prompts_(prompts), dialogs_(dialogs),
      fileDialogs_(fileDialogs), converted_(folders.photoCache()),
      sizeCount_(folders.programFolder(), converted_, prompts)
{ }

void ProjectCommands::showError(const QString& text)
{
    prompts_.message(nullptr, QStringLiteral("Orvella"), text, MsgIcon::Error, MsgButtons::Ok);
}

// ---------------------------------------------------------------- photos

QStringList ProjectCommands::photoFiles(const QStringList& chosen)
{
    // A drop hands over a name's bytes, kept in the path; a file dialog
    // hands a name that is no UTF-8 over with U+FFFD in its place, which
    // names no file.
    QStringList others, refused;
    const QStringList files = RegularFile::filter(chosen, nullptr, &others);
    for (const QString& p : std::as_const(others))
        if (p.contains(QChar::ReplacementCharacter))
            refused << NativePath::readable(p);
    if (!refused.isEmpty()) {
        const int named = 5;
        QString list = refused.mid(0, named).join(QStringLiteral("\r\n"));
        if (refused.size() > named)
            list += QStringLiteral("\r\n") + tr("and %1 more").arg(refused.size() - named);
        const QString text =
            refused.size() == 1
                ? tr("The photo \"%1\" cannot be added: its file name is not valid UTF-8 text, and Orvella "
                     "cannot open such a file.\r\n\r\nRename the file (for example in the file manager) and add it "
                     "again.")
                      .arg(refused.first())
                : tr("These photos cannot be added: their file names are not valid UTF-8 text, and Orvella cannot "
                     "open such files.\r\n%1\r\n\r\nRename the files (for example in the file manager) and add "
                     "them again.")
                      .arg(list);
        prompts_.message(nullptr, QStringLiteral("Orvella"), text, MsgIcon::Warning, MsgButtons::Ok);
    }
    return files;
}

void ProjectCommands::addPhotos()
{
    if (locked_)
        return;
    const QStringList files = prompts_.fileDialog(nullptr, fileDialogs_.pictures());
    if (files.isEmpty())
        return;
    project_.appendPhotos(photoFiles(files));
    const int last = project_.photos()->count() - 1;
    if (last >= 0 && RegularFile::exists(project_.photos()->at(last))) {
        emit selectPhoto(last);
        updateProjectSize();
    }
}

void ProjectCommands::insertPhotos(int row)
{
    if (locked_)
        return;
    const QStringList files = prompts_.fileDialog(nullptr, fileDialogs_.pictures());
    if (files.isEmpty())
        return;
    insertAt(row, photoFiles(files));
}

void ProjectCommands::insertAt(int row, const QStringList& files)
{
    row = std::clamp(row, 0, project_.photos()->count());
    project_.insertPhotos(row, files);
    if (row < project_.photos()->count() && RegularFile::exists(project_.photos()->at(row)))
        emit selectPhoto(row);
    updateProjectSize();
}

void ProjectCommands::dropFiles(int row, const QList<QUrl>& urls)
{
    if (locked_)
        return;
    QStringList chosen;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        // The name's bytes as the file manager sent them.
        const QString path =
            NativePath::decode(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
        if (NativeFile::isFolder(path))
            chosen << photosInFolder(path);
        else
            chosen << path;
    }
    const QStringList files = photoFiles(chosen);
    if (!files.isEmpty())
        insertAt(row, files);
}

void ProjectCommands::removePhotos(const QList<int>& rows)
{
    if (locked_ || rows.isEmpty())
        return;
    project_.removePhotos(rows);
}

void ProjectCommands::movePhotos(const QList<int>& rows, int before)
{
    if (locked_)
        return;
    const int landing = project_.movePhotos(rows, before);
    if (landing >= 0) {
        QList<int> moved = rows;
        std::sort(moved.begin(), moved.end());
        moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
        emit selectPhotos(landing, int(moved.size()));
    }
}

void ProjectCommands::notePhotoLooks(const QHash<QString, PhotoLook>& looks)
{
    project_.photos()->setLooks(looks);
}

void ProjectCommands::movePhotoUp(int row)
{
    if (!locked_ && project_.movePhotoUp(row))
        emit selectPhoto(row - 1);
}

void ProjectCommands::movePhotoDown(int row)
{
    if (!locked_ && project_.movePhotoDown(row))
        emit selectPhoto(row + 1);
}

bool ProjectCommands::checkPhoto(int row)
{
    PhotoListModel* photos = project_.photos();
    if (row < 0 || row >= photos->count())
        return false;
    const QString path = photos->at(row);
    const RegularFile::State state = RegularFile::stateOf(path);
    photos->setMissing(path, state == RegularFile::State::Missing);
    const QString notAFile = RegularFile::why(RegularFile::State::NotAFile);
    if (state == RegularFile::State::NotAFile)
        photos->setLooks({{path, PhotoLook{QSize(), -1, notAFile}}});
    else if (state == RegularFile::State::File && photos->look(row).unreadable == notAFile)
        photos->setLooks({{path, PhotoLook()}}); // a file again: the thumbnail pass looks at it
    return state == RegularFile::State::File;
}

ProjectCommands::NotFiles ProjectCommands::notFilesOf(const QStringList& paths)
{
    // Nothing there: missing, until it is back. Something that is no file
    // (a folder, a FIFO of a photo's name): a photo nothing can show.
    NotFiles out;
    QStringList others;
    RegularFile::filter(paths, nullptr, &others);
    for (const QString& p : std::as_const(others)) {
        const RegularFile::State state = RegularFile::stateOf(p);
        if (state == RegularFile::State::NotAFile)
            out.notAFile.insert(p, PhotoLook{QSize(), -1, RegularFile::why(state)});
        else
            out.missing.insert(p);
    }
    return out;
}

// ---------------------------------------------- background, music, delay

void ProjectCommands::chooseBackground()
{
    if (locked_)
        return;
    const auto choice = dialogs_.chooseBackground();
    if (!choice)
        return;
    QString why;
    if (!PictureReader::canRead(choice->picture, &why)) {
        showError(tr("The picture \"%1\" cannot be shown: %2").arg(choice->picture, why));
        return;
    }
    project_.setBackground(choice->picture, choice->tiled);
    updateProjectSize();
}

void ProjectCommands::chooseMusic()
{
    if (locked_)
        return;
    if (const auto music = dialogs_.chooseMusic())
        setMusic(*music);
}

void ProjectCommands::setMusic(const QString& path)
{
    if (locked_)
        return;
    project_.setMusic(path);
    updateProjectSize();
}

void ProjectCommands::choosePhotoDelay()
{
    if (locked_)
        return;
    if (const auto delay = dialogs_.choosePhotoDelay(project_.delay()))
        project_.setDelay(*delay);
}

void ProjectCommands::importCdTrack()
{
    if (locked_)
        return;
    if (const auto music = dialogs_.runCdImport())
        setMusic(*music);
}

QString ProjectCommands::defaultBackground()
{
    const QString path = folders_.defaultBackground();
    QString why;
    if (PictureReader::canRead(path, &why))
        return path;
    showError(tr("The picture \"%1\" cannot be shown: %2").arg(path, why));
    return QString();
}

void ProjectCommands::tellBackgroundFailed(const QString& path, const QString& error)
{
    showError(tr("The picture \"%1\" cannot be shown: %2").arg(NativePath::readable(path), error));
}

// -------------------------------------------------------------- projects

QString ProjectCommands::savePromptText()
{
    return QStringLiteral("Changes in the current project have not been saved.") + QString(17, QLatin1Char(' '))
           + QStringLiteral("\r\nWould you like to save the project now?");
}

bool ProjectCommands::querySaveChanges()
{
    if (project_.isSaved())
        return true;
    switch (prompts_.message(nullptr, QStringLiteral("Save Project?"), savePromptText(), MsgIcon::Question,
                             MsgButtons::YesNoCancel)) {
    case MsgAnswer::Yes: return save();
    case MsgAnswer::No: return true;
    default: return false;
    }
}

void ProjectCommands::startUp()
{
    const QString last = settings_.lastFile();
    const bool canOpenLast = RegularFile::exists(last);
    switch (dialogs_.chooseStart(canOpenLast)) {
    case StartChoice::OpenLast:
        if (canOpenLast)
            openProjectAfterPrompt(last);
        break;
    case StartChoice::Wizard: newProjectWithWizard(); break;
    case StartChoice::Blank: break;
    }
}

bool ProjectCommands::projectFileIsThere(const QString& path)
{
    if (RegularFile::exists(path))
        return true;
    showError(tr("The project file \"%1\" cannot be read: %2").arg(path, tr("there is no such file")));
    return false;
}

void ProjectCommands::openStartupProject(const QString& path)
{
    if (projectFileIsThere(path))
        openProject(path);
}

void ProjectCommands::openHandedOverProject(const QString& path)
{
    if (!locked_ && projectFileIsThere(path))
        openProjectAfterPrompt(path);
}

void ProjectCommands::newProjectWithWizard()
{
    if (locked_ || !querySaveChanges())
        return;
    if (const auto answers = dialogs_.runNewProjectWizard())
        createProject(*answers);
}

void ProjectCommands::createProject(const NewProjectAnswers& answers)
{
    if (locked_)
        return;
    // The wizard's answers go into the project as they are (a background
    // that cannot be shown is reported where it is shown) and are saved;
    // should the save fail, the project stays unsaved and closing it asks.
    project_.setBackground(answers.background, answers.tiled);
    project_.setMusic(answers.music);
    project_.appendPhotos(RegularFile::filter(answers.photos));
    project_.setSaved(false);
    saveTo(answers.projectFile);
}

void ProjectCommands::openProjectAfterPrompt(const QString& path)
{
    if (RegularFile::exists(path) && querySaveChanges())
        openProject(path);
}

void ProjectCommands::openProjectWithDialog()
{
    if (locked_ || !querySaveChanges())
        return;
    fileDialogs_.openProject().initialDir = folders_.projects();
    const QStringList files = prompts_.fileDialog(nullptr, fileDialogs_.openProject());
    if (!files.isEmpty())
        openProject(files.first());
}

void ProjectCommands::openProject(const QString& path)
{
    if (locked_ || !RegularFile::exists(path))
        return;
    ProjectFile::Loaded loaded = ProjectFile::load(path);
    if (!loaded.ok) {
        // The open project stays as it was: nothing of it is lost.
        showError(tr("The project file \"%1\" cannot be read: %2").arg(path, loaded.error));
        return;
    }
    // Photos that are not there now (a drive unplugged) are kept, marked,
    // and saved back as they were; a compile names them. An entry that is
    // no full path at all (garbage, or a piece of an older program's list)
    // names no photo and is left out, as before.
    QStringList photos;
    photos.reserve(loaded.content.photos.size());
    for (const QString& p : std::as_const(loaded.content.photos))
        if (couldBePhoto(p))
            photos << p;
    const NotFiles notFiles = notFilesOf(photos);
    project_.photos()->setMissing(notFiles.missing); // before the rows appear, so they come up marked
    project_.adopt(path, std::move(loaded.content), photos);
    project_.photos()->setLooks(notFiles.notAFile);
    remember(path);
    sizeCount_.count(project_.snapshot());
    if (!notFiles.missing.isEmpty())
        tellMissing(notFiles.missing);
}

void ProjectCommands::tellMissing(const QSet<QString>& missing)
{
    // Where they were: their folders in list order, the first few named.
    const int named = 3;
    QStringList folders;
    QSet<QString> seen;
    int rows = 0;
    for (const QString& p : project_.photos()->paths()) {
        if (!missing.contains(p))
            continue;
        ++rows;
        const QString folder = p.left(p.lastIndexOf(QLatin1Char('/')) + 1);
        if (!seen.contains(folder)) {
            seen.insert(folder);
            folders << folder;
        }
    }
    QString where = folders.mid(0, named).join(QStringLiteral("\r\n"));
    const int more = int(folders.size()) - named;
    if (more == 1)
        where += QStringLiteral("\r\n") + tr("and 1 more folder");
    else if (more > 1)
        where += QStringLiteral("\r\n") + tr("and %1 more folders").arg(more);
    const QString text =
        rows == 1 ? tr("1 photo of this project is missing. It was in:\r\n%1\r\n\r\nIt stays in the list (greyed) "
                       "and in the project, and goes into the album once it is back, for example when its drive is "
                       "plugged in again.")
                        .arg(where)
                  : tr("%1 photos of this project are missing. They were in:\r\n%2\r\n\r\nThey stay in the list "
                       "(greyed) and in the project, and go into the album once they are back, for example when "
                       "their drive is plugged in again.")
                        .arg(QString::number(rows), where);
    prompts_.message(nullptr, QStringLiteral("Orvella"), text, MsgIcon::Warning, MsgButtons::Ok);
}

bool ProjectCommands::saveTo(const QString& path)
{
    if (locked_)
        return false;
    QString why;
    if (!project_.saveAs(path, &why)) {
        showError(tr("The project could not be saved.\r\n%1").arg(why));
        return false;
    }
    remember(path);
    updateProjectSize();
    return true;
}

bool ProjectCommands::saveAs()
{
    if (locked_)
        return false;
    fileDialogs_.saveProject().initialDir = folders_.projects();
    const QStringList files = prompts_.fileDialog(nullptr, fileDialogs_.saveProject());
    if (files.isEmpty())
        return false;
    return saveTo(files.first());
}

bool ProjectCommands::save()
{
    if (RegularFile::exists(project_.file()))
        return saveTo(project_.file());
    return saveAs();
}

void ProjectCommands::remember(const QString& projectFile)
{
    settings_.setLastFile(projectFile);
    settings_.addRecentFile(projectFile);
    emit recentProjectsChanged();
}

// ------------------------------------------------------------------ size

void ProjectCommands::updateProjectSize()
{
    const NotFiles notFiles = notFilesOf(project_.photos()->paths());
    project_.photos()->setMissing(notFiles.missing);
    project_.photos()->setLooks(notFiles.notAFile);
    sizeCount_.count(project_.snapshot());
}
