#pragma once
// The photos' frames, painted ahead of the encoder on threads of their
// own: each photo decoded once, at the size it is shown, and turned into
// the video's pixel format. Handed out in show order.

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

struct AVFrame;
class VideoFramePainter;

class VideoPhotoFrames {
public:
    // painter must outlive this object; ahead: frames decoded beyond the
    // one the encoder waits for.
    VideoPhotoFrames(const VideoFramePainter& painter, const QStringList& photos, int threads, int ahead);
    // Stops and waits for a decode still running.
    ~VideoPhotoFrames();
    VideoPhotoFrames(const VideoPhotoFrames&) = delete;
    VideoPhotoFrames& operator=(const VideoPhotoFrames&) = delete;

    enum class State { Ready, Failed, Waiting };
    // Photo i's frame, once it is there (within wait): the caller owns it
    // (av_frame_free). Failed: the reason is in error. Photos are taken in
    // ascending order.
    State take(int i, AVFrame** frame, QString* error, std::chrono::milliseconds wait);
    // No further decode starts; one running ends by itself.
    void stop();

private:
    struct Decoded {
        AVFrame* frame = nullptr;
        QString error;
    };
    void work();

    const VideoFramePainter& painter_;
    const QStringList photos_;
    const int ahead_;
    int end_; // no photo from here on is decoded
    std::mutex lock_;
    std::condition_variable changed_;
    int next_ = 0;   // the next photo to decode
    int wanted_ = 0; // the photo the encoder waits for
    bool stop_ = false;
    std::map<int, Decoded> done_;
    std::vector<std::thread> threads_;
};
