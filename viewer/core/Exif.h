#pragma once
// The orientation tag of a JPEG's EXIF block (APP1), and what it does to
// the picture's size. Small and bounded: reads only the first IFD.

#include <cstddef>
#include <cstdint>

namespace orv {

// data: the APP1 payload (starting with "Exif\0\0"). 1 (upright) when the
// block has no usable orientation.
int exifOrientation(const uint8_t* data, size_t size);

// Orientations 5 to 8 turn the picture a quarter: width and height swap.
inline bool swapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

} // namespace orv
