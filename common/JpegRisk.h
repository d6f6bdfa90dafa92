#pragma once
// The one reader of a JPEG's markers, for the maker and both viewers: one
// walk over them tells the picture's shape, its colours (subsampling, the
// embedded profile) and its EXIF block (orientation, where the block lies).
// It is read before the picture is decoded: a small file can ask a decoder
// for gigabytes (a progressive picture keeps every coefficient of the whole
// image) or for minutes (thousands of scans, each a full pass). Such a
// picture is refused like a damaged one. These are the maker's own budgets
// for a decode of its own; what the album's players show as it is is
// stricter in places (JpegShowRule.h).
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
    std::string exif;    // that block's bytes
    int orientation = 1; // its EXIF orientation, 1 to 8
    // Some component's colours are stored at less than full resolution.
    bool subsampled = false;
    // The embedded colour profile (APP2 "ICC_PROFILE" pieces before the
    // first scan, joined in order); empty when there is none or a piece is
    // missing.
    std::string icc;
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
// more can matter (past kJpegMaxScans scans, for one). Any bytes at all may
// be given: what is no JPEG says isJpeg false.
JpegShape jpegShape(const unsigned char* data, size_t size);

// Empty when a JPEG of this shape is safe to decode (or is no JPEG);
// otherwise why decoding it would take too much memory or time: the
// picture is too large (one pass over it is already too much) or has too
// many scans.
std::string jpegDecodeRisk(const JpegShape& shape);

#ifndef _WIN32
// The same over a file (at most the file once, in small blocks).
JpegShape jpegShape(const std::string& path);

// The same of a file, read once.
std::string jpegDecodeRisk(const std::string& path);
#endif

} // namespace orv
