#pragma once
// When each frame of a show's video starts, what it shows and for how
// long. A photo that stands still is one frame repeated now and then, not
// thirty a second; only a cross-fade moves at the full frame rate.

#include <cstdint>
#include <vector>

struct VideoFrameStep {
    int64_t start = 0;    // ticks from the start of the video
    int64_t duration = 0; // ticks
    int photo = 0;        // the photo shown, or faded from
    int next = -1;        // the photo faded to; -1 when none
    int nextShare = 0;    // its share of the picture, 0 to 256
    bool key = false;     // the first frame of a photo standing still
};

class VideoTimeline {
public:
    static constexpr int64_t kTicksPerSecond = 3000; // whole ticks for both milliseconds and 1/30 s
    static constexpr int64_t kFadeFrameTicks = kTicksPerSecond / 30;

    // photoCount > 0 photos share totalTicks evenly; a cross-fade of fadeTicks
    // is centred on each change (shortened to one photo's time when
    // longer); a still photo is repeated every heldTicks.
    VideoTimeline(int photoCount, int64_t totalTicks, int64_t fadeTicks, int64_t heldTicks);

    int photoCount() const { return photos_; }
    int64_t total() const { return total_; }
    int64_t fade() const { return fade_; }
    // When photo i takes over (i = photoCount: the end).
    int64_t change(int i) const;
    const std::vector<VideoFrameStep>& steps() const { return steps_; }

    static int64_t ticksFromMs(int64_t ms) { return ms * kTicksPerSecond / 1000; }

private:
    void hold(int photo, int64_t from, int64_t to);
    void crossFade(int photo, int64_t from, int64_t to);

    int photos_;
    int64_t total_;
    int64_t fade_;
    int64_t held_;
    std::vector<VideoFrameStep> steps_;
};
