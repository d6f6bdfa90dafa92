#pragma once
// The native players' decode thread: the jobs the player starts, one at a
// time off the window's thread, each reported exactly once, cancelled or
// not, in the order they ended. A job cancelled before it started ends at
// once with no picture; one cancelled while it runs is told to stop
// (abandon) and its picture dropped. The platform brings the decoder (its
// own picture library) and a way to wake its window's thread; the results
// wait here until that thread takes them. Plain C++17 with std::thread:
// tests drive it with a decoder of their own.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Player.h"

namespace orv {

class DecodeWorker {
public:
    // Made, used and destroyed on the worker's thread, so whatever the
    // platform sets up per thread (Windows' COM) lives there.
    class Decoder {
    public:
        virtual ~Decoder() = default;
        // Stops early, when it can, once abandon is set; what it returns then is dropped.
        virtual DecodeResult decode(const DecodeJob& job, const std::atomic<bool>& abandon) = 0;
    };
    using MakeDecoder = std::function<std::unique_ptr<Decoder>()>;

    struct Done {
        DecodeJob job;
        DecodeResult result; // no picture and no error: cancelled
    };

    // wake: results wait where there were none. Called on the worker's
    // thread, or in cancel(); it must only wake the window's thread (post a
    // message), never take the results itself.
    DecodeWorker(MakeDecoder makeDecoder, std::function<void()> wake);
    ~DecodeWorker();
    DecodeWorker(const DecodeWorker&) = delete;
    DecodeWorker& operator=(const DecodeWorker&) = delete;

    void post(DecodeJob job);
    void cancel(uint64_t id);
    // The results that ended since the last call, oldest first.
    std::vector<Done> take();
    // Hands them to the player (PlayerPlatform's contract: once per job).
    void deliver(Player& player);
    // Abandons the running decode, drops the waiting ones, and ends the
    // thread; no wake comes after it returns. Results not taken are dropped.
    void shutdown();

private:
    void run(MakeDecoder makeDecoder);
    void report(Done done); // with m_ not held

    std::function<void()> wake_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<DecodeJob> queue_;
    std::vector<Done> results_;
    uint64_t current_ = 0;
    bool busy_ = false, stop_ = false;
    std::atomic<bool> abandon_{false};
    std::thread thread_; // last: starts once the rest is ready
};

} // namespace orv
