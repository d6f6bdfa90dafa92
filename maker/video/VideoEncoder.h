#pragma once
// An MP4 file with H.264 (x264, High profile, yuv420p, BT.709) and, when
// asked for, a sound track (VideoSoundEncoder), its index at the front so
// playback starts before the file has fully arrived. The room for the
// index is kept free from the start, so the file is never rewritten to
// move it there.

#include "video/VideoFrameRepeater.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

class VideoSoundEncoder;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct x264_nal_t;
struct x264_param_t;
struct x264_picture_t;
struct x264_t;

class VideoEncoder {
public:
    struct Settings {
        QSize size;
        // Frames a second: the grid every frame's time lies on, and the
        // time base the frames are given in.
        int frameRate = 30;
        // Every frame in the file: a picture shown for several frames is
        // followed by repeats of it. Else it is one frame that lasts.
        bool constantRate = false;
        bool audio = false;
        QString title;
        // Pictures and audio frames the file will hold, for the room its
        // index needs at the front.
        int64_t videoFrames = 0;
        int64_t audioFrames = 0;
    };

    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Opens the encoders and starts the file at path. False with error().
    bool open(const QString& path, const Settings& settings);
    // A blank picture of a video's size and pixel format, for the caller to
    // fill and free (av_frame_free).
    static AVFrame* newFrame(QSize size);
    // Encodes a picture shown from start for duration (frames); key makes
    // it a point a player can start from, and the first picture of a photo,
    // which the encoder takes its time over. The frame may be changed or
    // freed as soon as this returns.
    bool writeVideo(const AVFrame* frame, int64_t start, int64_t duration, bool key);
    // The sound's encoder, which a thread of its own feeds beside the
    // pictures; null without sound.
    VideoSoundEncoder* sound() { return sound_.get(); }
    // On the pictures' thread: writes the encoded sound up to sample until
    // (48 kHz), waiting for it when the sound is behind.
    bool writeAudio(int64_t until);
    // Empties the pictures' encoder, writes the rest of the sound and
    // completes the file.
    bool finish();

    // Why, in words: the system's reason for a failed write, else what failed.
    QString error() const { return error_; }
    // The system's error number behind error(), 0 when there is none.
    int errorNumber() const { return errno_; }

    // H.264 level and bit rate ceiling for a picture size at a frame rate.
    static int levelFor(QSize size, int frameRate);
    static int64_t maxBitRateFor(QSize size);

private:
    bool fail(const char* what, int averror);
    bool openVideo(const Settings& s);
    // The packets x264 hands out for one call, written.
    bool writeEncoded(x264_nal_t* nals, int count, const x264_picture_t& out);
    // Writes a packet given in the time base of its stream's encoder.
    bool write(AVStream* stream, int64_t ticksPerSecond, AVPacket* packet);
    // The encoder's picture and the repeats that follow it.
    bool writeHeld(AVPacket* packet, int64_t duration);

    AVFormatContext* format_ = nullptr;
    x264_t* video_ = nullptr;
    std::unique_ptr<x264_param_t> fast_;  // what most pictures are encoded with
    std::unique_ptr<x264_param_t> still_; // a photo's first picture: more search
    bool lastWasStill_ = false;
    int frameRate_ = 30;
    QByteArray headerSei_; // the encoder's note of its settings, put in the first picture
    AVStream* videoStream_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::unique_ptr<VideoSoundEncoder> sound_;
    // How long each picture given stays on screen, by its start; the file
    // keeps the last one's time only when its packet says so.
    std::map<int64_t, int64_t> durations_;
    bool constantRate_ = false;
    bool repeats_ = false; // written as repeats, not encoded again
    VideoFrameRepeater repeater_;
    QString error_;
    int errno_ = 0;
};
