/*
 * Reads the project's music through the audio layer and turns it into the video's sound track.
 * open() reads the file's rate, channels and length. length() gives that length at 48 kHz and
 * rewinds the decoder after counting, so it can come before start(). start() rewinds and builds
 * the resampler; read() then hands out samples up to total_ through fill(), which decodes and
 * converts blocks into left_ and right_. read() pads with silence after the music and applies the
 * fade-out.
 */
#include "video/VideoSoundTrack.h"

#include "video/FfmpegError.h"

#include "audio/OrvSound.h"
#include "project/NativePath.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace {

constexpr int kReadFrames = 4096;

// Maps the audio layer's codes to words; any other code is given as a number.
QString soundError(int32_t code)
{
    switch (code) {
    case OS_ERROR_FILEOPEN: return QStringLiteral("the file cannot be read");
    case OS_ERROR_FILEFORM: return QStringLiteral("it is no WAV or MP3 file");
    case OS_ERROR_FORMAT: return QStringLiteral("its sample format is not supported");
    case OS_ERROR_MEM: return QStringLiteral("there is not enough memory");
    default: return QStringLiteral("error %1 of the audio layer").arg(code);
    }
}

} // namespace

VideoSoundTrack::~VideoSoundTrack()
{
    swr_free(&swr_);
    if (decoder_)
        orvsound_decoder_close(decoder_);
}

bool VideoSoundTrack::open(const QString& path, QString* error)
{
    decoder_ = orvsound_decoder_open(NativePath::encode(path).constData());
    if (!decoder_) {
        *error = soundError(orvsound_error());
        return false;
    }
    uint32_t rate = 0, channels = 0;
    // frames_ below zero means the length is unknown, which length() handles by counting.
    orvsound_decoder_format(decoder_, &rate, &channels, &frames_);
    rate_ = int(rate);
    channels_ = int(channels);
    if (rate_ <= 0 || channels_ <= 0) {
        *error = soundError(OS_ERROR_FORMAT);
        return false;
    }
    return true;
}

int64_t VideoSoundTrack::length()
{
    if (frames_ < 0) {
        // The file cannot tell: count by decoding it once.
        std::vector<float> buf(size_t(kReadFrames) * size_t(channels_));
        int64_t n = 0, got;
        while ((got = orvsound_decoder_read(decoder_, buf.data(), kReadFrames)) > 0)
            n += got;
        // A read error or a failed rewind makes the length unknown (-1), and frames_ stays unset.
        if (got < 0 || !orvsound_decoder_rewind(decoder_))
            return -1;
        frames_ = n;
    }
    // Rescaled to 48 kHz: 441000 frames at 44100 Hz give 480000 samples.
    return av_rescale(frames_, kRate, rate_);
}

bool VideoSoundTrack::start(int64_t samples, bool loop, QString* error)
{
    total_ = samples;
    loop_ = loop;
    position_ = 0;
    musicEnded_ = false;
    readThisRound_ = false;
    left_.clear();
    right_.clear();
    if (!orvsound_decoder_rewind(decoder_)) {
        *error = soundError(orvsound_error());
        return false;
    }
    // Mono music is heard at its full level on both sides, as the album
    // plays it: it goes in as stereo (the converter would lower it 3 dB).
    AVChannelLayout in, out = AV_CHANNEL_LAYOUT_STEREO;
    // Mono input is declared as stereo because fill() duplicates each sample before conversion.
    av_channel_layout_default(&in, channels_ == 1 ? 2 : channels_);
    swr_free(&swr_);
    // Interleaved float at the file's rate goes in; planar float stereo at 48 kHz comes out.
    int ret = swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_FLTP, kRate, &in, AV_SAMPLE_FMT_FLT, rate_, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (ret >= 0)
        ret = swr_init(swr_);
    if (ret < 0) {
        *error = ffmpegErrorText(ret);
        return false;
    }
    return true;
}

bool VideoSoundTrack::fill(int wanted, QString* error)
{
    in_.resize(size_t(kReadFrames) * size_t(channels_));
    // Room for one block scaled up to 48 kHz, plus 256 for what the resampler still holds. At
    // 22050 Hz that is 4096 * 48000 / 22050 = 8916, plus 256, giving 9172. Rates at or above 48
    // kHz give 4352.
    std::vector<float> l(size_t(kReadFrames) * kRate / size_t(std::min(rate_, kRate)) + 256), r(l.size());
    while (int(left_.size()) < wanted && !musicEnded_) {
        const int64_t got = orvsound_decoder_read(decoder_, in_.data(), kReadFrames);
        if (got < 0) {
            *error = soundError(orvsound_error());
            return false;
        }
        uint8_t* outPlanes[2] = {reinterpret_cast<uint8_t*>(l.data()), reinterpret_cast<uint8_t*>(r.data())};
        int converted;
        // When looping, the music starts again only if something was read since the last rewind.
        // Music with no samples falls through and ends, so the loop cannot spin.
        if (got == 0 && loop_ && readThisRound_) {
            readThisRound_ = false; // music that holds nothing ends here
            if (!orvsound_decoder_rewind(decoder_)) {
                *error = soundError(orvsound_error());
                return false;
            }
            continue;
        }
        if (got == 0) {
            musicEnded_ = true; // what the converter still holds
            // Empty input to the resampler gives back what it still held.
            converted = swr_convert(swr_, outPlanes, int(l.size()), nullptr, 0);
        } else {
            readThisRound_ = true;
            const float* samples = in_.data();
            if (channels_ == 1) {
                stereo_.resize(size_t(2 * got));
                for (int64_t i = 0; i < got; ++i)
                    stereo_[size_t(2 * i)] = stereo_[size_t(2 * i + 1)] = in_[size_t(i)];
                samples = stereo_.data();
            }
            const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(samples)};
            converted = swr_convert(swr_, outPlanes, int(l.size()), inPlanes, int(got));
        }
        if (converted < 0) {
            *error = QStringLiteral("the music cannot be converted");
            return false;
        }
        left_.insert(left_.end(), l.begin(), l.begin() + converted);
        right_.insert(right_.end(), r.begin(), r.begin() + converted);
    }
    return true;
}

bool VideoSoundTrack::read(float* left, float* right, int count, int* got, QString* error)
{
    // Clipped to what is left of the track; at its end got is 0 and nothing is read.
    count = int(std::min<int64_t>(count, total_ - position_));
    *got = std::max(count, 0);
    if (count <= 0)
        return true;
    if (!fill(count, error))
        return false;
    // Fewer than count once the music has ended without looping; the rest is filled with silence
    // below.
    const int have = std::min(count, int(left_.size()));
    std::copy(left_.begin(), left_.begin() + have, left);
    std::copy(right_.begin(), right_.begin() + have, right);
    left_.erase(left_.begin(), left_.begin() + have);
    right_.erase(right_.begin(), right_.begin() + have);
    std::fill(left + have, left + count, 0.0f); // after music that has ended
    std::fill(right + have, right + count, 0.0f);
    // The fade-out over the track's last seconds.
    const int64_t fade = std::min(kFadeOutSamples, total_);
    for (int i = 0; i < count; ++i) {
        const int64_t left_over = total_ - (position_ + i);
        if (left_over < fade) {
            const float gain = float(left_over) / float(fade);
            left[i] *= gain;
            right[i] *= gain;
        }
    }
    position_ += count;
    return true;
}
