#pragma once
// When each frame of a show's video starts, what it shows and for how
// long, in whole frames of one frame rate: every time in the file lies on
// that rate's grid, so players, editors and a re-encode all agree on it.
// A photo that stands still can be one frame repeated now and then instead
// of every frame; cross-fades and moving photos take every frame. How long
// the show lasts is decided here too: each photo its delay, or the whole
// show fitted to its music.

#include <cstdint>
#include <vector>

struct VideoFrameStep {
    int64_t start = 0;    // frames from the start of the video
    int64_t duration = 0; // frames
    int photo = 0;        // the photo shown, or faded from
    float photoAt = 0;    // how far through its time on screen, 0 to 1
    int next = -1;        // the photo faded to; -1 when none
    float nextAt = 0;
    int nextShare = 0; // its share of the picture, 0 to 256
    bool key = false;  // the first frame of a photo shown alone
};

class VideoTimeline {
public:
    // photoCount > 0 photos share totalFrames evenly; a cross-fade of
    // fadeFrames is centred on each change (shortened to the shortest
    // photo's time); a photo shown alone is repeated every heldFrames (1:
    // every frame).
    VideoTimeline(int photoCount, int64_t totalFrames, int64_t fadeFrames, int64_t heldFrames);

    int photoCount() const { return photos_; }
    int64_t total() const { return total_; }
    int64_t fade() const { return fade_; }
    // When photo i takes over (i = photoCount: the end).
    int64_t change(int i) const;
    // The frames photo i is seen in, its fades included: [from, to).
    int64_t seenFrom(int i) const;
    int64_t seenTo(int i) const;
    const std::vector<VideoFrameStep>& steps() const { return steps_; }

    // Whole frames for a time, rounded to the nearest.
    static int64_t framesFromMs(int64_t ms, int rate) { return (ms * rate + 500) / 1000; }

    // A photo's shortest time in a video: a shorter delay is raised to it.
    static constexpr int kMinPhotoMs = 100;
    // The frames photoCount photos last, delayMs each.
    static int64_t showFrames(int photoCount, int delayMs, int rate);
    // A show fitted to its music: as long as the music (the nearest whole
    // frame, so the sound ends with the pictures), but never under a second
    // a photo; then the music starts again until the show ends.
    static constexpr int kMinFittedPhotoMs = 1000;
    struct MusicFit {
        int64_t frames = 0;
        bool musicLoops = false;
    };
    static MusicFit fitToMusic(int photoCount, int64_t musicSamples, int sampleRate, int rate);

private:
    float at(int photo, int64_t frame, int64_t duration) const;
    void hold(int photo, int64_t from, int64_t to);
    void crossFade(int photo, int64_t from, int64_t to);

    int photos_;
    int64_t total_;
    int64_t fade_;
    int64_t held_;
    std::vector<VideoFrameStep> steps_;
};
