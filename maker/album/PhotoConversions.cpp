#include "album/PhotoConversions.h"

#include <malloc.h>

namespace {

// While photos are converted one after another, the decoders' large
// buffers (tens of megabytes each) are kept for the next photo instead of
// being handed back to the system and faulted in afresh: a fifth less
// processor time. Handed back when the last conversions end.
std::mutex keepLock;
int keeping = 0;

void keepLargeBuffers(bool keep)
{
    std::lock_guard<std::mutex> hold(keepLock);
    if (keep && keeping++ == 0) {
        mallopt(M_MMAP_THRESHOLD, 32 << 20); // the most it takes
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
    } else if (!keep && --keeping == 0) {
        mallopt(M_MMAP_THRESHOLD, 128 << 10);
        mallopt(M_TRIM_THRESHOLD, 128 << 10);
        malloc_trim(0);
    }
}

} // namespace

PhotoConversions::LargeBuffersKept::LargeBuffersKept()
{
    keepLargeBuffers(true);
}

PhotoConversions::LargeBuffersKept::~LargeBuffersKept()
{
    keepLargeBuffers(false);
}

PhotoConversions::PhotoConversions(const QStringList& sources, int threads, Make make)
    : pool_(int(sources.size()), threads, std::max(1, threads),
            [sources, make = std::move(make)](int i) { return make(sources[i]); })
{ }

PhotoConversions::~PhotoConversions() = default;

bool PhotoConversions::take(int i, ConvertedPhoto* out, std::chrono::milliseconds wait)
{
    return pool_.take(i, out, wait);
}
