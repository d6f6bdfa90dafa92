#include "video/VideoExporter.h"

#include "video/VideoCrossFade.h"
#include "video/VideoEncoder.h"
#include "video/VideoFramePainter.h"
#include "video/VideoOutputFile.h"
#include "video/VideoPhotoFrames.h"
#include "video/VideoShowCheck.h"
#include "video/VideoSoundEncoder.h"
#include "video/VideoSoundTrack.h"
#include "video/VideoTimeline.h"
#include "video/VideoYuvConverter.h"

#include "project/ProjectSnapshot.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace {

// Cross-fades and moving photos, when no constant rate is asked for.
constexpr int kMovingFrameRate = 30;
// Photos decoded ahead of the encoder, on two threads: the encoder mostly
// waits for the decodes, and a 4K frame's memory stays small.
constexpr int kDecodeThreads = 2;
constexpr int kDecodedAhead = 2;
// A decode is worth about this many encoded frames, for the progress.
constexpr int64_t kDecodeWeight = 8;
// How often the caller's thread asks for Cancel while the work runs.
constexpr auto kAskEvery = std::chrono::milliseconds(5);
constexpr auto kFrameWait = std::chrono::milliseconds(20);

void freeFrame(AVFrame* f)
{
    av_frame_free(&f);
}

} // namespace

VideoShow videoShowOf(const ProjectSnapshot& snapshot)
{
    VideoShow show;
    show.photos = snapshot.photos;
    show.background = snapshot.background;
    show.tiled = snapshot.backgroundTiled;
    show.music = snapshot.music;
    show.delayMs = snapshot.delay;
    show.title = QFileInfo(snapshot.projectFile).completeBaseName();
    show.projectFile = snapshot.projectFile;
    return show;
}

QSize videoFrameSize(VideoFormat format)
{
    switch (format) {
    case VideoFormat::Hd: return {1280, 720};
    case VideoFormat::UltraHd: return {3840, 2160};
    case VideoFormat::Phone: return {1080, 1920};
    case VideoFormat::Square: return {1080, 1080};
    case VideoFormat::FullHd: break;
    }
    return {1920, 1080};
}

// One export. The checks and the encoding run on threads of their own; the
// caller's thread only asks for Cancel and passes the progress on, so a
// Cancel is answered at once even while a 4K frame is being encoded (the
// abandoned work then ends by itself, out of sight: its file has no name).
class VideoExporter::Work {
public:
    Work(const VideoShow& show, const VideoExportOptions& options, VideoExportListener& listener)
        : show_(show), options_(options), listener_(listener), size_(videoFrameSize(options.format)),
          rate_(options.frameRate > 0 ? options.frameRate : kMovingFrameRate),
          moving_(options.motion != VideoMotion::None), painter_(size_),
          folder_(QFileInfo(options.outputPath).absolutePath()), check_(show_, options_)
    { }

    ~Work()
    {
        stop_ = true;
        if (frames_)
            frames_->stop();
        for (std::thread* t : {&preparing_, &encoding_})
            if (t->joinable())
                t->join();
        frames_.reset();
    }

    VideoExportResult run();

private:
    using Outcome = VideoExportResult::Outcome;

    // Runs work on thread, asking for Cancel and passing the progress on
    // meanwhile. False when cancelled: the work is told to stop and is
    // left to end by itself.
    bool whileAsking(std::thread& thread, const std::function<void()>& work);
    VideoExportResult finished(Outcome outcome);
    VideoExportResult cancelled();
    bool fail(const QString& text);

    // On the preparing thread, once the show is checked.
    bool planTimeline();
    // On the encoding thread.
    bool encode();
    bool encoderFailed();
    VideoPhoto* photo(int i); // i ascending; null when stopped or failed
    // The picture of a photo at t of its time: its still frame, or its
    // moving frame drawn into the canvas of its turn.
    AVFrame* pictureOf(int i, float t);
    bool writeSound(int64_t untilFrame);
    // On the sound's thread, beside the encoding one.
    bool encodeSound(int64_t samples, QString* why);

    const VideoShow show_; // a copy: the project may change meanwhile
    const VideoExportOptions options_;
    VideoExportListener& listener_;
    const QSize size_;
    const int rate_;
    const bool moving_;
    VideoFramePainter painter_;
    const QString folder_;
    VideoExportResult result_; // written by one thread at a time
    QElapsedTimer clock_;

    VideoShowCheck check_;
    VideoSoundTrack sound_;
    std::unique_ptr<VideoTimeline> timeline_;
    std::unique_ptr<VideoOutputFile> output_;
    std::unique_ptr<VideoEncoder> encoder_;
    std::unique_ptr<VideoPhotoFrames> frames_;
    std::map<int, std::unique_ptr<VideoPhoto>> inUse_;
    // Moving photos are drawn into two canvases, photo i into canvas i % 2,
    // so a cross-fade has both at hand.
    struct Canvas {
        int photo = -1;
        QImage rgb;
        AVFrame* yuv = nullptr;
        ~Canvas() { av_frame_free(&yuv); }
    };
    Canvas canvases_[2];
    VideoYuvConverter yuv_;
    bool inputsOk_ = false;
    bool encoded_ = false;

    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::atomic<int64_t> doneUnits_{0};
    std::atomic<int64_t> allUnits_{1};
    std::thread preparing_;
    std::thread encoding_;
};

bool VideoExporter::Work::fail(const QString& text)
{
    result_.failures << text;
    return false;
}

bool VideoExporter::Work::whileAsking(std::thread& thread, const std::function<void()>& work)
{
    done_ = false;
    thread = std::thread([this, work] {
        work();
        done_ = true;
    });
    qint64 lastReport = -1000;
    while (!done_) {
        if (listener_.cancelRequested()) {
            stop_ = true;
            if (frames_)
                frames_->stop();
            return false;
        }
        const qint64 now = clock_.elapsed();
        if (now - lastReport >= 100) {
            lastReport = now;
            const double done = std::clamp(double(doneUnits_) / double(std::max<int64_t>(allUnits_, 1)), 0.0, 1.0);
            listener_.progress(done, done > 0.02 && now > 500 ? now / 1000.0 * (1.0 - done) / done : -1.0);
        }
        std::this_thread::sleep_for(kAskEvery);
    }
    thread.join();
    return true;
}

VideoExportResult VideoExporter::Work::cancelled()
{
    // The work may still be writing into result_: answer with a result of
    // our own, and take the file's name away now (its data goes when the
    // work has ended).
    output_->hide();
    VideoExportResult r;
    r.outcome = Outcome::Cancelled;
    return r;
}

VideoExportResult VideoExporter::Work::finished(Outcome outcome)
{
    encoder_.reset();
    if (outcome != Outcome::Written && output_)
        output_->discard();
    result_.failures = check_.failures() + result_.failures;
    result_.notes = check_.notes() + result_.notes;
    result_.outcome = outcome;
    if (outcome == Outcome::Written) {
        result_.outputPath = options_.outputPath;
        result_.seconds = double(timeline_->total()) / rate_;
    }
    return result_;
}

VideoExportResult VideoExporter::Work::run()
{
    clock_.start();
    if (!check_.beforeWriting())
        return finished(Outcome::Failed);
    // The folder first: no one waits for the photos to learn it is read-only.
    output_ = std::make_unique<VideoOutputFile>(options_.outputPath);
    if (options_.outputPath.isEmpty() || !output_->create()) {
        fail(VideoShowCheck::writeFailure(folder_, output_->errorNumber(), output_->error()));
        return finished(Outcome::Failed);
    }
    if (!whileAsking(preparing_, [this] { inputsOk_ = check_.inputs(painter_, sound_, stop_) && planTimeline(); }))
        return cancelled();
    if (!inputsOk_)
        return finished(Outcome::Failed);

    frames_ = std::make_unique<VideoPhotoFrames>(painter_, check_.photos(), moving_, kDecodeThreads, kDecodedAhead);
    if (!whileAsking(encoding_, [this] { encoded_ = encode(); }))
        return cancelled();
    if (!encoded_)
        return finished(Outcome::Failed);
    if (!output_->commit()) {
        fail(output_->errorNumber() == ENOSPC
                 ? VideoShowCheck::writeFailure(folder_, ENOSPC, QString())
                 : VideoShowCheck::sentence(
                     QStringLiteral("The video cannot be saved as \"%1\"").arg(options_.outputPath), output_->error()));
        return finished(Outcome::Failed);
    }
    listener_.progress(1.0, 0.0);
    return finished(Outcome::Written);
}

bool VideoExporter::Work::planTimeline()
{
    if (!check_.length(sound_, rate_))
        return false;
    // Moving photos take every frame; a photo standing still is encoded
    // again now and then, for a player that joins or seeks (at a constant
    // frame rate the frames between are repeats the encoder never sees).
    timeline_ = std::make_unique<VideoTimeline>(int(check_.photos().size()), check_.frames(),
                                                VideoTimeline::framesFromMs(options_.crossFadeMs, rate_),
                                                moving_ ? 1 : VideoTimeline::framesFromMs(options_.heldFrameMs, rate_));
    return true;
}

bool VideoExporter::Work::encoderFailed()
{
    return fail(VideoShowCheck::writeFailure(folder_, encoder_->errorNumber(), encoder_->error()));
}

bool VideoExporter::Work::writeSound(int64_t untilFrame)
{
    const int64_t until = std::min(untilFrame, timeline_->total()) * VideoSoundTrack::kRate / rate_;
    return encoder_->writeAudio(until) || encoderFailed();
}

bool VideoExporter::Work::encodeSound(int64_t samples, QString* why)
{
    VideoSoundEncoder& encoder = *encoder_->sound();
    const int frame = encoder.frameSize();
    std::vector<float> left(static_cast<size_t>(frame)), right(left.size());
    const auto musicFailed = [&](const QString& error) {
        *why = VideoShowCheck::sentence(QStringLiteral("The music \"%1\" cannot be played").arg(show_.music), error);
        return encoder.end(false);
    };
    const auto writeFailed = [&] {
        *why = VideoShowCheck::sentence(QStringLiteral("The video cannot be written to \"%1\"").arg(folder_),
                                        encoder.error());
    };
    QString error;
    if (!sound_.start(samples, check_.musicLoops(), &error))
        return musicFailed(error);
    while (sound_.position() < samples) {
        int got = 0;
        if (!sound_.read(left.data(), right.data(), frame, &got, &error))
            return musicFailed(error);
        if (got == 0)
            break;
        if (!encoder.encode(left.data(), right.data(), got)) {
            writeFailed();
            return encoder.end(false);
        }
    }
    if (encoder.end(true))
        return true;
    writeFailed();
    return false;
}

bool VideoExporter::Work::encode()
{
    const auto& steps = timeline_->steps();
    const int64_t soundSamples = timeline_->total() * VideoSoundTrack::kRate / rate_;
    encoder_ = std::make_unique<VideoEncoder>();
    VideoEncoder::Settings settings;
    settings.size = size_;
    settings.frameRate = rate_;
    settings.constantRate = options_.frameRate > 0;
    settings.audio = check_.withMusic();
    settings.title = show_.title;
    settings.videoFrames = int64_t(steps.size());
    settings.audioFrames = check_.withMusic() ? soundSamples / 1024 + 4 : 0;
    if (!encoder_->open(output_->writePath(), settings))
        return encoderFailed();
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> mix(VideoEncoder::newFrame(size_), freeFrame);
    if (!mix)
        return fail(QStringLiteral("There is not enough memory for the video."));

    // The music is decoded and encoded meanwhile, on a thread of its own;
    // it ends with this function, stopped if need be.
    std::atomic<bool> soundFailed{false};
    QString soundWhy;
    std::thread sound;
    if (check_.withMusic())
        sound = std::thread([&] { soundFailed = !encodeSound(soundSamples, &soundWhy); });
    struct EndSound {
        std::thread& thread;
        VideoSoundEncoder* encoder;
        ~EndSound()
        {
            if (thread.joinable()) {
                encoder->stop();
                thread.join();
            }
        }
    } endSound{sound, encoder_->sound()};
    auto soundFailure = [&] {
        encoder_->sound()->stop();
        sound.join();
        return fail(soundWhy);
    };

    allUnits_ = int64_t(steps.size()) + kDecodeWeight * check_.photos().size();
    for (size_t n = 0; n < steps.size(); ++n) {
        const VideoFrameStep& step = steps[n];
        if (stop_)
            return false;
        if (soundFailed)
            return soundFailure();
        if (!photo(step.photo) || (step.next >= 0 && !photo(step.next)))
            return false;
        // Photos behind the show are done with.
        while (!inUse_.empty() && inUse_.begin()->first < step.photo)
            inUse_.erase(inUse_.begin());
        AVFrame* picture = pictureOf(step.photo, step.photoAt);
        if (step.next >= 0) {
            AVFrame* to = pictureOf(step.next, step.nextAt);
            if (!picture || !to || av_frame_make_writable(mix.get()) < 0)
                return fail(QStringLiteral("There is not enough memory for the video."));
            VideoCrossFade::mix(picture, to, step.nextShare, mix.get());
            picture = mix.get();
        }
        if (!picture)
            return fail(QStringLiteral("There is not enough memory for the video."));
        if (!encoder_->writeVideo(picture, step.start, step.duration, step.key))
            return encoderFailed();
        if (!writeSound(step.start + step.duration))
            return false;
        doneUnits_ = int64_t(n) + 1 + kDecodeWeight * int64_t(inUse_.rbegin()->first + 1);
    }
    if (stop_)
        return false;
    if (!encoder_->finish()) {
        if (soundFailed)
            return soundFailure();
        return encoderFailed();
    }
    if (sound.joinable())
        sound.join();
    if (soundFailed)
        return fail(soundWhy);
    return true;
}

VideoPhoto* VideoExporter::Work::photo(int i)
{
    auto it = inUse_.find(i);
    if (it != inUse_.end())
        return it->second.get();
    for (;;) {
        if (stop_)
            return nullptr;
        std::unique_ptr<VideoPhoto> taken;
        QString why;
        switch (frames_->take(i, &taken, &why, kFrameWait)) {
        case VideoPhotoFrames::State::Ready: return (inUse_[i] = std::move(taken)).get();
        case VideoPhotoFrames::State::Failed:
            fail(VideoShowCheck::sentence(QStringLiteral("The photo \"%1\" cannot be shown").arg(check_.photos()[i]),
                                          why));
            return nullptr;
        case VideoPhotoFrames::State::Waiting: break;
        }
    }
}

AVFrame* VideoExporter::Work::pictureOf(int i, float t)
{
    VideoPhoto* p = inUse_.at(i).get();
    if (p->still)
        return p->still;
    Canvas& canvas = canvases_[i % 2];
    if (canvas.rgb.isNull() || canvas.photo != i) {
        // A fresh background for the next photo of this turn.
        canvas.rgb = painter_.background().copy();
        canvas.photo = i;
    }
    if (!canvas.yuv && !(canvas.yuv = VideoEncoder::newFrame(size_)))
        return nullptr;
    if (av_frame_make_writable(canvas.yuv) < 0)
        return nullptr;
    painter_.paintMoving(*p->moving, t, canvas.rgb);
    return yuv_.convert(canvas.rgb, canvas.yuv) ? canvas.yuv : nullptr;
}

VideoExporter::VideoExporter() = default;

VideoExporter::~VideoExporter() = default;

VideoExportResult VideoExporter::run(const VideoShow& show, const VideoExportOptions& options,
                                     VideoExportListener& listener)
{
    last_.reset(); // an earlier export's abandoned work ends first
    last_ = std::make_unique<Work>(show, options, listener);
    return last_->run();
}
