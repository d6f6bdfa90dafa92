#pragma once
// A look at a JPEG's markers before it is decoded: a small file can ask a
// decoder for gigabytes (a progressive picture keeps every coefficient of
// the whole image) or for minutes (thousands of scans, each a full pass).
// Such a picture is refused like a damaged one. These are the maker's own
// budgets for a decode of its own; what the album's players show as it is
// is stricter in places (JpegShowRule.h).
#include <cstddef>
#include <cstdint>
#include <string>

namespace orv {

struct JpegShape {
    bool isJpeg = false;      // starts with a JPEG start-of-image marker
    bool progressive = false; // SOF2 / SOF6 / SOF10 / SOF14
    int frame = 0;            // the start-of-frame marker: 0xc0 baseline, 0xc1 extended, 0xc2 progressive, ...
    int precision = 0;        // bits a sample
    int width = 0, height = 0, components = 0;
    int scans = 0;                      // start-of-scan markers seen
    std::uint64_t coefficientBytes = 0; // whole-image coefficient buffers
    std::uint64_t imageBlocks = 0;      // blocks of one pass over every component
    std::uint64_t scanBlocks = 0;       // blocks touched over all scans
    // The first EXIF block (an APP1 payload starting "Exif\0\0") before
    // the first scan, as an offset into the file; size 0: none.
    std::uint64_t exifAt = 0;
    std::uint32_t exifSize = 0;
};

// Budgets a single decode may ask for.
constexpr std::uint64_t kJpegCoefficientBudget = 256ull << 20;
// The maker reads a thousand scans of a small picture in moments (its
// decoder has no limit of its own; kJpegScanBlockBudget bounds the work), so
// it reads such a photo to write it anew for players that stop far sooner.
constexpr int kJpegMaxScans = 1000;
// Blocks decoded over all scans: a few seconds on a slow machine. A
// 100-megapixel progressive photo with libjpeg's own scan script needs
// half of it.
constexpr std::uint64_t kJpegScanBlockBudget = 25'000'000ull;

// Reads the markers of a JPEG's bytes in memory. Stops early where nothing
// more can matter (past kJpegMaxScans scans, for one).
JpegShape jpegShape(const unsigned char* data, size_t size);

#ifndef _WIN32
// The same over a file (at most the file once, in small blocks).
JpegShape jpegShape(const std::string& path);

// Empty when the file is no JPEG or one that is safe to decode; otherwise
// why decoding it would take too much memory or time: the picture is too
// large (one pass over it is already too much) or has too many scans.
std::string jpegDecodeRisk(const std::string& path);
#endif

} // namespace orv
