#pragma once
// Where a stream's samples come from: files or CD tracks; the streams
// stay the same.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "OrvSound.h"

namespace orvsound {

// Rates outside these are damage, not music (a 1 Hz file would make the
// resampler's buffers huge).
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 192000;
constexpr int kMaxChannels = 64;

// A decoded sample as the mixer takes it: NaN silenced, clipped to [-1, 1].
inline float clean(float v)
{
    if (std::isnan(v))
        return 0.0f;
    return std::clamp(v, -1.0f, 1.0f);
}

class Source {
public:
    static constexpr int64_t kNotReady = -3;

    virtual ~Source() = default;
    virtual int rate() const = 0;
    virtual int channels() const = 0;
    // Total frames, or -1 when the source cannot tell.
    virtual int64_t frames() const = 0;
    // Reads up to count frames as interleaved floats in [-1, 1]. Returns the
    // frames read, 0 at the end, -1 on a read error, kNotReady when a source
    // read ahead by a thread of its own has nothing at hand yet.
    virtual int64_t read(float* out, int64_t count) = 0;
    // Back to the first frame; false when the source cannot seek.
    virtual bool rewind() = 0;
    // Sources that hold 16-bit samples (CD tracks) hand them out as they
    // are, little-endian, without the float round trip: frames read, 0 at
    // the end, -1 on a read error. -2: this source has no such path.
    virtual int64_t readPcm16(unsigned char* /*out*/, int64_t /*count*/) { return -2; }
};

// Makes a source of type T and opens it with args (T::open answers an
// OS_ERROR_* code). Null on failure, with error set.
template <typename T, typename... Args> std::unique_ptr<Source> openSource(int32_t* error, Args&&... args)
{
    std::unique_ptr<T> s(new (std::nothrow) T);
    if (!s) {
        *error = OS_ERROR_MEM;
        return nullptr;
    }
    *error = s->open(std::forward<Args>(args)...);
    if (*error != OS_OK)
        return nullptr;
    return s;
}

// Opens a WAV, MP3 (or anything else the decoder knows). in_memory: path
// points at length bytes of file data, copied here. Otherwise offset and
// length select a part of the file, length 0 meaning up to its end. On
// failure returns null and sets error to an OS_ERROR_* code.
// Wraps a slow source (a CD drive) for playback: a thread of its own reads
// ahead into a buffer that read() only copies from, so a slow or retrying
// drive never holds up the output thread. The wrapped source is closed on
// that thread too. Null when the thread cannot start.
std::unique_ptr<Source> readAhead(std::unique_ptr<Source> inner);

std::unique_ptr<Source> openFileSource(bool inMemory, const char* path, uint64_t offset, uint64_t length,
                                       int32_t* error);

} // namespace orvsound
