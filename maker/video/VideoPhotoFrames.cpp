/*
 * Decodes the show's photos on a look-ahead pool of threads and hands them out by index. The pool
 * calls decode(i) for each photo in turn, and its second function marks a result without a photo
 * as the one that ends the run. take() asks the pool for photo i within wait and then moves the
 * photo out, or gives back Failed with its reason. decode() either paints a still photo and
 * converts it with a converter kept per thread, or decodes a moving one, passing a flag that flips
 * with the photo's index.
 */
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
    : painter_(painter), photos_(photos), moving_(moving),
      // A photo that cannot be shown ends the export there; earlier ones still come.
      pool_(
          int(photos.size()), threads, ahead, [this](int i) { return decode(i); },
          [](const Decoded& d) { return !d.photo; })
{ }

VideoPhotoFrames::~VideoPhotoFrames() = default;

void VideoPhotoFrames::stop()
{
    pool_.stop();
}

VideoPhotoFrames::State VideoPhotoFrames::take(int i, std::unique_ptr<VideoPhoto>* photo, QString* error,
                                               std::chrono::milliseconds wait)
{
    Decoded d;
    // No result for photo i within wait; the caller asks again.
    if (!pool_.take(i, &d, wait))
        return State::Waiting;
    if (!d.photo) {
        *error = d.error;
        return State::Failed;
    }
    *photo = std::move(d.photo);
    return State::Ready;
}

VideoPhotoFrames::Decoded VideoPhotoFrames::decode(int i) const
{
    // One converter a thread: it keeps its scaler between photos.
    thread_local VideoYuvConverter yuv;
    Decoded d;
    auto photo = std::make_unique<VideoPhoto>();
    if (moving_) {
        // In and out by turns.
        MovingPhoto moving = painter_.decodeMoving(photos_[i], i % 2 == 0, &d.error);
        if (!moving.source.isNull())
            photo->moving = std::make_unique<MovingPhoto>(std::move(moving));
    } else {
        const QImage image = painter_.paintPhoto(photos_[i], &d.error);
        // A painted image that the converter turns into no frame counts as lack of memory. A null
        // image keeps the painter's own reason in d.error.
        if (!image.isNull() && !(photo->still = yuv.converted(image)))
            d.error = QStringLiteral("there is not enough memory");
    }
    // With neither a still nor a moving photo, d.photo stays null. take() reports that as Failed,
    // and the pool ends the run there.
    if (photo->still || photo->moving)
        d.photo = std::move(photo);
    return d;
}
