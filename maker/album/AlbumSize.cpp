/*
 * Adds up an album's bytes from an AlbumPlan: the pictures that go in, the music file, each
 * program file under the program folder, and the length of the web player's script.
 */
#include "album/AlbumSize.h"

#include "common/AlbumFileNames.h"
#include "project/RegularFile.h"

AlbumSize::AlbumSize(const QString& programFolder) : programFolder_(programFolder)
{ }

qint64 AlbumSize::of(const AlbumPlan& plan, const ProjectSnapshot& project) const
{
    qint64 sum = plan.background.goesIn() ? plan.background.bytes : 0;
    for (const PlannedPicture& p : plan.photos)
        if (p.goesIn())
            sum += p.bytes;
    sum += RegularFile::size(project.music);
    for (const char* name : orv::kProgramFiles)
        sum += RegularFile::size(programFolder_ + QLatin1String(name));
    return sum + qint64(plan.webPlayerScript(project).size());
}

qint64 AlbumSize::webPlayerDataSize(const ProjectSnapshot& project)
{
    // The plan is built without a cache and only from earlier checks, so every converted photo's
    // size here is a guess.
    return qint64(AlbumPlan::of(project, AlbumPlan::Look::KnownOnly).webPlayerScript(project).size());
}
