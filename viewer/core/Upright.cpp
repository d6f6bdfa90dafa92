/*
 * Turns pictures upright by their EXIF orientation. uprightSize and decodeSize give the sizes
 * before and after turning. turnUpright then moves each pixel from its stored place to its upright
 * place.
 */
#include "Upright.h"

#include <cstring>

#include "Exif.h"

namespace orv {

Size uprightSize(Size stored, int orientation)
{
    return swapsSides(orientation) ? Size{stored.h, stored.w} : stored;
}

// Works in the upright frame and then goes back to the stored one, because the decoder writes
// stored rows. For example, Exact with want 1920x1080 and a side-swapping orientation gives
// 1080x1920. Natural gives stored unchanged.
Size decodeSize(Fit fit, Size want, Size stored, int orientation)
{
    Size shown = uprightSize(stored, orientation);
    if (fit == Fit::Box) {
        const Rect r = fitPhoto(shown, want);
        shown = {r.w, r.h};
    } else if (fit == Fit::Exact) {
        shown = want;
    }
    return uprightSize(shown, orientation);
}

void turnUpright(const uint32_t* src, size_t srcStride, Size stored, uint32_t* dst, size_t dstStride, int orientation)
{
    const int w0 = stored.w, h0 = stored.h;
    // Orientations outside 2..8 get a plain row-by-row copy, so dst must be at least w0 pixels
    // wide.
    if (orientation <= 1 || orientation > 8) {
        for (int y = 0; y < h0; ++y)
            std::memcpy(dst + size_t(y) * dstStride, src + size_t(y) * srcStride, size_t(w0) * 4);
        return;
    }
    const Size up = uprightSize(stored, orientation);
    // Each upright pixel from where it is stored.
    for (int y = 0; y < up.h; ++y) {
        uint32_t* o = dst + size_t(y) * dstStride;
        for (int x = 0; x < up.w; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w0 - 1 - x; break; // mirrored
            case 3:                         // upside down
                sx = w0 - 1 - x;
                sy = h0 - 1 - y;
                break;
            case 4: sy = h0 - 1 - y; break; // mirrored upside down
            case 5:                         // transposed
                sx = y;
                sy = x;
                break;
            case 6: // turned right
                sx = y;
                sy = h0 - 1 - x;
                break;
            case 7: // transversed
                sx = w0 - 1 - y;
                sy = h0 - 1 - x;
                break;
            case 8: // turned left
                sx = w0 - 1 - y;
                sy = x;
                break;
            }
            // For orientation 6, with stored 4x3 and upright 3x4, upright (0,0) reads stored
            // (0,2): the bottom-left pixel becomes the top-left one.
            o[x] = src[size_t(sy) * srcStride + size_t(sx)];
        }
    }
}

} // namespace orv
