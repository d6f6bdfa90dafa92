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

PhotoConversions::PhotoConversions(const QStringList& sources, int threads, Make make)
    : sources_(sources), ahead_(std::max(1, threads)), make_(std::move(make))
{
    keepLargeBuffers(true);
    for (int i = 0; i < threads && i < sources.size(); ++i)
        threads_.emplace_back([this] { work(); });
}

PhotoConversions::~PhotoConversions()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_)
        t.join();
    keepLargeBuffers(false);
}

bool PhotoConversions::take(int i, ConvertedPhoto* out, std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> hold(lock_);
    if (i > wanted_) {
        wanted_ = i;
        changed_.notify_all(); // room for the next ones
    }
    if (!changed_.wait_for(hold, wait, [&] { return done_.count(i) > 0; }))
        return false;
    *out = std::move(done_[i]);
    done_.erase(i);
    return true;
}

void PhotoConversions::work()
{
    for (;;) {
        int i;
        {
            std::unique_lock<std::mutex> hold(lock_);
            // At most ahead_ photos beyond the one waited for: each made
            // JPEG waits in memory.
            changed_.wait(hold, [this] { return stop_ || next_ >= sources_.size() || next_ <= wanted_ + ahead_; });
            if (stop_ || next_ >= sources_.size())
                return;
            i = next_++;
        }
        ConvertedPhoto made = make_(sources_[i]);
        std::lock_guard<std::mutex> hold(lock_);
        done_[i] = std::move(made);
        changed_.notify_all();
    }
}
