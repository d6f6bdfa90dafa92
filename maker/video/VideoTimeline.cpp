#include "video/VideoTimeline.h"

#include <algorithm>

VideoTimeline::VideoTimeline(int photoCount, int64_t totalTicks, int64_t fadeTicks, int64_t heldTicks)
    : photos_(std::max(photoCount, 1)), total_(std::max<int64_t>(totalTicks, photos_)),
      held_(std::max<int64_t>(heldTicks, kFadeFrameTicks))
{
    int64_t shortest = total_;
    for (int i = 0; i < photos_; ++i)
        shortest = std::min(shortest, change(i + 1) - change(i));
    fade_ = photos_ > 1 ? std::clamp<int64_t>(fadeTicks, 0, shortest) : 0;

    int64_t stillFrom = 0;
    for (int i = 0; i < photos_; ++i) {
        const bool last = i + 1 == photos_;
        const int64_t fadeFrom = last ? total_ : change(i + 1) - fade_ / 2;
        hold(i, stillFrom, fadeFrom);
        if (!last) {
            stillFrom = fadeFrom + fade_;
            crossFade(i, fadeFrom, stillFrom);
        }
    }
}

int64_t VideoTimeline::change(int i) const
{
    return total_ * i / photos_;
}

void VideoTimeline::hold(int photo, int64_t from, int64_t to)
{
    for (int64_t t = from; t < to; t += held_)
        steps_.push_back({t, std::min(held_, to - t), photo, -1, 0, t == from});
}

void VideoTimeline::crossFade(int photo, int64_t from, int64_t to)
{
    const int64_t length = to - from;
    for (int64_t t = from; t < to; t += kFadeFrameTicks) {
        const int64_t d = std::min(kFadeFrameTicks, to - t);
        // The share at the middle of the frame's time.
        const int64_t share = ((t - from) * 2 + d) * 256 / (2 * length);
        steps_.push_back({t, d, photo, photo + 1, int(std::clamp<int64_t>(share, 0, 256)), false});
    }
}
