#include "album/AlbumSize.h"

#include "album/AlbumSettings.h"
#include "common/AlbumFileNames.h"
#include "project/RegularFile.h"


AlbumSize::AlbumSize(const QString& programFolder) : programFolder_(programFolder)
{ }

qint64 AlbumSize::photoBytes(const QStringList& photos, QSet<QString>* missing)
{
    qint64 sum = 0;
    QStringList notFiles;
    RegularFile::filter(photos, &sum, &notFiles);
    if (missing)
        for (const QString& p : std::as_const(notFiles))
            missing->insert(p);
    return sum;
}

qint64 AlbumSize::of(const ProjectSnapshot& project) const
{
    qint64 photoBytes = 0;
    for (const QString& p : project.photos)
        photoBytes += RegularFile::size(p);
    return withPhotoBytes(photoBytes, project);
}

qint64 AlbumSize::withPhotoBytes(qint64 photoBytes, const ProjectSnapshot& project) const
{
    qint64 sum = photoBytes + RegularFile::size(project.background) + RegularFile::size(project.music);
    for (const char* name : orv::kProgramFiles)
        sum += RegularFile::size(programFolder_ + QLatin1String(name));
    return sum + webPlayerDataSize(project);
}

qint64 AlbumSize::webPlayerDataSize(const ProjectSnapshot& project)
{
    return qint64(webPlayerScriptOf(project).size());
}
