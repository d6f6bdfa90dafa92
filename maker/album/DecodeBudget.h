#pragma once
// The pixels large decodes may hold at once, one budget for the whole
// program: a compile's conversions, the window's background conversions,
// the preview, thumbnails and the video export's frames all reserve what
// they decode before they decode it, and wait while others hold the rest.
// So a few 48-megapixel photos on a few cores take the memory of one.
//
// Waiting is first come, first served. A decode larger than the whole
// budget waits until nothing is held, then runs alone. A small decode (at
// most a sixteenth of the budget: a thumbnail, a scaled-down JPEG) neither
// waits nor counts, so the window's thumbnails never queue behind a large
// conversion. A decode reserves once: what it calls is told it holds its
// pixels (PictureRequest::reserved), or it could wait for itself.

#include <QtGlobal>

#include <condition_variable>
#include <mutex>

class DecodeBudget {
public:
    // About 300 MB of decoded pixels at the few bytes a pixel a decode and
    // its conversions take.
    static constexpr qint64 kDefaultPixels = 40'000'000;

    explicit DecodeBudget(qint64 pixels = kDefaultPixels);
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // The one every decode of this program reserves from.
    static DecodeBudget& shared();

    // A reservation, handed back when it goes.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        ~Hold();
        void release();
        qint64 pixels() const { return pixels_; }

    private:
        friend class DecodeBudget;
        Hold(DecodeBudget* budget, qint64 pixels) : budget_(budget), pixels_(pixels) { }
        DecodeBudget* budget_ = nullptr;
        qint64 pixels_ = 0;
    };

    // Waits until these pixels may be decoded.
    Hold reserve(qint64 pixels);

    void setLimit(qint64 pixels);
    qint64 limit() const;
    qint64 held() const;
    // The most held at once since the last resetPeak().
    qint64 peak() const;
    void resetPeak();

private:
    void giveBack(qint64 pixels);

    mutable std::mutex lock_;
    std::condition_variable changed_;
    qint64 limit_;
    qint64 held_ = 0;
    qint64 peak_ = 0;
    quint64 nextTicket_ = 0; // the next waiting decode's place in the queue
    quint64 serving_ = 0;    // the place whose turn it is
};
