#include "platform/WorkingFolders.h"

#include "common/AlbumFileNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <stdio.h>
#include <unistd.h>

namespace {

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// $HOME, or the home folder the system names for this user when HOME is
// missing (a service, a stripped environment).
QString homeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return QFile::decodeName(pw->pw_dir);
    return QDir::tempPath();
}

// An XDG base folder: the variable when it holds an absolute path,
// otherwise the default below the home folder.
QString xdgFolder(const char* variable, const char* belowHome)
{
    const QString value = qEnvironmentVariable(variable);
    return withSlash(QDir::isAbsolutePath(value) ? value : homeFolder() + QLatin1String(belowHome));
}

// The Linux viewer and what it loads beside itself; what a preview runs.
constexpr const char* kViewerFiles[] = {orv::kViewerProgram, orv::kAudioLibrary, orv::kSdlLibrary};

bool sameFile(const QFileInfo& a, const QFileInfo& b)
{
    return a.exists() && b.exists() && a.size() == b.size()
           && a.lastModified().toMSecsSinceEpoch() == b.lastModified().toMSecsSinceEpoch();
}

// Copies beside the target and renames over it, so a viewer still running
// from the old copy keeps its file; the copy keeps the source's permissions
// and modification time (by which it is known to be current).
bool copyOver(const QString& source, const QString& target, QString* why)
{
    const QString partial = target + QStringLiteral(".partial");
    QFile::remove(partial);
    QFile in(source);
    if (!in.copy(partial)) {
        *why = QStringLiteral("\"%1\" could not be copied to \"%2\": %3").arg(source, target, in.errorString());
        QFile::remove(partial);
        return false;
    }
    QFile out(partial);
    const QFileInfo from(source);
    const bool stamped =
        out.open(QIODevice::ReadWrite) && out.setFileTime(from.lastModified(), QFileDevice::FileModificationTime);
    out.close();
    if (!stamped || !out.setPermissions(from.permissions())) {
        *why = QStringLiteral("\"%1\" could not be made ready: %2").arg(partial, out.errorString());
        QFile::remove(partial);
        return false;
    }
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        *why = QStringLiteral("\"%1\" could not be replaced: %2").arg(target, QString::fromLocal8Bit(strerror(errno)));
        QFile::remove(partial);
        return false;
    }
    return true;
}

// The sample backgrounds the program carries, into the user's new
// Backgrounds folder. Like every folder the maker makes, a failure here
// is not reported: the folder is only where the file dialog starts.
void copySampleBackgrounds(const QString& from, const QString& to)
{
    const QDir samples(from);
    for (const QString& name : samples.entryList(QDir::Files | QDir::Readable, QDir::Name))
        QFile::copy(samples.filePath(name), to + name);
}

} // namespace

WorkingFolders::UserFolders WorkingFolders::userFolders()
{
    const QString below = QStringLiteral("Quillmont/Orvella/");
    UserFolders f;
    f.data = xdgFolder("XDG_DATA_HOME", "/.local/share") + below;
    f.preview = xdgFolder("XDG_CACHE_HOME", "/.cache") + below + QStringLiteral("Preview/");
    f.thumbnails = xdgFolder("XDG_CACHE_HOME", "/.cache") + below + QStringLiteral("Thumbnails/");
    f.photoCache = xdgFolder("XDG_CACHE_HOME", "/.cache") + below + QStringLiteral("PhotoCache/");
    return f;
}

bool WorkingFolders::keepsFoldersBeside(const QString& programFolder)
{
    // Below /usr is the system's, whoever may write there (root, too,
    // keeps its projects at home rather than among the package's files).
    const QString canonical = QFileInfo(programFolder).canonicalFilePath();
    if (canonical.isEmpty() || canonical == QLatin1String("/usr") || canonical.startsWith(QLatin1String("/usr/")))
        return false;
    return ::access(QFile::encodeName(canonical).constData(), W_OK) == 0;
}

WorkingFolders::WorkingFolders(const QString& programFolder)
{
    programFolder_ = withSlash(programFolder);
    base_ = programFolder_;
    previewFolder_ = programFolder_;
    thumbnails_ = userFolders().thumbnails;
    photoCache_ = userFolders().photoCache;
    if (!keepsFoldersBeside(programFolder_)) {
        place_ = Place::PerUser;
        const UserFolders user = userFolders();
        base_ = user.data;
        previewFolder_ = user.preview;
    }
    projects_ = base_ + QStringLiteral("Projects/");
    backgrounds_ = base_ + QStringLiteral("Backgrounds/");
    imports_ = base_ + QStringLiteral("Imports/");
    const bool firstStart = place_ == Place::PerUser && !QFileInfo::exists(backgrounds_);
    for (const QString& f : {imports_, projects_, backgrounds_})
        QDir().mkpath(f);
    if (firstStart)
        copySampleBackgrounds(programFolder_ + QStringLiteral("Backgrounds/"), backgrounds_);
    if (place_ == Place::PerUser)
        QDir().mkpath(previewFolder_);
}

QString WorkingFolders::viewerProgram() const
{
    return previewFolder_ + QLatin1String(orv::kViewerProgram);
}

QString WorkingFolders::defaultBackground() const
{
    return programFolder_ + QLatin1String(orv::kDefaultBackground);
}

bool WorkingFolders::prepareViewer(QString* why) const
{
    if (place_ == Place::BesideProgram)
        return true;
    if (!QDir().mkpath(previewFolder_)) {
        *why = QStringLiteral("The folder \"%1\" could not be made.").arg(previewFolder_);
        return false;
    }
    for (const char* name : kViewerFiles) {
        const QFileInfo source(programFolder_ + QLatin1String(name));
        const QString target = previewFolder_ + QLatin1String(name);
        if (!source.isFile()) {
            *why = QStringLiteral("\"%1\" is missing.").arg(source.filePath());
            return false;
        }
        if (!sameFile(source, QFileInfo(target)) && !copyOver(source.filePath(), target, why))
            return false;
    }
    return true;
}

QString WorkingFolders::description() const
{
    // One path a line: they are long, and a label wraps them anywhere.
    if (place_ == Place::BesideProgram)
        return QStringLiteral("Projects, backgrounds and imports are kept beside the program, in:\n%1")
            .arg(QDir::toNativeSeparators(base_));
    return QStringLiteral("Projects, backgrounds and imports are kept in:\n%1\nPreviews play from:\n%2")
        .arg(QDir::toNativeSeparators(base_), QDir::toNativeSeparators(previewFolder_));
}
