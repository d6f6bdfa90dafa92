#pragma once
// Writes a project's show as an MP4 video that phones, TVs and browsers
// play: each frame is the album's screen (background, photo fitted into
// the viewer's photo box) without the viewer's buttons and labels, with
// the music as its sound track. Shows nothing and asks nothing: a window
// or the command line drives it through a listener, which is called only
// on the thread that runs the export (the work itself runs on threads of
// its own meanwhile).

#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

#include "common/AlbumFileNames.h"

struct ProjectSnapshot;

// The project as it was when the export started.
struct VideoShow {
    QStringList photos; // full paths, in show order
    QString background; // empty: black
    bool tiled = false;
    QString music;      // empty: no sound track
    int delayMs = orv::kDefaultDelay; // each photo's time on screen
    QString title;      // the project's name, written as the video's title
    QString projectFile;
};

// The show a snapshot of the project plays: its photos, background, music
// and delay, with the project's name as the video's title.
VideoShow videoShowOf(const ProjectSnapshot& snapshot);

enum class VideoFormat { FullHd, Hd, UltraHd, Phone, Square };
enum class VideoMusic {
    Loop,    // the music repeats until the show ends
    FitShow, // each photo's time is stretched so the show ends with the music
    None,
};
enum class VideoMotion {
    None, // each photo stands still, as in the album
    Zoom, // a slow zoom and pan over each photo, in and out by turns
};

struct VideoExportOptions {
    VideoFormat format = VideoFormat::FullHd;
    int crossFadeMs = 0; // 0: a cut from photo to photo
    VideoMusic music = VideoMusic::Loop;
    QString outputPath;
    // A photo (or background) that cannot be decoded is left out with a
    // note instead of stopping the export.
    bool skipUnreadable = false;
    VideoMotion motion = VideoMotion::None;
    // 0: a photo that stands still is one frame shown for as long as it
    // stands (what browsers, phones and video sites play best), moving
    // parts at 30 frames a second. Else a constant frame rate: every frame
    // is written, for players and editors that expect one.
    int frameRate = 0;
    // How often a photo that stands still is repeated in the file: a
    // player that joins or seeks finds it again within this time.
    int heldFrameMs = 1000;
};

QSize videoFrameSize(VideoFormat format);
// The constant frame rates a video can be written at.
inline constexpr int kVideoFrameRates[] = {25, 30, 50, 60};

class VideoExportListener {
public:
    virtual ~VideoExportListener() = default;
    // done: 0 to 1; secondsLeft: negative while it cannot be told yet.
    virtual void progress(double done, double secondsLeft) = 0;
    // Asked every few milliseconds: true stops the export at once.
    virtual bool cancelRequested() = 0;
};

struct VideoExportResult {
    enum class Outcome { Written, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    QStringList failures; // why it failed, one complete sentence each
    QStringList notes;    // what the video left out or changed
    QString outputPath;   // the file written
    double seconds = 0;   // its length
};

class VideoExporter {
public:
    VideoExporter();
    // Waits for a photo decode that was still running when Cancel came.
    ~VideoExporter();
    VideoExporter(const VideoExporter&) = delete;
    VideoExporter& operator=(const VideoExporter&) = delete;

    // Writes the video to a file of its own in the target folder and puts
    // it in place of options.outputPath only when it is complete: a
    // cancelled or failed export leaves no file and an older file of that
    // name as it was.
    VideoExportResult run(const VideoShow& show, const VideoExportOptions& options, VideoExportListener& listener);

private:
    class Work;
    std::unique_ptr<Work> last_; // kept until its decode thread has ended
};
