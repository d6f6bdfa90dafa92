#pragma once
// Photos made into JPEGs on threads of their own, a few photos ahead of the
// one taken, handed out in order: the album's copies and the preview go on
// one photo after another while every core converts.

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

#include "album/LookAheadPool.h"
#include "album/PhotoConverter.h"

class PhotoConversions {
public:
    using Make = std::function<ConvertedPhoto(const QString& source)>;
    // make runs on the threads, once for each source.
    PhotoConversions(const QStringList& sources, int threads, Make make);
    // Waits for the conversions under way; none starts after.
    ~PhotoConversions();
    PhotoConversions(const PhotoConversions&) = delete;
    PhotoConversions& operator=(const PhotoConversions&) = delete;

    // Source i's JPEG once it is there (within wait); false meanwhile.
    // Sources are taken in ascending order.
    bool take(int i, ConvertedPhoto* out, std::chrono::milliseconds wait);

    // How long a caller waits before it lets its window in again.
    static constexpr std::chrono::milliseconds kWaitStep{50};

private:
    // Kept while any conversions run (see the .cpp).
    struct LargeBuffersKept {
        LargeBuffersKept();
        ~LargeBuffersKept();
    };
    const LargeBuffersKept keep_;
    LookAheadPool<ConvertedPhoto> pool_;
};
