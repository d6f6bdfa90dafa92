#pragma once
// Decodes a photo or background file into an SDL surface at the size it is
// shown: JPEG through libjpeg-turbo (scaled in the DCT, then reduced by area
// averaging as it is decoded, EXIF orientation applied), BMP through SDL
// with its bottom-left colour keyed out. Every decode is bounded in memory
// and scans (a JPEG by the album's one rule, JpegShowRule.h) and can be
// abandoned between rows.

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "JpegShowRule.h"
#include "ShowLayout.h"
#include "Upright.h"

namespace orv {

struct DecodeLimits {
    size_t maxMemory = size_t(256) << 20; // what one decode may allocate
    // What a JPEG may be: the album's one rule, so this viewer shows what
    // the others show and refuses what they refuse, in the same words.
    JpegShowLimits jpeg = kJpegShowLimits;
    size_t maxFileBytes = size_t(kJpegShowLimits.maxFileBytes);
};

// How a JPEG was shared between two cores.
enum class Split {
    None,    // one core
    Skip,    // the second entropy-decoded past the upper half, then decoded the lower
    Restart, // the second started at a restart marker half way down
};

struct DecodedSurface {
    SDL_Surface* surface = nullptr; // owned by the caller
    std::string error;              // why not, when surface is null
    Split split = Split::None;
    double secondCoreMs = 0; // processor time of the second core's half
};

// Ways to decode a JPEG that bench_viewer compares; the defaults are the viewer's.
struct JpegTuning {
    int scaleSteps = 0;          // DCT scales below the smallest that covers the shown size (enlarged after);
                                 // negative: above it, -8 the full size
    bool fastIdct = false;       // JDCT_IFAST instead of JDCT_ISLOW
    bool fancyUpsampling = true; // false: libjpeg's merged upsampling
    // Two cores and no restart markers: the second entropy-decodes past the upper half.
    bool skipToSplit = true;
};

struct DecodeOptions {
    const std::atomic<bool>* abandon = nullptr; // set: the decode stops between rows
    DecodeLimits limits;
    // A photo's bitmap is keyed by its bottom-left colour; a background's is not.
    bool keyBmp = true;
    // Of opaque JPEGs: the window's format (ARGB8888 or RGB888), so painting only copies.
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    // 2: a big single-scan JPEG is decoded in two halves on two cores (at
    // once when it has restart markers).
    int threads = 1;
    JpegTuning jpeg;
};

DecodedSurface decodeSurface(const std::string& path, Fit fit, Size size, const DecodeOptions& options);
DecodedSurface decodeSurface(const std::string& path, Fit fit, Size size, const std::atomic<bool>* abandon = nullptr,
                             const DecodeLimits& limits = {}, bool keyBmp = true);

// The picture turned upright by its EXIF orientation (1-8); src is taken.
SDL_Surface* turnUpright(SDL_Surface* src, int orientation);

// Scales a 32-bit surface (linear, halving first for big reductions).
SDL_Surface* scaleSurface(SDL_Surface* src, int w, int h);

// Lower-case extension, with the dot.
std::string extensionOf(const std::string& path);

} // namespace orv
