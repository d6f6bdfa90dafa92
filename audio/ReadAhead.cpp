/*
 * Puts a reading thread between a slow source and the output. readLoop fills a ring buffer in
 * Shared one chunk at a time, and ReadAheadSource::read only copies out of it under the same
 * mutex; each side wakes the other through the one condition variable. A rewind empties the ring
 * at once and bumps a generation number, so a read or rewind the thread was doing without the lock
 * is thrown away when it returns. Both sides hold Shared through a shared_ptr, so it lives until
 * the later of the two lets go.
 */
#include "Source.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace orvsound {
namespace {

constexpr int64_t kChunkFrames = 4096;
constexpr int64_t kBufferSeconds = 2;

// The ring's positions and flags are touched only under lock; inner is called with the lock
// released, by the reading thread alone.
struct Shared {
    std::mutex lock;
    std::condition_variable wake;
    std::unique_ptr<Source> inner; // used by the reading thread only
    int channels = 0;
    std::vector<float> ring;
    int64_t capacity = 0;    // frames
    int64_t head = 0;        // first frame at hand
    int64_t count = 0;       // frames at hand
    uint64_t generation = 0; // bumped by every rewind
    bool rewindAsked = false;
    bool ended = false;
    bool failed = false;
    bool stop = false;
};

void readLoop(std::shared_ptr<Shared> S)
{
    std::vector<float> chunk(static_cast<size_t>(kChunkFrames * S->channels));
    std::unique_lock<std::mutex> lk(S->lock);
    for (;;) {
        // Waiting for room for a whole chunk lets the copy below never overwrite frames not yet
        // read. Once ended, only a stop or a rewind wakes it.
        S->wake.wait(
            lk, [&] { return S->stop || S->rewindAsked || (!S->ended && S->count + kChunkFrames <= S->capacity); });
        if (S->stop)
            break;
        // Read while still locked, so a rewind that arrives while inner works shows up afterwards
        // as a changed generation.
        const uint64_t generation = S->generation;
        if (S->rewindAsked) {
            S->rewindAsked = false;
            lk.unlock();
            const bool ok = S->inner->rewind();
            lk.lock();
            // A failed rewind counts only when no newer rewind was asked meanwhile; a newer one is
            // taken on the next pass.
            if (generation == S->generation && !ok)
                S->ended = S->failed = true;
            continue;
        }
        lk.unlock();
        const int64_t n = S->inner->read(chunk.data(), kChunkFrames);
        lk.lock();
        if (generation != S->generation)
            continue; // rewound meanwhile: these frames are stale
        if (n <= 0) {
            S->ended = true;
            S->failed = n < 0;
            continue;
        }
        for (int64_t i = 0; i < n; ++i) {
            // Appends after the frames at hand, wrapping: with capacity 8192, head 8000 and count
            // 100, frame 0 lands at 8100 and frame 92 at 0.
            const int64_t at = (S->head + S->count + i) % S->capacity;
            std::memcpy(&S->ring[static_cast<size_t>(at * S->channels)], &chunk[static_cast<size_t>(i * S->channels)],
                        sizeof(float) * static_cast<size_t>(S->channels));
        }
        S->count += n;
    }
    lk.unlock();
    S->inner.reset(); // the drive closes here, never on the output thread
}

class ReadAheadSource final : public Source {
public:
    ReadAheadSource(std::shared_ptr<Shared> shared, int rate, int64_t frames)
        : m_shared(std::move(shared)), m_rate(rate), m_frames(frames)
    { }
    // Only flags the stop; the detached thread still holds Shared and ends on its own, so
    // destruction never waits for the drive.
    ~ReadAheadSource() override
    {
        {
            std::lock_guard<std::mutex> lk(m_shared->lock);
            m_shared->stop = true;
        }
        m_shared->wake.notify_all();
    }

    int rate() const override { return m_rate; }
    int channels() const override { return m_shared->channels; }
    int64_t frames() const override { return m_frames; }

    int64_t read(float* out, int64_t want) override
    {
        Shared& S = *m_shared;
        std::lock_guard<std::mutex> lk(S.lock);
        // An empty ring gives 0 or -1 once the stream has ended, else kNotReady, so the caller
        // tries again instead of blocking.
        if (S.count == 0)
            return S.ended ? (S.failed ? -1 : 0) : kNotReady;
        const int64_t n = std::min(want, S.count);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t at = (S.head + i) % S.capacity;
            std::memcpy(out + i * S.channels, &S.ring[static_cast<size_t>(at * S.channels)],
                        sizeof(float) * static_cast<size_t>(S.channels));
        }
        S.head = (S.head + n) % S.capacity;
        S.count -= n;
        // Freed room can let the reading thread's wait pass.
        S.wake.notify_all();
        return n;
    }

    bool rewind() override
    {
        Shared& S = *m_shared;
        {
            std::lock_guard<std::mutex> lk(S.lock);
            // Frames at hand and the end flags go at once, so the next read sees kNotReady rather
            // than stale audio; seeking inner is left to the thread.
            ++S.generation;
            S.head = S.count = 0;
            S.ended = S.failed = false;
            S.rewindAsked = true;
        }
        S.wake.notify_all();
        // A seek that fails shows later as read returning -1.
        return true;
    }

private:
    std::shared_ptr<Shared> m_shared;
    const int m_rate;
    const int64_t m_frames;
};

} // namespace

std::unique_ptr<Source> readAhead(std::unique_ptr<Source> inner)
{
    try {
        auto S = std::make_shared<Shared>();
        const int rate = inner->rate();
        const int64_t frames = inner->frames();
        S->channels = inner->channels();
        // Two seconds, but at least two chunks: 88200 frames at 44100 Hz, 16000 at 8000 Hz.
        S->capacity = std::max<int64_t>(kChunkFrames * 2, kBufferSeconds * rate);
        S->ring.resize(static_cast<size_t>(S->capacity * S->channels));
        S->inner = std::move(inner);
        // If the thread cannot start, S and the inner source it now holds are freed as S leaves
        // scope.
        std::thread(readLoop, S).detach();
        return std::make_unique<ReadAheadSource>(std::move(S), rate, frames);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::system_error&) {
        return nullptr;
    }
}

} // namespace orvsound
