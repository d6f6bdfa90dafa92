/*
 * Runs decode jobs on one worker thread. post() queues a job under m_; run() takes jobs one at a
 * time; report() files each result and wakes the window's thread only when the list was empty.
 * That thread collects the results with take() or deliver(). cancel() turns a queued job into an
 * empty result at once, or flags the running one through abandon_. shutdown(), also called by the
 * destructor, stops the loop and joins the thread.
 */
#include "DecodeWorker.h"

#include <algorithm>

namespace orv {

DecodeWorker::DecodeWorker(MakeDecoder makeDecoder, std::function<void()> wake)
    : wake_(std::move(wake)), thread_([this, makeDecoder = std::move(makeDecoder)] { run(makeDecoder); })
{ }

DecodeWorker::~DecodeWorker()
{
    shutdown();
}

void DecodeWorker::post(DecodeJob job)
{
    {
        std::lock_guard<std::mutex> lock(m_);
        if (stop_)
            return;
        queue_.push_back(std::move(job));
    }
    cv_.notify_one();
}

void DecodeWorker::cancel(uint64_t id)
{
    std::unique_lock<std::mutex> lock(m_);
    const auto queued = std::find_if(queue_.begin(), queue_.end(), [&](const DecodeJob& j) { return j.id == id; });
    if (queued != queue_.end()) {
        // report() takes m_ itself, so the lock is released before the empty result is filed.
        Done done{std::move(*queued), {}};
        queue_.erase(queued);
        lock.unlock();
        report(std::move(done));
    } else if (busy_ && current_ == id) {
        abandon_ = true;
    }
}

void DecodeWorker::report(Done done)
{
    bool first;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (stop_)
            return;
        results_.push_back(std::move(done));
        first = results_.size() == 1;
    }
    // One wake for a run of results: the window's thread takes them all.
    if (first && wake_)
        wake_();
}

std::vector<DecodeWorker::Done> DecodeWorker::take()
{
    std::lock_guard<std::mutex> lock(m_);
    std::vector<Done> out;
    out.swap(results_);
    return out;
}

void DecodeWorker::deliver(Player& player)
{
    for (Done& d : take())
        player.decoded(d.job.id, std::move(d.result));
}

void DecodeWorker::run(MakeDecoder makeDecoder)
{
    std::unique_ptr<Decoder> decoder = makeDecoder ? makeDecoder() : nullptr;
    for (;;) {
        DecodeJob job;
        {
            std::unique_lock<std::mutex> lock(m_);
            // busy_ is false while waiting, so cancel() cannot flag abandon for a job that has
            // already finished.
            busy_ = false;
            cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_)
                break;
            job = std::move(queue_.front());
            queue_.pop_front();
            current_ = job.id;
            busy_ = true;
            // abandon_ is reset for each job, so an abandon meant for the previous job does not
            // stop this one.
            abandon_ = false;
        }
        Done done{std::move(job), {}};
        if (decoder)
            done.result = decoder->decode(done.job, abandon_);
        else
            done.result.error = "no picture decoder";
        // Once abandon is set, whatever the decoder returned is replaced by the empty result that
        // marks a cancel.
        if (abandon_)
            done.result = {};
        report(std::move(done));
    }
}

void DecodeWorker::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
        abandon_ = true;
        queue_.clear();
    }
    cv_.notify_one();
    if (thread_.joinable())
        thread_.join();
    std::vector<Done> dropped = take(); // freed here, on the caller's thread
}

} // namespace orv
