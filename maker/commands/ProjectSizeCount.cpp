#include "commands/ProjectSizeCount.h"

#include "album/AlbumPlan.h"
#include "album/AlbumSize.h"
#include "album/ConvertedPhotos.h"
#include "platform/Prompts.h"

ProjectSizeCount::ProjectSizeCount(const QString& programFolder, ConvertedPhotos& converted, IPrompts& prompts,
                                   QObject* parent)
    : QObject(parent), programFolder_(programFolder), converted_(converted), prompts_(prompts)
{
    connect(&converted_, &ConvertedPhotos::surveyed, this, &ProjectSizeCount::refine);
}

bool ProjectSizeCount::refining() const
{
    return converted_.surveying();
}

bool ProjectSizeCount::overCapacity(qint64 bytes)
{
    return bytes > AlbumSize::kCdCapacity;
}

void ProjectSizeCount::count(const ProjectSnapshot& project)
{
    // Only what was looked at before: the window never waits for a decode.
    counted_ = project;
    const AlbumPlan plan = AlbumPlan::of(counted_, AlbumPlan::Look::KnownOnly, &converted_);
    report(AlbumSize(programFolder_).of(plan, counted_), Kind::Count);
    converted_.surveyLater(plan.estimated());
}

void ProjectSizeCount::refine()
{
    // The project as it was counted: a photo removed since is still in the
    // count until the next one, as with every removal.
    const qint64 bytes =
        AlbumSize(programFolder_).of(AlbumPlan::of(counted_, AlbumPlan::Look::KnownOnly, &converted_), counted_);
    if (bytes != bytes_)
        report(bytes, Kind::Refinement);
}

void ProjectSizeCount::report(qint64 bytes, Kind kind)
{
    const bool wasOver = over_;
    bytes_ = bytes;
    over_ = overCapacity(bytes);
    if (kind == Kind::Count)
        emit counted(bytes, over_);
    else
        emit refined(bytes, over_);
    // Told after it is shown, so the message stands over the full gauge.
    if (over_ && (kind == Kind::Count || !wasOver))
        prompts_.message(nullptr, QStringLiteral("Project Size"),
                         QStringLiteral("The project size is now larger than what will fit on a 700 MB CD. You will "
                                        "have to remove\r\nsome of the images or use a smaller background sound file."),
                         MsgIcon::Information, MsgButtons::Ok);
}
