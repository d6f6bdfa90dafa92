/*
 * Lays out a show as a list of steps over total_ frames. change(i) splits the frames evenly among
 * the photos. Each photo is held in runs of held_ frames, then cross-faded frame by frame into the
 * next over fade_ frames centred on the change. at() gives each step's progress through the time
 * its photo is seen. showFrames() and fitToMusic() give total lengths without a timeline.
 */
#include "video/VideoTimeline.h"

#include <algorithm>

// At least one photo, one frame per photo, and runs of at least one frame.
VideoTimeline::VideoTimeline(int photoCount, int64_t totalFrames, int64_t fadeFrames, int64_t heldFrames)
    : photos_(std::max(photoCount, 1)), total_(std::max<int64_t>(totalFrames, photos_)),
      held_(std::max<int64_t>(heldFrames, 1))
{
    int64_t shortest = total_;
    for (int i = 0; i < photos_; ++i)
        shortest = std::min(shortest, change(i + 1) - change(i));
    // A fade never exceeds the shortest photo; a single photo gets none.
    fade_ = photos_ > 1 ? std::clamp<int64_t>(fadeFrames, 0, shortest) : 0;

    for (int i = 0; i < photos_; ++i) {
        const bool last = i + 1 == photos_;
        const int64_t fadeFrom = last ? total_ : change(i + 1) - fade_ / 2;
        hold(i, i == 0 ? 0 : seenFrom(i) + fade_, fadeFrom);
        if (!last)
            crossFade(i, fadeFrom, fadeFrom + fade_);
    }
}

int64_t VideoTimeline::change(int i) const
{
    // Rounded to the nearest frame: 10 frames over 3 photos change at 3, 7 and 10.
    return (2 * total_ * i + photos_) / (2 * int64_t(photos_));
}

int64_t VideoTimeline::seenFrom(int i) const
{
    return i == 0 ? 0 : change(i) - fade_ / 2;
}

int64_t VideoTimeline::seenTo(int i) const
{
    return i + 1 >= photos_ ? total_ : seenFrom(i + 1) + fade_;
}

float VideoTimeline::at(int photo, int64_t frame, int64_t duration) const
{
    // The middle of the frame's time, within the photo's.
    const int64_t from = seenFrom(photo), length = std::max<int64_t>(seenTo(photo) - from, 1);
    // The middle of the frame: from 0, length 10, frame 4 lasting 1 gives 9/20 = 0.45.
    return std::clamp(float(2 * (frame - from) + duration) / float(2 * length), 0.0f, 1.0f);
}

void VideoTimeline::hold(int photo, int64_t from, int64_t to)
{
    // Runs of held_ frames; the last may be shorter, and only the first is marked.
    for (int64_t t = from; t < to; t += held_) {
        const int64_t d = std::min(held_, to - t);
        steps_.push_back({t, d, photo, at(photo, t, d), -1, 0, 0, t == from});
    }
}

void VideoTimeline::crossFade(int photo, int64_t from, int64_t to)
{
    const int64_t length = to - from;
    for (int64_t t = from; t < to; ++t) {
        // The share at the middle of the frame's time.
        const int64_t share = ((t - from) * 2 + 1) * 256 / (2 * length);
        steps_.push_back({t, 1, photo, at(photo, t, 1), photo + 1, at(photo + 1, t, 1),
                          int(std::clamp<int64_t>(share, 0, 256)), false});
    }
}

int64_t VideoTimeline::showFrames(int photoCount, int delayMs, int rate)
{
    return framesFromMs(int64_t(photoCount) * std::max(delayMs, kMinPhotoMs), rate);
}

VideoTimeline::MusicFit VideoTimeline::fitToMusic(int photoCount, int64_t musicSamples, int sampleRate, int rate)
{
    // Samples to frames, rounded: 480000 samples at 48000 Hz and 30 frames a second give 300.
    const int64_t music = (musicSamples * rate + sampleRate / 2) / sampleRate;
    const int64_t shortest = photoCount * framesFromMs(kMinFittedPhotoMs, rate);
    // Music shorter than the minimum for the photos is stretched to it, and then it loops.
    return {std::max(music, shortest), music < shortest};
}
