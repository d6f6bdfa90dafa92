#pragma once
// The photos' frames, painted ahead of the encoder on threads of their
// own: each photo decoded once, at the size it is shown, and turned into
// the video's pixel format, or, when the photos move, decoded at the size
// their frames are drawn from. Handed out in show order.

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

#include "album/LookAheadPool.h"

struct AVFrame;
struct MovingPhoto;
class VideoFramePainter;

// One photo ready for the encoder.
struct VideoPhoto {
    VideoPhoto();
    ~VideoPhoto();
    VideoPhoto(const VideoPhoto&) = delete;
    VideoPhoto& operator=(const VideoPhoto&) = delete;

    AVFrame* still = nullptr;            // the whole frame of a photo that stands still
    std::unique_ptr<MovingPhoto> moving; // or what the frames of a moving one are drawn from
};

class VideoPhotoFrames {
public:
    // painter must outlive this object; moving: the photos zoom, in and
    // out by turns; ahead: photos decoded beyond the one the encoder waits
    // for.
    VideoPhotoFrames(const VideoFramePainter& painter, const QStringList& photos, bool moving, int threads, int ahead);
    // Stops and waits for a decode still running.
    ~VideoPhotoFrames();
    VideoPhotoFrames(const VideoPhotoFrames&) = delete;
    VideoPhotoFrames& operator=(const VideoPhotoFrames&) = delete;

    enum class State { Ready, Failed, Waiting };
    // Photo i, once it is there (within wait). Failed: the reason is in
    // error. Photos are taken in ascending order.
    State take(int i, std::unique_ptr<VideoPhoto>* photo, QString* error, std::chrono::milliseconds wait);
    // No further decode starts; one running ends by itself.
    void stop();

private:
    struct Decoded {
        std::unique_ptr<VideoPhoto> photo;
        QString error;
    };
    Decoded decode(int i) const;

    const VideoFramePainter& painter_;
    const QStringList photos_;
    const bool moving_;
    LookAheadPool<Decoded> pool_; // last: stopped first
};
