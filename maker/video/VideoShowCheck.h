#pragma once
// What can be found wrong with a show before its first frame, all at once
// so one look at the list shows everything to mend: a show without photos,
// an output that would replace one of the show's own files, photos, a
// background or music that cannot be used; and so how long the show lasts.
// Encodes nothing: tests drive it alone.

#include "video/VideoExporter.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

class VideoFramePainter;
class VideoSoundTrack;

class VideoShowCheck {
public:
    VideoShowCheck(const VideoShow& show, const VideoExportOptions& options);

    // Before anything is written: the show has photos, and the output is
    // none of its files. False with failures().
    bool beforeWriting();
    // Every photo, the background (set into painter) and the music (opened
    // in sound); stop ends it early. False with failures().
    bool inputs(VideoFramePainter& painter, VideoSoundTrack& sound, const std::atomic<bool>& stop);
    // After inputs(): how long the show lasts at rate frames a second,
    // fitted to the music when that is asked for. False with failures().
    bool length(VideoSoundTrack& sound, int rate);

    const QStringList& failures() const { return failures_; }
    const QStringList& notes() const { return notes_; }   // what the video leaves out or changes
    const QStringList& photos() const { return photos_; } // those that will be shown
    bool withMusic() const { return withMusic_; }
    bool musicLoops() const { return musicLoops_; }
    int64_t frames() const { return frames_; }

    // Why the video cannot be written to output: it is one of the files
    // the show is made of (the project file, a photo, the music, the
    // background), by its name or through a link. Empty when it is none.
    static QString outputClash(const VideoShow& show, const QString& output);
    // A failure as one sentence: text, then the reason.
    static QString sentence(const QString& text, const QString& reason);
    // Why the video cannot be written into folder: no room on the disk
    // (errorNumber ENOSPC), else the reason.
    static QString writeFailure(const QString& folder, int errorNumber, const QString& reason);

private:
    bool fail(const QString& text);

    const VideoShow& show_;
    const VideoExportOptions& options_;
    QStringList failures_;
    QStringList notes_;
    QStringList photos_;
    bool withMusic_ = false;
    bool musicLoops_ = true;
    int64_t frames_ = 0;
};
