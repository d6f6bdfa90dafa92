/*
 * Encodes the sound on one thread and hands packets to the thread that writes the file. encode()
 * copies one frame of samples into the encoder, and drain() moves each finished packet into queue_
 * under lock_, waiting while kAhead packets are queued. takeBefore() pops the packets that start
 * before the pictures' position. encodedTo_ lets it stop waiting once the encoder has gone past
 * that point. end() and stop() wake both sides, and open() must succeed before encode().
 */
#include "video/VideoSoundEncoder.h"

#include "video/FfmpegError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <chrono>
#include <cstring>

namespace {

// How far the sound may run ahead of the pictures, in packets of 1024
// samples: a few seconds, a few dozen kilobytes.
constexpr size_t kAhead = 256;
// Every wait wakes at least this often to check its conditions again.
constexpr auto kWait = std::chrono::milliseconds(20);

} // namespace

VideoSoundEncoder::~VideoSoundEncoder()
{
    avcodec_free_context(&codec_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    // Packets the writer never took are freed here.
    for (AVPacket* p : queue_)
        av_packet_free(&p);
}

bool VideoSoundEncoder::open(AVFormatContext* format, const char** what, int* averror)
{
    const auto fail = [&](const char* text, int code) {
        *what = text;
        *averror = code;
        return false;
    };
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac)
        return fail("The AAC encoder is missing", 0);
    codec_ = avcodec_alloc_context3(aac);
    stream_ = avformat_new_stream(format, nullptr);
    frame_ = av_frame_alloc();
    // The three are checked together; whatever was allocated is freed by the destructor. The
    // stream belongs to format.
    if (!codec_ || !stream_ || !frame_)
        return fail("Out of memory", AVERROR(ENOMEM));
    codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec_->sample_rate = kRate;
    codec_->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    codec_->bit_rate = 192000;
    codec_->time_base = AVRational{1, kRate};
    // Containers that want the codec header in the stream parameters get it there instead of in
    // each packet.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The fast coder: at this bit rate it sounds as good as the default
    // one for half the time, which a long show otherwise spends on its
    // music.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "aac_coder", "fast", 0);
    int ret = avcodec_open2(codec_, aac, &options);
    av_dict_free(&options);
    if (ret < 0)
        return fail("The AAC encoder cannot start", ret);
    packet_ = av_packet_alloc();
    if (!packet_)
        return fail("Out of memory", AVERROR(ENOMEM));
    ret = avcodec_parameters_from_context(stream_->codecpar, codec_);
    if (ret < 0)
        return fail("The AAC encoder cannot start", ret);
    stream_->time_base = codec_->time_base;
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->sample_rate = kRate;
    av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
    // The buffer holds one full encoder frame. encode() may set fewer samples, but only for the
    // last frame.
    frame_->nb_samples = codec_->frame_size;
    ret = av_frame_get_buffer(frame_, 0);
    if (ret < 0)
        return fail("Out of memory", ret);
    return true;
}

int VideoSoundEncoder::frameSize() const
{
    return codec_ ? codec_->frame_size : 0;
}

bool VideoSoundEncoder::failed(const QString& what, int averror)
{
    // Only a negative code adds FFmpeg's text; with 0 the message is what alone.
    error_ = averror < 0 ? what + QStringLiteral(": ") + ffmpegErrorText(averror) : what;
    return false;
}

bool VideoSoundEncoder::drain()
{
    for (;;) {
        const int ret = avcodec_receive_packet(codec_, packet_);
        // EAGAIN means the encoder needs more input, and EOF means it has been emptied; both end
        // the drain successfully.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return true;
        if (ret < 0)
            return failed(QStringLiteral("The sound cannot be encoded"), ret);
        AVPacket* queued = av_packet_alloc();
        if (!queued)
            return failed(QStringLiteral("Out of memory"), 0);
        // Moving the reference leaves packet_ empty for the next receive.
        av_packet_move_ref(queued, packet_);
        std::unique_lock<std::mutex> lk(lock_);
        // Holds the sound back while kAhead packets wait; a stop ends the wait, and the packet is
        // dropped.
        while (queue_.size() >= kAhead && !stopped_)
            changed_.wait_for(lk, kWait);
        if (stopped_) {
            av_packet_free(&queued);
            return false;
        }
        // Counted in samples, since time_base is 1/kRate. A packet at pts 2048 lasting 1024 gives
        // 3072.
        encodedTo_ = queued->pts + queued->duration;
        queue_.push_back(queued);
        changed_.notify_all();
    }
}

bool VideoSoundEncoder::encode(const float* left, const float* right, int samples)
{
    // The encoder may still hold the previous buffer, so a fresh one may be needed before writing
    // into it.
    if (av_frame_make_writable(frame_) < 0)
        return failed(QStringLiteral("Out of memory"), 0);
    frame_->nb_samples = samples;
    std::memcpy(frame_->data[0], left, sizeof(float) * size_t(samples));
    std::memcpy(frame_->data[1], right, sizeof(float) * size_t(samples));
    // pts counts samples; after two full frames of 1024 it is 2048.
    frame_->pts = pts_;
    pts_ += samples;
    const int ret = avcodec_send_frame(codec_, frame_);
    if (ret < 0)
        return failed(QStringLiteral("The sound cannot be encoded"), ret);
    return drain();
}

bool VideoSoundEncoder::end(bool all)
{
    bool ok = true;
    // With all false (e.g. after a failure), the encoder is not emptied, but ended_ is still set
    // so takeBefore() stops waiting.
    if (all && codec_) {
        const int ret = avcodec_send_frame(codec_, nullptr);
        // EOF here means the encoder was already emptied, which is not a failure.
        if (ret < 0 && ret != AVERROR_EOF)
            ok = failed(QStringLiteral("The sound cannot be encoded"), ret);
        ok = ok && drain();
    }
    std::lock_guard<std::mutex> lk(lock_);
    ended_ = true;
    changed_.notify_all();
    return ok;
}

void VideoSoundEncoder::stop()
{
    // Set before taking the lock, and the notify happens under it, so a waiter in drain() or
    // takeBefore() sees the flag when it wakes.
    stopped_ = true;
    std::lock_guard<std::mutex> lk(lock_);
    changed_.notify_all();
}

AVPacket* VideoSoundEncoder::takeBefore(int64_t until)
{
    std::unique_lock<std::mutex> lk(lock_);
    // Waits only for the sound the pictures need now.
    while (queue_.empty() && !ended_ && !stopped_ && encodedTo_ < until)
        changed_.wait_for(lk, kWait);
    // A packet that starts at or after until stays queued until the pictures reach it.
    if (queue_.empty() || queue_.front()->pts >= until)
        return nullptr;
    AVPacket* next = queue_.front();
    queue_.pop_front();
    // Wakes drain() if it waits for room.
    changed_.notify_all();
    return next;
}
