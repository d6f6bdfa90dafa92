#pragma once
// The small picture a camera stores in a JPEG's EXIF data: read in a
// millisecond where decoding the photo, even scaled, takes tens. It stands
// in for the photo's thumbnail while the real one is made, and only when it
// plainly shows the photo: as wide for its height (give or take rounding),
// no tiny placeholder, a whole JPEG. Turned upright as the photo is. Any
// thread.

#include <QImage>
#include <QSize>
#include <QString>

struct ExifThumbnail {
    QImage image;  // upright; null when the file holds none usable
    QSize natural; // the photo's upright size, from its headers

    // box: device pixels the stand-in is brought to, the size the real
    // thumbnail will have (so nothing jumps when it arrives).
    static ExifThumbnail read(const QString& path, int box);

    // Whether an EXIF thumbnail of this size can stand for the photo (both
    // as stored, before any turn): no tiny placeholder, the photo's frame.
    static bool standsFor(const QSize& thumbnail, const QSize& photo);
};
