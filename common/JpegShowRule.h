#pragma once
// The one rule of what a JPEG may be for every player of an album to show it
// as it is: the Linux viewer (libjpeg-turbo), viewer.exe (WIC) and the web
// page in Chromium, Firefox and WebKit. The maker copies a JPEG within it
// byte for byte and writes any other it can read anew (baseline, within it);
// both viewers refuse what lies beyond it, in the same words. Each limit is
// the strictest player's, found by trying each with pictures at the edge
// (tests/support/JpegWriter.h makes them).
#include <cstdint>
#include <string>

#include "JpegRisk.h"

namespace orv {

struct JpegShowLimits {
    // Chromium gives up on a JPEG of 100 scans or more, Firefox at 1000;
    // WebKit, libjpeg and WIC not at 2080 (bench/jpeg_players.sh).
    int maxScans = 99;
    // libjpeg's own ceiling, in every engine and viewer: 65535 is refused by
    // all three browsers.
    int maxSide = 65500;
    // The Linux viewer decodes a tiled background at its own size, four bytes
    // a pixel, within 256 MB, as the web page decodes every photo whole.
    // (Chromium and Firefox stop between 400 and 537 million pixels.) The
    // maker's own budget for a whole decode is the same, so a JPEG of more
    // pixels is refused there rather than written smaller.
    std::uint64_t maxPixels = 64ull << 20;
    // A progressive picture keeps every coefficient until its last scan, in
    // every decoder: the Linux viewer's budget, and the maker's.
    std::uint64_t maxCoefficientBytes = kJpegCoefficientBudget;
    // The Linux viewer reads the file whole before it decodes it.
    std::uint64_t maxFileBytes = 128ull << 20;
};

inline constexpr JpegShowLimits kJpegShowLimits{};

// Empty when every player shows the JPEG of this shape and size as it is;
// otherwise why not, in words a message box shows. A file that is no JPEG,
// or is damaged before its frame header, is left to the decoder. Only
// Huffman-coded 8-bit baseline, extended and progressive frames: Firefox
// shows no arithmetic coding, and the Linux viewer's libjpeg no lossless,
// hierarchical or 12-bit frame.
std::string jpegShowRefusal(const JpegShape& shape, std::uint64_t fileBytes,
                            const JpegShowLimits& limits = kJpegShowLimits);

// The size a picture of width x height is written at so that every player
// shows it: the same, or fitted within the limits' sides and pixels.
void fitJpegShowLimits(int& width, int& height, const JpegShowLimits& limits = kJpegShowLimits);

} // namespace orv
