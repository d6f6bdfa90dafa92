#pragma once
// The video's sound track as AAC stereo at 48 kHz (FFmpeg's own encoder),
// encoded on a thread of its own beside the pictures. The encoded packets
// wait in a queue for the thread that writes the file, which takes them
// as far as its pictures have come; the sound's thread waits while it is
// far ahead.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

class VideoSoundEncoder {
public:
    static constexpr int kRate = 48000;

    VideoSoundEncoder() = default;
    ~VideoSoundEncoder();
    VideoSoundEncoder(const VideoSoundEncoder&) = delete;
    VideoSoundEncoder& operator=(const VideoSoundEncoder&) = delete;

    // Starts the encoder and adds its stream to format. On failure false,
    // with what failed and FFmpeg's error code (0 when there is none).
    bool open(AVFormatContext* format, const char** what, int* averror);
    AVStream* stream() const { return stream_; }
    int frameSize() const;

    // On the sound's thread: one audio frame, frameSize() samples per
    // channel, fewer only for the last. Waits while the sound is far ahead
    // of the pictures; false when it failed (error()) or was stopped.
    bool encode(const float* left, const float* right, int samples);
    // On the sound's thread, at its end: empties the encoder (all true),
    // and in any case lets the pictures' thread go on without it.
    bool end(bool all);
    // Ends a wait in encode(): the sound is no longer wanted.
    void stop();
    QString error() const { return error_; } // once the sound's thread has ended

    // On the pictures' thread: the next packet that starts before sample
    // until, for the caller to write and free; waits for it while the
    // sound is behind. Null when there is none (yet) before until, or the
    // sound has ended or was stopped.
    AVPacket* takeBefore(int64_t until);

private:
    bool failed(const QString& what, int averror);
    bool drain(); // into the queue

    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int64_t pts_ = 0;
    QString error_;
    // The encoded sound on its way to the file.
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<AVPacket*> queue_;
    int64_t encodedTo_ = 0; // samples
    bool ended_ = false;
    std::atomic<bool> stopped_{false};
};
