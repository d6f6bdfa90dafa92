#include "video/VideoPhotoFrames.h"

#include "video/VideoEncoder.h"
#include "video/VideoFramePainter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QImage>

#include <algorithm>

namespace {

// Full-range RGB into the video range of BT.709, as the file is tagged.
AVFrame* toYuv(SwsContext*& sws, const QImage& image)
{
    AVFrame* frame = VideoEncoder::newFrame(image.size());
    if (!frame)
        return nullptr;
    sws = sws_getCachedContext(sws, image.width(), image.height(), AV_PIX_FMT_RGB32, image.width(), image.height(),
                               AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) {
        av_frame_free(&frame);
        return nullptr;
    }
    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                             1 << 16, 1 << 16);
    const uint8_t* src[1] = {image.constBits()};
    const int stride[1] = {int(image.bytesPerLine())};
    sws_scale(sws, src, stride, 0, image.height(), frame->data, frame->linesize);
    return frame;
}

} // namespace

VideoPhotoFrames::VideoPhotoFrames(const VideoFramePainter& painter, const QStringList& photos, int threads, int ahead)
    : painter_(painter), photos_(photos), ahead_(ahead), end_(int(photos.size()))
{
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { work(); });
}

VideoPhotoFrames::~VideoPhotoFrames()
{
    stop();
    for (std::thread& t : threads_)
        t.join();
    for (auto& d : done_)
        av_frame_free(&d.second.frame);
}

void VideoPhotoFrames::stop()
{
    {
        std::lock_guard<std::mutex> lk(lock_);
        stop_ = true;
    }
    changed_.notify_all();
}

VideoPhotoFrames::State VideoPhotoFrames::take(int i, AVFrame** frame, QString* error, std::chrono::milliseconds wait)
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
    if (!d.frame) {
        *error = d.error;
        return State::Failed;
    }
    *frame = d.frame;
    return State::Ready;
}

void VideoPhotoFrames::work()
{
    SwsContext* sws = nullptr;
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
        const QImage image = painter_.paintPhoto(photos_[i], &d.error);
        if (!image.isNull() && !(d.frame = toYuv(sws, image)))
            d.error = QStringLiteral("there is not enough memory");
        std::lock_guard<std::mutex> lk(lock_);
        if (stop_) {
            av_frame_free(&d.frame);
            break;
        }
        if (!d.frame)
            end_ = std::min(end_, i); // the export ends at this photo; earlier ones still come
        done_.emplace(i, std::move(d));
        changed_.notify_all();
    }
    sws_freeContext(sws);
}
