#pragma once
// Items 0 to count - 1 made on threads of their own, a few ahead of the one
// taken, handed out in order: the album's photo conversions and the video's
// photo frames. Each made item waits in memory until it is taken, so no
// more than `ahead` items beyond the one waited for are started.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

template <class Result> class LookAheadPool {
public:
    using Make = std::function<Result(int index)>;
    // True when no item after this one is to be made (the work ends there).
    using EndsHere = std::function<bool(const Result&)>;

    // make runs on the threads, once for each item started.
    LookAheadPool(int count, int threads, int ahead, Make make, EndsHere endsHere = {})
        : make_(std::move(make)), endsHere_(std::move(endsHere)), ahead_(std::max(0, ahead)), end_(count)
    {
        for (int i = 0; i < threads && i < count; ++i)
            threads_.emplace_back([this] { work(); });
    }
    // Stops and waits for the items under way.
    ~LookAheadPool()
    {
        stop();
        for (std::thread& t : threads_)
            t.join();
    }
    LookAheadPool(const LookAheadPool&) = delete;
    LookAheadPool& operator=(const LookAheadPool&) = delete;

    // Item i once it is made (within wait); false meanwhile, and for good
    // once stopped before it was made. Items are taken in ascending order.
    bool take(int i, Result* out, std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> hold(lock_);
        if (i > wanted_) {
            wanted_ = i;
            changed_.notify_all(); // room for the next ones
        }
        changed_.wait_for(hold, wait, [&] { return done_.count(i) > 0; });
        const auto it = done_.find(i);
        if (it == done_.end())
            return false;
        *out = std::move(it->second);
        done_.erase(it);
        return true;
    }

    // No further item starts; what one under way makes is dropped.
    void stop()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        changed_.notify_all();
    }

private:
    void work()
    {
        for (;;) {
            int i;
            {
                std::unique_lock<std::mutex> hold(lock_);
                changed_.wait(hold, [this] { return stop_ || next_ >= end_ || next_ <= wanted_ + ahead_; });
                if (stop_ || next_ >= end_)
                    return;
                i = next_++;
            }
            Result made = make_(i);
            std::lock_guard<std::mutex> hold(lock_);
            if (stop_)
                return;
            if (endsHere_ && endsHere_(made))
                end_ = std::min(end_, i + 1); // earlier items still come
            done_.emplace(i, std::move(made));
            changed_.notify_all();
        }
    }

    const Make make_;
    const EndsHere endsHere_;
    const int ahead_;
    std::mutex lock_;
    std::condition_variable changed_;
    int end_;        // no item from here on is started
    int next_ = 0;   // the next item to start
    int wanted_ = 0; // the item waited for
    bool stop_ = false;
    std::map<int, Result> done_;
    std::vector<std::thread> threads_; // last: stopped and joined first
};
