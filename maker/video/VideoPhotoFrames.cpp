#include "video/VideoPhotoFrames.h"

#include "video/VideoFramePainter.h"
#include "video/VideoYuvConverter.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QImage>

#include <algorithm>

VideoPhoto::VideoPhoto() = default;

VideoPhoto::~VideoPhoto()
{
    av_frame_free(&still);
}

VideoPhotoFrames::VideoPhotoFrames(const VideoFramePainter& painter, const QStringList& photos, bool moving,
                                   int threads, int ahead)
    : painter_(painter), photos_(photos), moving_(moving), ahead_(ahead), end_(int(photos.size()))
{
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { work(); });
}

VideoPhotoFrames::~VideoPhotoFrames()
{
    stop();
    for (std::thread& t : threads_)
        t.join();
}

void VideoPhotoFrames::stop()
{
    {
        std::lock_guard<std::mutex> lk(lock_);
        stop_ = true;
    }
    changed_.notify_all();
}

VideoPhotoFrames::State VideoPhotoFrames::take(int i, std::unique_ptr<VideoPhoto>* photo, QString* error,
                                               std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lk(lock_);
    if (i > wanted_) {
        wanted_ = i;
        changed_.notify_all(); // room for the next decodes
    }
    changed_.wait_for(lk, wait, [&] { return done_.count(i) > 0; });
    auto it = done_.find(i);
    if (it == done_.end())
        return State::Waiting;
    Decoded d = std::move(it->second);
    done_.erase(it);
    if (!d.photo) {
        *error = d.error;
        return State::Failed;
    }
    *photo = std::move(d.photo);
    return State::Ready;
}

void VideoPhotoFrames::work()
{
    VideoYuvConverter yuv;
    for (;;) {
        int i;
        {
            std::unique_lock<std::mutex> lk(lock_);
            changed_.wait(lk, [this] { return stop_ || next_ >= end_ || next_ <= wanted_ + ahead_; });
            if (stop_ || next_ >= end_)
                break;
            i = next_++;
        }
        Decoded d;
        auto photo = std::make_unique<VideoPhoto>();
        if (moving_) {
            // In and out by turns.
            MovingPhoto moving = painter_.decodeMoving(photos_[i], i % 2 == 0, &d.error);
            if (!moving.source.isNull())
                photo->moving = std::make_unique<MovingPhoto>(std::move(moving));
        } else {
            const QImage image = painter_.paintPhoto(photos_[i], &d.error);
            if (!image.isNull() && !(photo->still = yuv.converted(image)))
                d.error = QStringLiteral("there is not enough memory");
        }
        if (photo->still || photo->moving)
            d.photo = std::move(photo);
        std::lock_guard<std::mutex> lk(lock_);
        if (stop_)
            break;
        if (!d.photo)
            end_ = std::min(end_, i); // the export ends at this photo; earlier ones still come
        done_.emplace(i, std::move(d));
        changed_.notify_all();
    }
}
