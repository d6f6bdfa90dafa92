/*
 * Gathers everything wrong with a show into failures_, and what the video leaves out or changes
 * into notes_, in three steps: beforeWriting(), inputs(), then length(). fail() appends its text
 * and returns false, so a check can record a failure and return in one line. inputs() fills
 * photos_ and withMusic_, and length() builds on both, so it must come after inputs(). Failures do
 * not stop the checks, so one run lists them all.
 */
#include "video/VideoShowCheck.h"

#include "video/VideoFramePainter.h"
#include "video/VideoSoundTrack.h"
#include "video/VideoTimeline.h"

#include "project/NativePath.h"

#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace {

// The folder's canonical path, with links resolved, when the folder exists; otherwise its absolute
// path. The file name is added unchanged.
QString folderAndName(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

// One file under two names: a link, a hard link, or the same name written
// two ways. Two names of which neither is there yet are the same when they
// would be.
bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {
    }, sb{};
    // When both files exist they are compared by device and inode, which catches links and names
    // written two ways.
    const bool hasA = ::stat(NativePath::encode(a).constData(), &sa) == 0;
    const bool hasB = ::stat(NativePath::encode(b).constData(), &sb) == 0;
    if (hasA && hasB)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // If only one of the two exists, they are different files.
    return !hasA && !hasB && folderAndName(a) == folderAndName(b);
}

} // namespace

VideoShowCheck::VideoShowCheck(const VideoShow& show, const VideoExportOptions& options)
    : show_(show), options_(options)
{ }

QString VideoShowCheck::sentence(const QString& text, const QString& reason)
{
    // Trims the reason and strips its trailing dots so the sentence ends with exactly one, e.g.
    // "disk full.." gives "text: disk full.".
    QString r = reason.trimmed();
    while (r.endsWith(QLatin1Char('.')))
        r.chop(1);
    return text + QStringLiteral(": ") + (r.isEmpty() ? QStringLiteral("unknown error") : r) + QLatin1Char('.');
}

QString VideoShowCheck::writeFailure(const QString& folder, int errorNumber, const QString& reason)
{
    // A full disk gets its own wording and ignores reason.
    if (errorNumber == ENOSPC)
        return QStringLiteral("There is no room on the disk for the video in \"%1\".").arg(folder);
    return sentence(QStringLiteral("The video cannot be written to \"%1\"").arg(folder), reason);
}

QString VideoShowCheck::outputClash(const VideoShow& show, const QString& output)
{
    const auto refusal = [&](const QString& what, const QString& input) {
        return QStringLiteral("The video cannot be written as \"%1\": it would replace %2 \"%3\". Choose another name.")
            .arg(output, what, input);
    };
    // Checked in order: project file, photos, music, background; only the first match is reported.
    // Empty optional paths are skipped.
    if (!show.projectFile.isEmpty() && sameFile(output, show.projectFile))
        return refusal(QStringLiteral("the project file"), show.projectFile);
    for (const QString& photo : show.photos)
        if (sameFile(output, photo))
            return refusal(QStringLiteral("the photo"), photo);
    if (!show.music.isEmpty() && sameFile(output, show.music))
        return refusal(QStringLiteral("the music"), show.music);
    if (!show.background.isEmpty() && sameFile(output, show.background))
        return refusal(QStringLiteral("the background picture"), show.background);
    return {};
}

bool VideoShowCheck::fail(const QString& text)
{
    failures_ << text;
    return false;
}

bool VideoShowCheck::beforeWriting()
{
    if (show_.photos.isEmpty())
        return fail(QStringLiteral("The project has no photos."));
    // The video never takes the place of what it is made of.
    const QString clash = outputClash(show_, options_.outputPath);
    return clash.isEmpty() || fail(clash);
}

bool VideoShowCheck::inputs(VideoFramePainter& painter, VideoSoundTrack& sound, const std::atomic<bool>& stop)
{
    for (const QString& photo : show_.photos) {
        // Stopping returns false without adding a failure, so failures() can be empty then.
        if (stop)
            return false;
        const QString why = VideoFramePainter::checkPicture(photo);
        if (why.isEmpty())
            photos_ << photo;
        else if (options_.skipUnreadable)
            notes_ << sentence(QStringLiteral("The photo \"%1\" is left out").arg(photo), why);
        else
            fail(sentence(QStringLiteral("The photo \"%1\" cannot be shown").arg(photo), why));
    }
    QString why;
    if (!painter.setBackground(show_.background, show_.tiled, &why)) {
        if (options_.skipUnreadable)
            notes_ << sentence(QStringLiteral("The background picture \"%1\" is left out, the background is black")
                                   .arg(show_.background),
                               why);
        else
            fail(sentence(QStringLiteral("The background picture \"%1\" cannot be shown").arg(show_.background), why));
    }
    // Music is used only when the options ask for it and the project has some.
    withMusic_ = options_.music != VideoMusic::None && !show_.music.isEmpty();
    // FitShow without music: withMusic_ is false, so length() keeps each photo's own time.
    if (options_.music == VideoMusic::FitShow && show_.music.isEmpty())
        notes_ << QStringLiteral("The project has no music to fit the show to: each photo keeps its time.");
    if (withMusic_ && !sound.open(show_.music, &why))
        fail(sentence(QStringLiteral("The music \"%1\" cannot be played").arg(show_.music), why));
    // Reached when every photo was left out as a note; it is added only when no other failure
    // already explains why nothing is shown.
    if (photos_.isEmpty() && failures_.isEmpty())
        fail(QStringLiteral("No photo of the project can be shown."));
    return failures_.isEmpty();
}

bool VideoShowCheck::length(VideoSoundTrack& sound, int rate)
{
    // showFrames() raises a delay below kMinPhotoMs to that minimum; the note tells the user.
    if (show_.delayMs < VideoTimeline::kMinPhotoMs)
        notes_ << QStringLiteral("Each photo is shown for 0.1 seconds: the project's %1 ms is too short for a video.")
                      .arg(show_.delayMs);
    const int count = int(photos_.size());
    frames_ = VideoTimeline::showFrames(count, show_.delayMs, rate);
    // Reset on each call. It stays true unless the show is fitted to the music.
    musicLoops_ = true;
    if (!withMusic_ || options_.music != VideoMusic::FitShow)
        return true;
    const int64_t samples = sound.length();
    // length() gives -1 when the music cannot be read to its end.
    if (samples < 0)
        return fail(sentence(QStringLiteral("The music \"%1\" cannot be played").arg(show_.music),
                             QStringLiteral("it cannot be read to its end")));
    // The music's length in samples becomes frames; fit.musicLoops is set when the music is
    // shorter than the minimum time for each photo.
    const VideoTimeline::MusicFit fit = VideoTimeline::fitToMusic(count, samples, VideoSoundTrack::kRate, rate);
    frames_ = fit.frames;
    musicLoops_ = fit.musicLoops;
    if (musicLoops_)
        notes_ << QStringLiteral("The music is shorter than one second a photo: it starts again until the show ends.");
    return true;
}
