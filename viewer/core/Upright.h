#pragma once
// A picture turned upright by its EXIF orientation (1 to 8), and the size it
// is decoded at so that, once upright, it has the size it is shown at. The
// native players decode in the stored orientation (scaled in the decoder,
// where it is cheap) and turn the small result upright.

#include <cstddef>
#include <cstdint>

#include "PhotoFit.h"

namespace orv {

enum class Fit {
    Box,     // the photo fit rule into the given box
    Exact,   // exactly the given size (a stretched background)
    Natural, // its own upright size (background tiles)
};

// Its size once upright: orientations 5 to 8 swap the sides.
Size uprightSize(Size stored, int orientation);

// The size to decode a picture of `stored` size at, in its stored
// orientation, so that upright it is `want` fitted by `fit`.
Size decodeSize(Fit fit, Size want, Size stored, int orientation);

// 32-bit pixels of a picture of `stored` size, turned upright into dst
// (uprightSize(stored, orientation) big). Strides in pixels. An orientation
// out of 1..8 counts as 1.
void turnUpright(const uint32_t* src, size_t srcStride, Size stored, uint32_t* dst, size_t dstStride, int orientation);

} // namespace orv
