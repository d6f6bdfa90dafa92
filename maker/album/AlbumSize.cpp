#include "album/AlbumSize.h"

#include "album/AlbumSettings.h"
#include "common/AlbumFileNames.h"

#include <QFile>

#include <sys/stat.h>

AlbumSize::AlbumSize(const QString& programFolder) : programFolder_(programFolder)
{ }

qint64 AlbumSize::fileSize(const QString& path)
{
    if (path.isEmpty())
        return 0;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return qint64(st.st_size);
}

QStringList AlbumSize::existingFiles(const QStringList& paths, qint64* bytes)
{
    QStringList existing;
    existing.reserve(paths.size());
    qint64 sum = 0;
    struct stat st;
    for (const QString& p : paths) {
        if (p.isEmpty() || ::stat(QFile::encodeName(p).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        existing << p;
        sum += qint64(st.st_size);
    }
    if (bytes)
        *bytes = sum;
    return existing;
}

qint64 AlbumSize::photoBytes(const QStringList& photos, QSet<QString>* missing)
{
    qint64 sum = 0;
    struct stat st;
    for (const QString& p : photos) {
        if (!p.isEmpty() && ::stat(QFile::encodeName(p).constData(), &st) == 0 && S_ISREG(st.st_mode))
            sum += qint64(st.st_size);
        else if (missing)
            missing->insert(p);
    }
    return sum;
}

bool AlbumSize::isFile(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

qint64 AlbumSize::of(const ProjectSnapshot& project) const
{
    qint64 photoBytes = 0;
    for (const QString& p : project.photos)
        photoBytes += fileSize(p);
    return withPhotoBytes(photoBytes, project);
}

qint64 AlbumSize::withPhotoBytes(qint64 photoBytes, const ProjectSnapshot& project) const
{
    qint64 sum = photoBytes + fileSize(project.background) + fileSize(project.music);
    for (const char* name : orv::kProgramFiles)
        sum += fileSize(programFolder_ + QLatin1String(name));
    return sum + webPlayerDataSize(project);
}

qint64 AlbumSize::webPlayerDataSize(const ProjectSnapshot& project)
{
    return qint64(webPlayerScriptOf(project).size());
}
