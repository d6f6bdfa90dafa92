#pragma once
// A JPEG's EXIF block (APP1): the orientation tag and what it does to the
// picture's size, and where the small picture a camera stores beside the
// photo lies. Small and bounded: reads IFD0 and IFD1 only, never outside
// the block.

#include <cstddef>
#include <cstdint>

namespace orv {

struct ExifFacts {
    int orientation = 1; // 1 to 8; 1 (upright) when the block has none usable
    // The stored thumbnail (a JPEG), as offsets into the block; size 0: none.
    size_t thumbnailAt = 0;
    size_t thumbnailSize = 0;
};

// data: the APP1 payload (starting with "Exif\0\0").
ExifFacts readExif(const uint8_t* data, size_t size);

inline int exifOrientation(const uint8_t* data, size_t size)
{
    return readExif(data, size).orientation;
}

// Orientations 5 to 8 turn the picture a quarter: width and height swap.
inline bool swapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

} // namespace orv
