// The C interface of the output and its streams: arguments checked, one
// call at a time, the error code of each call kept per thread. The work is
// the outputs' (Outputs.cpp) and the mixer's (Mixer.cpp).

#include "OrvSound.h"

#include "CdDisc.h"
#include "Mixer.h"
#include "Outputs.h"
#include "Source.h"

#include <memory>
#include <mutex>

using namespace orvsound;

namespace {

// Sample rate used when orvsound_init is given 0.
constexpr uint32_t kDefaultFreq = 44100;
// get_data's failure result, all bits set.
constexpr uint32_t kNoData = 0xFFFFFFFFu;
// Failure result of length and position, all bits set.
constexpr uint64_t kNoLength = ~uint64_t(0);

// Each thread sees only the code of its own last call, so orvsound_error() needs no lock.
thread_local int32_t t_error = OS_OK;

// Records the code and passes the failure result through, so a call can do both in one return.
template <typename T> T fail(int32_t code, T result)
{
    t_error = code;
    return result;
}

template <typename T> T ok(T result)
{
    t_error = OS_OK;
    return result;
}

// A mixer's answer: result on OS_OK, else failed with the code. The code
// comes first, as result is often what the mixer wrote.
template <typename T> T answer(int32_t code, T result, T failed)
{
    return code == OS_OK ? ok(result) : fail(code, failed);
}

// The single output, the device it was opened on, and the mixer its callback feeds.
struct Library {
    // Serialises the public calls; taken before the mixer's lock.
    std::mutex api;
    Outputs outputs;
    Mixer mixer;
    std::unique_ptr<Output> output;
    int32_t device = -1;
};

// Never destroyed: a silent output thread may still run while the process
// exits without orvsound_free().
Library& lib()
{
    static Library* l = new Library;
    return *l;
}

} // namespace

namespace orvsound {
// Lets code outside this interface set the calling thread's code.
void setError(int32_t code)
{
    t_error = code;
}
} // namespace orvsound

extern "C" {

const char* orvsound_device_description(uint32_t device)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    const char* text = L.outputs.description(device);
    // A device past the last gives NULL with OS_ERROR_DEVICE.
    return text ? ok(text) : fail<const char*>(OS_ERROR_DEVICE, nullptr);
}

int orvsound_init(int32_t device, uint32_t freq)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (L.output)
        return fail(OS_ERROR_ALREADY, 0);
    // -1 picks device 1; any other negative device is refused.
    if (device == -1)
        device = 1;
    if (device < 0)
        return fail(OS_ERROR_DEVICE, 0);
    if (freq == 0)
        freq = kDefaultFreq;
    // Rates outside 1000 to 384000 Hz are refused before any device is opened.
    if (freq < 1000 || freq > 384000)
        return fail(OS_ERROR_ILLPARAM, 0);
    int32_t error = OS_OK;
    // The callback holds the mixer by reference, which stays valid because the library is never
    // destroyed.
    auto out = L.outputs.open(
        device, freq, [&mixer = L.mixer](float* o, int frames) { mixer.mix(o, frames); }, &error);
    if (!out)
        return fail(error, 0);
    // The mixer learns the rate only after the output has opened, so a failed open leaves it
    // unchanged.
    L.mixer.start(freq);
    L.output = std::move(out);
    L.device = device;
    return ok(1);
}

int orvsound_free(void)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    // The output and device are cleared even when nothing was open. The call still fails with
    // OS_ERROR_INIT in that case.
    std::unique_ptr<Output> out = std::move(L.output);
    const bool wasInit = out != nullptr;
    L.device = -1;
    // A card output may call the mix until it is closed: from now on it
    // finds nothing to play.
    Mixer::Streams streams = L.mixer.reset();
    // Closing comes after reset(), so the output's last mix calls find no streams, and before the
    // streams are cleared.
    L.outputs.close(std::move(out));
    streams.clear(); // their files close once the output is gone
    return wasInit ? ok(1) : fail(OS_ERROR_INIT, 0);
}

int orvsound_set_device(uint32_t device)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, 0);
    // Casting both sides to a wider signed type keeps a very large unsigned device from comparing
    // equal to a negative one.
    if (static_cast<int64_t>(device) == L.device)
        return ok(1);
    if (!L.outputs.exists(device))
        return fail(OS_ERROR_DEVICE, 0);
    // One output at a time: any other device is not initialised.
    return fail(OS_ERROR_INIT, 0);
}

OrvHandle orvsound_stream_create_file(int in_memory, const char* path, uint64_t offset, uint64_t length, uint32_t flags)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail<OrvHandle>(OS_ERROR_INIT, 0);
    int32_t err = OS_OK;
    // Opening errors come from the source, so OS_ERROR_FILEOPEN and OS_ERROR_FILEFORM pass
    // straight through to the caller.
    auto source = openFileSource(in_memory != 0, path, offset, length, &err);
    if (!source)
        return fail<OrvHandle>(err, 0);
    OrvHandle handle = 0;
    const int32_t code = L.mixer.add(std::move(source), flags, &handle);
    return answer<OrvHandle>(code, handle, 0);
}

OrvHandle orvsound_cd_stream_create(const char* trackPath, uint32_t flags)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail<OrvHandle>(OS_ERROR_INIT, 0);
    int32_t err = OS_OK;
    auto source = openCdTrackSource(trackPath, &err);
    if (!source)
        return fail<OrvHandle>(err, 0);
    if (!(flags & OS_STREAM_DECODE)) {
        // Only played tracks are wrapped for read-ahead, which lets the mix get no data yet
        // without ending the track. Decode streams read the track directly on the caller's thread.
        source = readAhead(std::move(source));
        if (!source)
            return fail<OrvHandle>(OS_ERROR_MEM, 0);
    }
    OrvHandle handle = 0;
    const int32_t code = L.mixer.add(std::move(source), flags, &handle);
    return answer<OrvHandle>(code, handle, 0);
}

int orvsound_stream_free(OrvHandle handle)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, 0);
    // The stream's source closes inside remove(), after the mixer's lock is released but while the
    // api lock is still held.
    const int32_t code = L.mixer.remove(handle);
    return answer(code, 1, 0);
}

int orvsound_play(OrvHandle handle, int restart)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, 0);
    // Any nonzero restart counts as true.
    const int32_t code = L.mixer.play(handle, restart != 0);
    return answer(code, 1, 0);
}

int orvsound_pause(OrvHandle handle)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, 0);
    const int32_t code = L.mixer.pause(handle);
    return answer(code, 1, 0);
}

int orvsound_stop(OrvHandle handle)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, 0);
    const int32_t code = L.mixer.stop(handle);
    return answer(code, 1, 0);
}

int32_t orvsound_error(void)
{
    // Reads the calling thread's code without the api lock, and sets no code of its own.
    return t_error;
}

uint64_t orvsound_length(OrvHandle handle)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, kNoLength);
    uint64_t bytes = 0;
    const int32_t code = L.mixer.length(handle, &bytes);
    // On failure the byte count the mixer may have written is discarded in favour of kNoLength.
    return answer(code, bytes, kNoLength);
}

double orvsound_bytes_to_seconds(OrvHandle handle, uint64_t bytes)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, -1.0);
    double seconds = 0;
    const int32_t code = L.mixer.bytesToSeconds(handle, bytes, &seconds);
    return answer(code, seconds, -1.0);
}

uint32_t orvsound_is_active(OrvHandle handle)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail<uint32_t>(OS_ERROR_INIT, OS_ACTIVE_STOPPED);
    uint32_t active = OS_ACTIVE_STOPPED;
    const int32_t code = L.mixer.activity(handle, &active);
    // Both failure results report stopped, whether no output is open or the handle is unknown.
    return answer<uint32_t>(code, active, OS_ACTIVE_STOPPED);
}

uint32_t orvsound_get_data(OrvHandle handle, void* buffer, uint32_t length)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, kNoData);
    uint32_t placed = 0;
    // The mixer writes placed only on success, so the 0 it starts with is never returned on
    // failure.
    const int32_t code = L.mixer.data(handle, buffer, length, &placed);
    return answer(code, placed, kNoData);
}

uint64_t orvsound_position(OrvHandle handle)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, kNoLength);
    uint64_t bytes = 0;
    const int32_t code = L.mixer.position(handle, &bytes);
    return answer(code, bytes, kNoLength);
}

} // extern "C"
