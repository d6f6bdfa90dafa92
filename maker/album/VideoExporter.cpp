/*
 * Exports a slide show as a video file. VideoExporter::run builds a Work that first makes sure the
 * output file can be created, then checks every photo, the background and the music, plans a
 * VideoTimeline and encodes it step by step. Photos are painted ahead by VideoPhotoFrames on
 * helper threads, neighbouring photos are cross-faded into one reused frame, and the music is
 * written up to each frame's end. Problems gather as sentences in the result's failures or notes.
 * A failure or cancel discards the output file; only a finished encode is committed.
 */
#include "album/VideoExporter.h"

#include "album/VideoCrossFade.h"
#include "album/VideoEncoder.h"
#include "album/VideoFramePainter.h"
#include "album/VideoOutputFile.h"
#include "album/VideoPhotoFrames.h"
#include "album/VideoSoundTrack.h"
#include "album/VideoTimeline.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace {

// The shortest time a photo is shown. A project delay below it is raised to it, with a note.
constexpr int kMinDelayMs = 100;
// When the show is fitted to the music, each photo still gets at least this long.
constexpr int kFitMinPhotoMs = 1000;
// Photos decoded ahead of the encoder, on two threads: the encoder mostly
// waits for the decodes, and a 4K frame's memory stays small.
constexpr int kDecodeThreads = 2;
constexpr int kDecodedAhead = 2;
// A decode is worth about this many encoded frames, for the progress.
constexpr int64_t kDecodeWeight = 8;
// How long each wait for a photo's frame lasts before the cancel is asked about again.
constexpr auto kCancelPoll = std::chrono::milliseconds(20);

// Joins a message and a reason into one sentence, dropping the reason's trailing dots. "bad
// header. " gives "Text: bad header.", and an empty reason reads "unknown error".
QString sentence(const QString& text, const QString& reason)
{
    QString r = reason.trimmed();
    while (r.endsWith(QLatin1Char('.')))
        r.chop(1);
    return text + QStringLiteral(": ") + (r.isEmpty() ? QStringLiteral("unknown error") : r) + QLatin1Char('.');
}

// Adapts av_frame_free, which takes the pointer's address, to the plain deleter FramePtr needs.
void freeFrame(AVFrame* f)
{
    av_frame_free(&f);
}

using FramePtr = std::unique_ptr<AVFrame, void (*)(AVFrame*)>;

FramePtr makeFrame(QSize size)
{
    return FramePtr(VideoEncoder::newFrame(size), freeFrame);
}

} // namespace

// FullHd and any value outside the listed ones give 1920 by 1080.
QSize videoFrameSize(VideoFormat format)
{
    switch (format) {
    case VideoFormat::Hd:
        return {1280, 720};
    case VideoFormat::UltraHd:
        return {3840, 2160};
    case VideoFormat::Phone:
        return {1080, 1920};
    case VideoFormat::Square:
        return {1080, 1080};
    case VideoFormat::FullHd:
        break;
    }
    return {1920, 1080};
}

// One export: checks, the decode thread that paints the photos' frames
// ahead of the encoder, and the encoder loop.
class VideoExporter::Work {
public:
    Work(const VideoShow& show, const VideoExportOptions& options, VideoExportListener& listener)
        : show_(show), options_(options), listener_(listener), size_(videoFrameSize(options.format)),
          painter_(size_)
    {
    }

    // Frames taken for photos are owned here, so each one left in inUse_ is freed once the decodes
    // have stopped.
    ~Work()
    {
        frames_.reset(); // waits for a decode still running
        for (auto& used : inUse_)
            av_frame_free(&used.second);
    }

    VideoExportResult run();

private:
    bool cancelled();
    void report(int64_t doneUnits, int64_t allUnits);
    bool fail(const QString& text);
    bool checkInputs();
    bool planTimeline();
    bool encode();
    VideoExportResult finished(VideoExportResult::Outcome outcome);

    // The frame of photo i (i ascending); null when cancelled or failed.
    AVFrame* photoFrame(int i);
    bool writeSound(int64_t untilTicks);

    const VideoShow show_; // a copy: the project may change meanwhile
    const VideoExportOptions options_;
    VideoExportListener& listener_;
    const QSize size_;
    VideoFramePainter painter_;
    VideoExportResult result_;
    QElapsedTimer clock_;
    qint64 lastReport_ = -1000;

    QStringList photos_; // those that will be shown
    int delayMs_ = 0;
    bool withMusic_ = false;
    bool loopMusic_ = true;
    VideoSoundTrack sound_;
    std::unique_ptr<VideoTimeline> timeline_;
    std::unique_ptr<VideoOutputFile> output_;
    std::unique_ptr<VideoEncoder> encoder_;
    std::vector<float> left_, right_;
    bool cancelled_ = false;

    std::unique_ptr<VideoPhotoFrames> frames_;
    std::map<int, AVFrame*> inUse_;
};

// Sticky: once the listener asks for a cancel, the listener is not asked again. run reads
// cancelled_ to tell a cancel from a failure.
bool VideoExporter::Work::cancelled()
{
    if (!cancelled_ && listener_.cancelRequested())
        cancelled_ = true;
    return cancelled_;
}

// Throttled to one report per 100 ms unless the work is done; lastReport_ starts at -1000 so the
// first call reports. The time left scales the elapsed time by what remains: 10 s spent at 25 %
// gives 10 × 0.75 / 0.25 = 30 s. Before 2 % or half a second it is -1.
void VideoExporter::Work::report(int64_t doneUnits, int64_t allUnits)
{
    const qint64 now = clock_.elapsed();
    if (now - lastReport_ < 100 && doneUnits < allUnits)
        return;
    lastReport_ = now;
    const double done = allUnits > 0 ? std::clamp(double(doneUnits) / double(allUnits), 0.0, 1.0) : 0.0;
    const double left = done > 0.02 && now > 500 ? now / 1000.0 * (1.0 - done) / done : -1.0;
    listener_.progress(done, left);
}

// Returns false so that a check can end with return fail(...).
bool VideoExporter::Work::fail(const QString& text)
{
    result_.failures << text;
    return false;
}

// Stops the decodes and closes the encoder before the output is discarded. timeline_ is read only
// for a written video, which needed planTimeline to succeed.
VideoExportResult VideoExporter::Work::finished(VideoExportResult::Outcome outcome)
{
    if (frames_)
        frames_->stop();
    encoder_.reset();
    if (outcome != VideoExportResult::Outcome::Written && output_)
        output_->discard();
    result_.outcome = outcome;
    if (outcome == VideoExportResult::Outcome::Written) {
        result_.outputPath = options_.outputPath;
        result_.seconds = double(timeline_->total()) / VideoTimeline::kTicksPerSecond;
    }
    return result_;
}

// The order matters: the output file is created before any photo is looked at, all checks run
// before the timeline is planned, and the file is committed only after encode has finished.
VideoExportResult VideoExporter::Work::run()
{
    clock_.start();
    using Outcome = VideoExportResult::Outcome;
    if (show_.photos.isEmpty()) {
        fail(QStringLiteral("The project has no photos."));
        return finished(Outcome::Failed);
    }
    // The folder first: no one waits for the photos to learn it is read-only.
    const QString folder = QFileInfo(options_.outputPath).absolutePath();
    output_ = std::make_unique<VideoOutputFile>(options_.outputPath);
    if (options_.outputPath.isEmpty() || !output_->create()) {
        fail(output_->errorNumber() == ENOSPC
                 ? QStringLiteral("There is no room on the disk for the video in \"%1\".").arg(folder)
                 : sentence(QStringLiteral("The video cannot be written to \"%1\"").arg(folder), output_->error()));
        return finished(Outcome::Failed);
    }
    if (!checkInputs() || !planTimeline())
        return finished(Outcome::Failed);
    if (cancelled())
        return finished(Outcome::Cancelled);
    if (!encode())
        return finished(cancelled_ ? Outcome::Cancelled : Outcome::Failed);
    if (!output_->commit()) {
        fail(output_->errorNumber() == ENOSPC
                 ? QStringLiteral("There is no room on the disk for the video in \"%1\".").arg(folder)
                 : sentence(QStringLiteral("The video cannot be saved as \"%1\"").arg(options_.outputPath),
                            output_->error()));
        return finished(Outcome::Failed);
    }
    listener_.progress(1.0, 0.0);
    return finished(Outcome::Written);
}

// Everything that can be found wrong before the first frame, all at once,
// so one look at the list shows every photo to mend.
bool VideoExporter::Work::checkInputs()
{
    for (const QString& photo : show_.photos) {
        const QString why = VideoFramePainter::checkPicture(photo);
        if (why.isEmpty())
            photos_ << photo;
        else if (options_.skipUnreadable)
            result_.notes << sentence(QStringLiteral("The photo \"%1\" is left out").arg(photo), why);
        else
            fail(sentence(QStringLiteral("The photo \"%1\" cannot be shown").arg(photo), why));
    }
    QString why;
    if (!painter_.setBackground(show_.background, show_.tiled, &why)) {
        if (options_.skipUnreadable) {
            result_.notes << sentence(
                QStringLiteral("The background picture \"%1\" is left out, the background is black").arg(show_.background),
                why);
        } else {
            fail(sentence(QStringLiteral("The background picture \"%1\" cannot be shown").arg(show_.background), why));
        }
    }
    // FitShow without music falls back to the plain delay, with the note below.
    withMusic_ = options_.music != VideoMusic::None && !show_.music.isEmpty();
    if (options_.music == VideoMusic::FitShow && show_.music.isEmpty())
        result_.notes << QStringLiteral("The project has no music to fit the show to: each photo keeps its time.");
    if (withMusic_ && !sound_.open(show_.music, &why))
        fail(sentence(QStringLiteral("The music \"%1\" cannot be played").arg(show_.music), why));
    // Named only when nothing else explains the empty list, for example when every photo was left
    // out under skipUnreadable.
    if (photos_.isEmpty() && result_.failures.isEmpty())
        fail(QStringLiteral("No photo of the project can be shown."));
    return result_.failures.isEmpty();
}

bool VideoExporter::Work::planTimeline()
{
    delayMs_ = show_.delayMs;
    if (delayMs_ < kMinDelayMs) {
        delayMs_ = kMinDelayMs;
        result_.notes << QStringLiteral("Each photo is shown for 0.1 seconds: the project's %1 ms is too short for a video.")
                             .arg(show_.delayMs);
    }
    // Example when fitting: ten photos need at least 10 s. 25 s of music gives a 25 s show, and 6
    // s of music gives a 10 s show with the music looping.
    const int64_t count = photos_.size();
    int64_t total = count * VideoTimeline::ticksFromMs(delayMs_);
    loopMusic_ = true;
    if (withMusic_ && options_.music == VideoMusic::FitShow) {
        const int64_t samples = sound_.length();
        if (samples < 0)
            return fail(sentence(QStringLiteral("The music \"%1\" cannot be played").arg(show_.music),
                                 QStringLiteral("it cannot be read to its end")));
        const int64_t music = samples * VideoTimeline::kTicksPerSecond / VideoSoundTrack::kRate;
        const int64_t shortest = count * VideoTimeline::ticksFromMs(kFitMinPhotoMs);
        total = std::max(music, shortest);
        loopMusic_ = music < shortest;
        if (loopMusic_)
            result_.notes << QStringLiteral("The music is shorter than one second a photo: it starts again until the show ends.");
    }
    timeline_ = std::make_unique<VideoTimeline>(int(count), total, VideoTimeline::ticksFromMs(options_.crossFadeMs),
                                                VideoTimeline::ticksFromMs(options_.heldFrameMs));
    return true;
}

bool VideoExporter::Work::writeSound(int64_t untilTicks)
{
    if (!withMusic_)
        return true;
    // The tick bound, clamped to the show's end, becomes a sample position. Audio is written in
    // chunks of the encoder's audio frame size until the sound reaches that position or gives no
    // more samples.
    const int64_t until = std::min(untilTicks, timeline_->total()) * VideoSoundTrack::kRate / VideoTimeline::kTicksPerSecond;
    const int frame = encoder_->audioFrameSize();
    left_.resize(size_t(frame));
    right_.resize(size_t(frame));
    QString why;
    while (sound_.position() < until) {
        int got = 0;
        if (!sound_.read(left_.data(), right_.data(), frame, &got, &why))
            return fail(sentence(QStringLiteral("The music \"%1\" cannot be played").arg(show_.music), why));
        if (got == 0)
            break;
        // Returns false without a failure; the caller reads the encoder's error to word it.
        if (!encoder_->writeAudio(left_.data(), right_.data(), got))
            return false;
    }
    return true;
}

bool VideoExporter::Work::encode()
{
    const QString folder = QFileInfo(options_.outputPath).absolutePath();
    auto encoderFailed = [&] {
        if (encoder_->errorNumber() == ENOSPC)
            return fail(QStringLiteral("There is no room on the disk for the video in \"%1\".").arg(folder));
        return fail(sentence(QStringLiteral("The video cannot be written to \"%1\"").arg(folder), encoder_->error()));
    };
    encoder_ = std::make_unique<VideoEncoder>();
    VideoEncoder::Settings settings;
    settings.size = size_;
    settings.ticksPerSecond = VideoTimeline::kTicksPerSecond;
    settings.audio = withMusic_;
    settings.title = show_.title;
    if (!encoder_->open(output_->writePath(), settings))
        return encoderFailed();
    if (withMusic_) {
        QString why;
        // The sound starts with the show's length in samples and the loop choice made in
        // planTimeline.
        if (!sound_.start(timeline_->total() * VideoSoundTrack::kRate / VideoTimeline::kTicksPerSecond, loopMusic_, &why))
            return fail(sentence(QStringLiteral("The music \"%1\" cannot be played").arg(show_.music), why));
    }

    // Decoding begins only now, after the encoder opened, so a file that cannot be written costs
    // no decode.
    frames_ = std::make_unique<VideoPhotoFrames>(painter_, photos_, kDecodeThreads, kDecodedAhead);
    // One frame is reused for every cross-fade; a null frame is read as out of memory.
    FramePtr mix = makeFrame(size_);
    if (!mix)
        return fail(QStringLiteral("There is not enough memory for the video."));

    const auto& steps = timeline_->steps();
    // Progress units are one per step plus kDecodeWeight per photo: 3 photos in 30 steps make 30 +
    // 24 = 54 units.
    const int64_t allUnits = int64_t(steps.size()) + kDecodeWeight * photos_.size();
    int64_t doneUnits = 0;
    for (const VideoFrameStep& step : steps) {
        if (cancelled())
            return false;
        AVFrame* from = photoFrame(step.photo);
        AVFrame* to = step.next >= 0 ? photoFrame(step.next) : nullptr;
        if (!from || (step.next >= 0 && !to))
            return false;
        // Photos behind the show are done with.
        for (auto it = inUse_.begin(); it != inUse_.end() && it->first < step.photo;) {
            av_frame_free(&it->second);
            it = inUse_.erase(it);
        }
        AVFrame* picture = from;
        if (to) {
            // If the previous step left mix's buffer shared, libavutil gives mix fresh data first,
            // so a frame already handed over is not overwritten.
            if (av_frame_make_writable(mix.get()) < 0)
                return fail(QStringLiteral("There is not enough memory for the video."));
            VideoCrossFade::mix(from, to, step.nextShare, mix.get());
            picture = mix.get();
        }
        if (!encoder_->writeVideo(picture, step.start, step.duration, step.key))
            return encoderFailed();
        if (!writeSound(step.start + step.duration))
            return encoder_->error().isEmpty() ? false : encoderFailed();
        // Counts the steps done plus the decode weight of every photo up to the highest taken;
        // inUse_ cannot be empty, since from was just put in. The tenth step with photo 1 highest
        // gives 10 + 8 × 2 = 26.
        doneUnits = int64_t(&step - steps.data()) + 1 + kDecodeWeight * int64_t(inUse_.rbegin()->first + 1);
        report(doneUnits, allUnits);
    }
    // Writes the music left after the last frame, up to the show's end.
    if (!writeSound(timeline_->total()))
        return encoder_->error().isEmpty() ? false : encoderFailed();
    // A cancel that came during the last steps still keeps the file from being finished.
    if (cancelled())
        return false;
    if (!encoder_->finish())
        return encoderFailed();
    return true;
}

// A frame already taken comes from inUse_, so both steps of a cross-fade share it. Otherwise it
// waits in kCancelPoll slices, asking about a cancel between them.
AVFrame* VideoExporter::Work::photoFrame(int i)
{
    auto it = inUse_.find(i);
    if (it != inUse_.end())
        return it->second;
    for (;;) {
        AVFrame* frame = nullptr;
        QString why;
        switch (frames_->take(i, &frame, &why, kCancelPoll)) {
        case VideoPhotoFrames::State::Ready:
            inUse_[i] = frame;
            return frame;
        case VideoPhotoFrames::State::Failed:
            fail(sentence(QStringLiteral("The photo \"%1\" cannot be shown").arg(photos_[i]), why));
            return nullptr;
        case VideoPhotoFrames::State::Waiting:
            if (cancelled())
                return nullptr;
            break;
        }
    }
}

VideoExporter::VideoExporter() = default;

VideoExporter::~VideoExporter() = default;

// The Work stays alive after run returns, until the next export or the exporter's destruction.
VideoExportResult VideoExporter::run(const VideoShow& show, const VideoExportOptions& options,
                                     VideoExportListener& listener)
{
    last_.reset(); // an earlier export's decode thread ends first
    last_ = std::make_unique<Work>(show, options, listener);
    return last_->run();
}
