// Decoders: the file sources of the streams, without an output, for
// callers that write the samples somewhere else.

#include "CdDisc.h"
#include "OrvSound.h"
#include "Source.h"

#include <map>
#include <memory>
#include <mutex>

using namespace orvsound;

namespace {

// Every open decoder, keyed by handle; shared_ptr lets a call in progress keep its source alive
// while another thread closes the handle.
struct Decoders {
    std::mutex lock;
    std::map<OrvHandle, std::shared_ptr<Source>> open;
    // Apart from stream handles, so a stream handle given here by mistake
    // is refused instead of meaning some decoder.
    OrvHandle next = 0x80000001u;
};

Decoders& decoders()
{
    static Decoders* d = new Decoders; // never destroyed, like the library itself
    return *d;
}

// Returns a copy of the shared_ptr, so the caller reads outside the lock and the source outlives a
// concurrent close.
std::shared_ptr<Source> find(OrvHandle handle)
{
    Decoders& d = decoders();
    std::lock_guard<std::mutex> lk(d.lock);
    auto it = d.open.find(handle);
    return it == d.open.end() ? nullptr : it->second;
}

} // namespace

extern "C" {

OrvHandle orvsound_decoder_open(const char* path)
{
    if (!path) {
        setError(OS_ERROR_FILEOPEN);
        return 0;
    }
    int32_t err = OS_OK;
    // false: path names a file, not a memory block; offset 0 and length 0 read the whole file.
    std::shared_ptr<Source> source = openFileSource(false, path, 0, 0, &err);
    if (!source) {
        setError(err);
        return 0;
    }
    Decoders& d = decoders();
    std::lock_guard<std::mutex> lk(d.lock);
    OrvHandle h = d.next;
    // Handles stay within 0x80000001 to 0xFFFFFFFF: after 0xFFFFFFFF the search starts over at
    // 0x80000001, and handles still open are skipped.
    while (h < 0x80000001u || d.open.count(h))
        h = h == 0xFFFFFFFFu ? 0x80000001u : h + 1;
    d.next = h + 1;
    d.open.emplace(h, std::move(source));
    setError(OS_OK);
    return h;
}

int orvsound_decoder_format(OrvHandle decoder, uint32_t* rate, uint32_t* channels, int64_t* frames)
{
    const auto s = find(decoder);
    if (!s) {
        setError(OS_ERROR_HANDLE);
        return 0;
    }
    if (rate)
        *rate = static_cast<uint32_t>(s->rate());
    if (channels)
        *channels = static_cast<uint32_t>(s->channels());
    if (frames)
        *frames = s->frames();
    setError(OS_OK);
    return 1;
}

int64_t orvsound_decoder_read(OrvHandle decoder, float* out, int64_t count)
{
    const auto s = find(decoder);
    if (!s) {
        setError(OS_ERROR_HANDLE);
        return -1;
    }
    // A null buffer is allowed only for a count of zero, which returns 0 without touching the
    // source.
    if (count < 0 || (!out && count > 0)) {
        setError(OS_ERROR_ILLPARAM);
        return -1;
    }
    const int64_t got = count == 0 ? 0 : s->read(out, count);
    // A negative result from the source means a read error; 0 is passed on as a success.
    if (got < 0) {
        setError(OS_ERROR_FILEOPEN);
        return -1;
    }
    setError(OS_OK);
    return got;
}

int orvsound_decoder_rewind(OrvHandle decoder)
{
    const auto s = find(decoder);
    if (!s) {
        setError(OS_ERROR_HANDLE);
        return 0;
    }
    if (!s->rewind()) {
        setError(OS_ERROR_POSITION);
        return 0;
    }
    setError(OS_OK);
    return 1;
}

int orvsound_decoder_close(OrvHandle decoder)
{
    std::shared_ptr<Source> gone; // the file closes outside the lock
    Decoders& d = decoders();
    {
        std::lock_guard<std::mutex> lk(d.lock);
        auto it = d.open.find(decoder);
        if (it == d.open.end()) {
            setError(OS_ERROR_HANDLE);
            return 0;
        }
        // Taken out of the map under the lock; the source is destroyed when gone leaves scope,
        // unless another thread still holds a copy from find().
        gone = std::move(it->second);
        d.open.erase(it);
    }
    setError(OS_OK);
    return 1;
}

} // extern "C"
