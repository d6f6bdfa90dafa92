#pragma once
// Whether a thumbnail stored in a photo file (a camera's EXIF thumbnail, a
// HEIF file's thumbnail item) shows the photo's own frame: as wide for its
// height, give or take the rounding of one side. A 4:3 thumbnail of a 3:2
// photo (letterboxed in black), one of a photo cropped or turned since, is
// not the photo. Both sizes as shown (or both as stored).

#include <QSize>

#include <algorithm>
#include <cstdlib>

inline bool storedThumbnailMatches(const QSize& thumbnail, const QSize& photo)
{
    if (thumbnail.isEmpty() || photo.isEmpty())
        return false;
    // The thumbnail's height from its width at the photo's ratio, or its
    // width from its height, within a pixel.
    const qint64 cross = qint64(thumbnail.width()) * photo.height() - qint64(thumbnail.height()) * photo.width();
    return std::llabs(cross) <= std::max(photo.width(), photo.height());
}
