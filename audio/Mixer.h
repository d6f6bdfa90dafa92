#pragma once
// The streams and their mix: each stream's source, state and position, and
// the sum of the playing ones that the output pulls, converted to its rate.
// The C interface (OrvSound.cpp) checks that an output is open and lets one
// call in at a time; the mixer answers each with an OS_* code.

#include "OrvSound.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace orvsound {

class Source;
struct Stream;

class Mixer {
public:
    using Streams = std::map<OrvHandle, std::shared_ptr<Stream>>;

    // An output opened at freq: streams made from now on play at its rate.
    void start(uint32_t freq);
    // The output is closing: it finds nothing more to play. The streams are
    // handed back for the caller to close once the output is gone.
    Streams reset();

    // On the output's thread.
    void mix(float* out, int frames);

    int32_t add(std::unique_ptr<Source> source, uint32_t flags, OrvHandle* handle);
    int32_t remove(OrvHandle handle);
    int32_t play(OrvHandle handle, bool restart);
    int32_t pause(OrvHandle handle);
    int32_t stop(OrvHandle handle);
    int32_t length(OrvHandle handle, uint64_t* bytes);
    int32_t bytesToSeconds(OrvHandle handle, uint64_t bytes, double* seconds);
    int32_t activity(OrvHandle handle, uint32_t* active);
    int32_t position(OrvHandle handle, uint64_t* bytes);
    // A decode stream's next bytes: up to length, whole sample frames.
    int32_t data(OrvHandle handle, void* buffer, uint32_t length, uint32_t* placed);

private:
    std::shared_ptr<Stream> find(OrvHandle handle);
    // f's code for the stream under the lock; OS_ERROR_HANDLE when there
    // is no such stream.
    template <typename F> int32_t withStream(OrvHandle handle, F&& f);
    // Output frames of one played stream into out; the count placed.
    int pull(Stream& s, float* out, int frames);

    // Guards what the output's thread reads and changes: the stream table,
    // played streams, the rate and the buffers below. Never held while an
    // output closes, which waits for its thread, which may wait for it.
    std::mutex lock_;
    Streams streams_;
    OrvHandle nextHandle_ = 1;
    uint32_t freq_ = 0;
    std::vector<float> mixBuf_;
    std::vector<float> readBuf_;
};

} // namespace orvsound
