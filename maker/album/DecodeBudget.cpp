/*
 * Limits how many pixels are decoded at once across threads. reserve blocks until a request's turn
 * comes and it fits beside what is held. The returned Hold gives its pixels back when it is
 * released, moved over or destroyed. Tickets serve waiters in arrival order, so a large request is
 * not passed by smaller ones behind it.
 */
#include "album/DecodeBudget.h"

#include <algorithm>
#include <utility>

DecodeBudget::DecodeBudget(qint64 pixels) : limit_(std::max<qint64>(1, pixels))
{ }

DecodeBudget& DecodeBudget::shared()
{
    static DecodeBudget budget;
    return budget;
}

DecodeBudget::Hold DecodeBudget::reserve(qint64 pixels)
{
    if (pixels <= 0)
        return Hold();
    std::unique_lock<std::mutex> hold(lock_);
    // Requests of at most a sixteenth of the limit go through at once and are not counted: with a
    // limit of 64,000,000, up to 4,000,000 pixels need no reservation.
    if (pixels <= limit_ / 16)
        return Hold();
    const quint64 ticket = nextTicket_++;
    // Larger than the whole budget: it has the budget to itself.
    changed_.wait(hold, [&] { return ticket == serving_ && (held_ == 0 || held_ + pixels <= limit_); });
    ++serving_;
    held_ += pixels;
    peak_ = std::max(peak_, held_);
    changed_.notify_all(); // the next in the queue may fit beside it
    return Hold(this, pixels);
}

void DecodeBudget::giveBack(qint64 pixels)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        held_ -= pixels;
    }
    changed_.notify_all();
}

void DecodeBudget::setLimit(qint64 pixels)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        limit_ = std::max<qint64>(1, pixels);
    }
    // Waiters are woken because a raised limit may let the head of the queue fit.
    changed_.notify_all();
}

qint64 DecodeBudget::limit() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return limit_;
}

qint64 DecodeBudget::held() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return held_;
}

qint64 DecodeBudget::peak() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return peak_;
}

void DecodeBudget::resetPeak()
{
    std::lock_guard<std::mutex> hold(lock_);
    peak_ = held_;
}

DecodeBudget::Hold::Hold(Hold&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), pixels_(std::exchange(other.pixels_, 0))
{ }

DecodeBudget::Hold& DecodeBudget::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        pixels_ = std::exchange(other.pixels_, 0);
    }
    return *this;
}

DecodeBudget::Hold::~Hold()
{
    release();
}

void DecodeBudget::Hold::release()
{
    // exchange empties the hold before giving back, so its pixels are returned once however often
    // release runs.
    if (budget_)
        std::exchange(budget_, nullptr)->giveBack(std::exchange(pixels_, 0));
}
