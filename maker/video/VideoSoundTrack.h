#pragma once
// A video's sound track: the project's music decoded by our audio layer,
// converted to stereo at 48 kHz, repeated or cut to the show's length and
// faded out over its last two seconds.

#include <QString>

#include <cstdint>
#include <vector>

struct SwrContext;

class VideoSoundTrack {
public:
    static constexpr int kRate = 48000;
    static constexpr int64_t kFadeOutSamples = 2 * kRate;

    VideoSoundTrack() = default;
    ~VideoSoundTrack();
    VideoSoundTrack(const VideoSoundTrack&) = delete;
    VideoSoundTrack& operator=(const VideoSoundTrack&) = delete;

    // False with the reason in words.
    bool open(const QString& path, QString* error);
    // The music's length played once, in samples at 48 kHz; -1 when it
    // cannot be read to its end.
    int64_t length();
    // From the start: the track is `samples` long; the music repeats when
    // loop is set, else silence follows it.
    bool start(int64_t samples, bool loop, QString* error);
    // The next count samples of each channel (fewer only at the end of the
    // track); false on a read error.
    bool read(float* left, float* right, int count, int* got, QString* error);
    int64_t position() const { return position_; }

private:
    bool fill(int wanted, QString* error);

    uint32_t decoder_ = 0;
    int rate_ = 0;
    int channels_ = 0;
    int64_t frames_ = -1;
    SwrContext* swr_ = nullptr;
    int64_t total_ = 0;
    int64_t position_ = 0;
    bool loop_ = false;
    bool musicEnded_ = false;
    bool readThisRound_ = false; // since the last rewind
    std::vector<float> in_;
    std::vector<float> stereo_;       // mono music, on both sides
    std::vector<float> left_, right_; // converted, not yet handed out
};
