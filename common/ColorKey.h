#pragma once
// A bitmap photo is drawn transparently, in the album and in the maker's
// preview alike: every pixel of its bottom-left pixel's colour lets the
// background through. Works on 32-bit pixels of the form 0xAARRGGBB (Qt's
// ARGB32, SDL's ARGB8888) in place.

#include <cstddef>
#include <cstdint>

namespace orv {

inline uint32_t bottomLeftKey(const uint32_t* pixels, int height, size_t stridePixels)
{
    return pixels[size_t(height - 1) * stridePixels] & 0x00ffffffu;
}

// Makes every pixel of the key colour fully transparent (0) and every other
// one opaque.
inline void keyOutBottomLeft(uint32_t* pixels, int width, int height, size_t stridePixels)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    const uint32_t key = bottomLeftKey(pixels, height, stridePixels);
    for (int y = 0; y < height; ++y) {
        uint32_t* line = pixels + size_t(y) * stridePixels;
        for (int x = 0; x < width; ++x)
            line[x] = (line[x] & 0x00ffffffu) == key ? 0u : (line[x] | 0xff000000u);
    }
}

} // namespace orv
