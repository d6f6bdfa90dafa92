/*
 * Keeps a table of streams keyed by handle and sums the playing ones into the output's float
 * buffer. A played stream reads float frames from its source in chunks into an SDL audio stream
 * that converts its channel count and rate to the output's, and mix() drains each converter on the
 * output's thread. A decode stream has no converter: data() turns its frames into 16-bit
 * little-endian PCM on the caller's thread. The table and the fields mix() changes are touched
 * under lock_, and withStream() runs each per-handle query under it. Streams are shared pointers,
 * so remove() and stop() can take one out of the table and let its source close after the lock is
 * released.
 */
#include "Mixer.h"

#include "Outputs.h"
#include "Source.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace orvsound {

namespace {

// Bytes in one interleaved float output frame; pull() uses it to turn frame counts into converter
// byte counts and back.
constexpr int kOutFrameBytes = kOutChannels * static_cast<int>(sizeof(float));
constexpr int64_t kChunkFrames = 4096; // read from a source at a time

// Played streams start Stopped. add() starts a decode stream Playing, or Ended when its source
// reports zero frames. Only mix() and data() set Ended, once the source is exhausted.
enum class State { Stopped, Playing, Paused, Ended };

} // namespace

// One entry of the stream table, shared between the table and any call that has taken it out of
// the table.
struct Stream {
    OrvHandle handle = 0;
    uint32_t flags = 0;
    std::unique_ptr<Source> source;
    int rate = 0;
    int channels = 0;
    int64_t frames = -1; // -1: unknown
    State state = State::Stopped;
    int64_t framesRead = 0; // from the source since the start
    // Played streams only.
    SDL_AudioStream* conv = nullptr;
    bool sourceDone = false;
    uint64_t framesOut = 0; // output frames mixed since the start

    // The converter belongs to the stream and is freed with it; decode streams never create one.
    ~Stream()
    {
        if (conv)
            SDL_FreeAudioStream(conv);
    }
    bool decodeOnly() const { return flags & OS_STREAM_DECODE; }
    // Bytes per frame of the 16-bit output format: two bytes per channel, so a stereo stream gives
    // 4.
    uint64_t frameBytes() const { return static_cast<uint64_t>(channels) * 2; }

    // Played bytes are derived from output frames mixed, scaled back to the source rate and capped
    // at what was read. Example: 48000 output frames at 48000 Hz from a 44100 Hz stereo source
    // give 44100 frames, which is 176400 bytes. Once Ended, the count read is exact and is used
    // instead.
    uint64_t playedBytes(uint32_t outFreq) const
    {
        if (state == State::Ended)
            return static_cast<uint64_t>(framesRead) * frameBytes();
        const uint64_t heard = outFreq ? framesOut * static_cast<uint64_t>(rate) / outFreq : 0;
        return std::min<uint64_t>(heard, static_cast<uint64_t>(framesRead)) * frameBytes();
    }

    // Rewinds the source first and leaves every counter untouched when that fails. On success it
    // drops whatever the converter still holds, so no old audio is heard after the restart.
    bool restart()
    {
        if (!source->rewind())
            return false;
        if (conv)
            SDL_AudioStreamClear(conv);
        sourceDone = false;
        framesRead = 0;
        framesOut = 0;
        return true;
    }
};

void Mixer::start(uint32_t freq)
{
    std::lock_guard<std::mutex> lk(lock_);
    freq_ = freq;
}

Mixer::Streams Mixer::reset()
{
    std::lock_guard<std::mutex> lk(lock_);
    Streams gone;
    gone.swap(streams_);
    freq_ = 0;
    mixBuf_ = {};
    readBuf_ = {};
    return gone;
}

std::shared_ptr<Stream> Mixer::find(OrvHandle handle)
{
    auto it = streams_.find(handle);
    return it == streams_.end() ? nullptr : it->second;
}

template <typename F> int32_t Mixer::withStream(OrvHandle handle, F&& f)
{
    std::lock_guard<std::mutex> lk(lock_);
    auto s = find(handle);
    return s ? f(*s) : OS_ERROR_HANDLE;
}

// Reads chunks of kChunkFrames from the source until the converter holds a full request or the
// source is done, then takes at most the request back out. It returns fewer frames than asked for
// when the source is behind or finished.
int Mixer::pull(Stream& s, float* out, int frames)
{
    const int want = frames * kOutFrameBytes;
    // Chunk size in samples: readBuf_ grows to fit the widest source seen and is reused across
    // calls.
    const size_t readLen = static_cast<size_t>(kChunkFrames) * static_cast<size_t>(s.channels);
    if (readBuf_.size() < readLen)
        readBuf_.resize(readLen);
    while (!s.sourceDone && SDL_AudioStreamAvailable(s.conv) < want) {
        const int64_t n = s.source->read(readBuf_.data(), kChunkFrames);
        if (n == Source::kNotReady)
            break; // a read-ahead source behind: silence for now, not the end
        // End of data or a failed put both flush the converter, so its buffered tail can still be
        // drained by later pulls before the stream counts as ended.
        if (n <= 0
            || SDL_AudioStreamPut(s.conv, readBuf_.data(),
                                  static_cast<int>(n * s.channels * static_cast<int64_t>(sizeof(float))))
                   != 0) {
            SDL_AudioStreamFlush(s.conv);
            s.sourceDone = true;
            break;
        }
        s.framesRead += n;
    }
    const int got = SDL_AudioStreamGet(s.conv, out, want);
    // Byte count back to whole output frames; a failed get gives 0 frames.
    return got > 0 ? got / kOutFrameBytes : 0;
}

void Mixer::mix(float* out, int frames)
{
    // The output starts silent, so streams that are skipped or that give short reads add nothing
    // beyond what they produced.
    std::fill(out, out + static_cast<size_t>(frames) * kOutChannels, 0.0f);
    std::lock_guard<std::mutex> lk(lock_);
    const size_t len = static_cast<size_t>(frames) * kOutChannels;
    if (mixBuf_.size() < len)
        mixBuf_.resize(len);
    for (auto it = streams_.begin(); it != streams_.end();) {
        Stream& s = *it->second;
        // Decode streams are never mixed, and neither is any stream that is not Playing.
        if (s.decodeOnly() || s.state != State::Playing) {
            ++it;
            continue;
        }
        const int got = pull(s, mixBuf_.data(), frames);
        for (size_t i = 0, n = static_cast<size_t>(got) * kOutChannels; i < n; ++i)
            out[i] += mixBuf_[i];
        s.framesOut += static_cast<uint64_t>(got);
        // A stream ends only when it came up short, its source is done and the converter is fully
        // drained. A short read from a read-ahead source that is merely behind does not end it.
        if (got < frames && s.sourceDone && SDL_AudioStreamAvailable(s.conv) == 0) {
            s.state = State::Ended;
            if (s.flags & OS_STREAM_AUTOFREE) {
                // Erasing here drops the table's reference, on the output's thread and under
                // lock_.
                it = streams_.erase(it);
                continue;
            }
        }
        ++it;
    }
    // The sum of several streams can exceed full scale, so every sample is clipped to [-1, 1].
    for (size_t i = 0; i < len; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

int32_t Mixer::add(std::unique_ptr<Source> source, uint32_t flags, OrvHandle* handle)
{
    auto s = std::make_shared<Stream>();
    s->source = std::move(source);
    s->flags = flags;
    s->rate = s->source->rate();
    s->channels = s->source->channels();
    s->frames = s->source->frames();
    // Decode streams need no converter or output rate. A source that reports zero frames is Ended
    // from the start, so data() returns OS_ERROR_ENDED at once.
    if (s->decodeOnly()) {
        s->state = s->frames == 0 ? State::Ended : State::Playing;
    } else {
        // The rate is copied under the lock, and the converter is made outside it, so mix() is not
        // held up.
        uint32_t freq;
        {
            std::lock_guard<std::mutex> lk(lock_);
            freq = freq_;
        }
        s->conv = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(s->channels), s->rate, AUDIO_F32SYS, kOutChannels,
                                     static_cast<int>(freq));
        if (!s->conv)
            return OS_ERROR_FORMAT; // the source closes here, outside the lock
    }
    std::lock_guard<std::mutex> lk(lock_);
    // Handle 0 means failure, so it is skipped along with handles in use. Example: nextHandle_ 5
    // with 5 taken gives 6, and the next search starts at 7.
    OrvHandle h = nextHandle_;
    while (h == 0 || streams_.count(h))
        ++h;
    nextHandle_ = h + 1;
    s->handle = h;
    streams_.emplace(h, std::move(s));
    *handle = h;
    return OS_OK;
}

int32_t Mixer::remove(OrvHandle handle)
{
    // Declared outside the locked scope, so the stream outlives the lock and is destroyed only
    // after it is released.
    std::shared_ptr<Stream> s;
    {
        std::lock_guard<std::mutex> lk(lock_);
        auto it = streams_.find(handle);
        if (it == streams_.end())
            return OS_ERROR_HANDLE;
        s = std::move(it->second);
        streams_.erase(it);
    }
    return OS_OK; // the file closes here, outside the lock
}

int32_t Mixer::play(OrvHandle handle, bool restart)
{
    return withStream(handle, [&](Stream& s) {
        if (s.decodeOnly())
            return OS_ERROR_DECODE;
        // Restart works from any state, Ended included. Without it, Stopped and Paused streams
        // resume from where they were.
        if (restart) {
            if (!s.restart())
                return OS_ERROR_POSITION;
        } else if (s.state == State::Ended) {
            // Played through: only a restart plays it again, so music that
            // has ended is not repeated by a later resume.
            return OS_OK;
        }
        s.state = State::Playing;
        return OS_OK;
    });
}

int32_t Mixer::pause(OrvHandle handle)
{
    return withStream(handle, [](Stream& s) {
        if (s.decodeOnly())
            return OS_ERROR_DECODE;
        // Stopped and Ended streams are not playing and fail with OS_ERROR_NOPLAY.
        if (s.state == State::Paused)
            return OS_ERROR_ALREADY;
        if (s.state != State::Playing)
            return OS_ERROR_NOPLAY;
        s.state = State::Paused;
        return OS_OK;
    });
}

int32_t Mixer::stop(OrvHandle handle)
{
    // Declared before the lock guard, so it is destroyed after the guard releases lock_.
    std::shared_ptr<Stream> gone;
    std::lock_guard<std::mutex> lk(lock_);
    auto it = streams_.find(handle);
    if (it == streams_.end())
        return OS_ERROR_HANDLE;
    Stream& s = *it->second;
    if (s.decodeOnly())
        return OS_ERROR_DECODE;
    if (s.flags & OS_STREAM_AUTOFREE) {
        // Stopping ends playback, and so frees a self-freeing stream.
        gone = std::move(it->second);
        streams_.erase(it);
        return OS_OK;
    }
    // The position is kept. An Ended stream stays Ended, so a later play without restart still
    // does nothing.
    if (s.state == State::Playing || s.state == State::Paused)
        s.state = State::Stopped;
    return OS_OK;
}

int32_t Mixer::length(OrvHandle handle, uint64_t* bytes)
{
    return withStream(handle, [&](Stream& s) {
        if (s.frames < 0)
            return OS_ERROR_NOTAVAIL;
        *bytes = static_cast<uint64_t>(s.frames) * s.frameBytes();
        return OS_OK;
    });
}

int32_t Mixer::bytesToSeconds(OrvHandle handle, uint64_t bytes, double* seconds)
{
    return withStream(handle, [&](Stream& s) {
        *seconds = static_cast<double>(bytes) / (static_cast<double>(s.rate) * static_cast<double>(s.frameBytes()));
        return OS_OK;
    });
}

int32_t Mixer::activity(OrvHandle handle, uint32_t* active)
{
    return withStream(handle, [&](Stream& s) {
        *active = s.state == State::Playing  ? OS_ACTIVE_PLAYING
                  : s.state == State::Paused ? OS_ACTIVE_PAUSED
                                             : OS_ACTIVE_STOPPED;
        return OS_OK;
    });
}

int32_t Mixer::position(OrvHandle handle, uint64_t* bytes)
{
    return withStream(handle, [&](Stream& s) {
        *bytes = s.decodeOnly() ? static_cast<uint64_t>(s.framesRead) * s.frameBytes() : s.playedBytes(freq_);
        return OS_OK;
    });
}

int32_t Mixer::data(OrvHandle handle, void* buffer, uint32_t length, uint32_t* placed)
{
    std::shared_ptr<Stream> s;
    {
        std::lock_guard<std::mutex> lk(lock_);
        s = find(handle);
    }
    if (!s)
        return OS_ERROR_HANDLE;
    // Decode streams are never touched by the output's thread, and the C
    // interface lets one call in at a time, so the decoding below needs no
    // lock.
    if (!s->decodeOnly())
        return OS_ERROR_NOTAVAIL;
    if (s->state == State::Ended)
        return OS_ERROR_ENDED;
    if (!buffer && length)
        return OS_ERROR_ILLPARAM;

    const int64_t ch = s->channels;
    // Whole frames only, so a caller never gets half a sample.
    int64_t want = static_cast<int64_t>(length / s->frameBytes());
    if (s->frames >= 0)
        want = std::min(want, s->frames - s->framesRead);
    auto* out = static_cast<unsigned char*>(buffer);
    std::vector<float> buf;
    int64_t done = 0;
    bool ended = false;
    // 16-bit sources straight into the caller's buffer.
    while (done < want) {
        // The source's own 16-bit path is tried first. A result of -2 drops to the float path
        // below, and 0 or less ends the stream.
        const int64_t got = s->source->readPcm16(out, want - done);
        if (got == -2)
            break;
        if (got <= 0) {
            ended = true;
            break;
        }
        out += got * s->frameBytes();
        done += got;
        s->framesRead += got;
    }
    while (!ended && done < want) {
        const int64_t n = std::min(want - done, kChunkFrames);
        buf.resize(static_cast<size_t>(n * ch));
        const int64_t got = s->source->read(buf.data(), n);
        if (got <= 0) {
            ended = true;
            break;
        }
        // Each float is scaled by 32768, clipped to the int16 range, rounded and written low byte
        // first. For example, 0.5 gives 16384, that is 0x4000, stored as 0x00 then 0x40.
        for (int64_t i = 0; i < got * ch; ++i) {
            const float v = std::clamp(buf[static_cast<size_t>(i)] * 32768.0f, -32768.0f, 32767.0f);
            const auto sample = static_cast<int16_t>(std::lrint(v));
            const auto u = static_cast<uint16_t>(sample);
            *out++ = static_cast<unsigned char>(u & 0xFF);
            *out++ = static_cast<unsigned char>(u >> 8);
        }
        done += got;
        s->framesRead += got;
    }
    // The stream is also Ended when the last known frame has been handed out, so is_active reports
    // stopped without another call.
    if (ended || (s->frames >= 0 && s->framesRead >= s->frames))
        s->state = State::Ended;
    // OS_ERROR_ENDED comes only when nothing was placed and the buffer could hold a frame. A
    // length shorter than one frame succeeds with 0 bytes.
    if (done == 0 && s->state == State::Ended && length >= s->frameBytes())
        return OS_ERROR_ENDED;
    *placed = static_cast<uint32_t>(done * static_cast<int64_t>(s->frameBytes()));
    return OS_OK;
}

} // namespace orvsound
