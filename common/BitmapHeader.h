#pragma once
// A look at a bitmap's headers before it is decoded. A few bytes of
// run-length data can stand for 15000 x 15000 pixels, and a header can
// claim more rows than the file holds; decoders allocate the whole picture
// first and find out later. Such a file is refused before any pixel is
// allocated, in words the error box can show.
#include <cstddef>
#include <cstdint>
#include <string>

#include "JpegRisk.h"

namespace orv {

// One decoded picture may take what a JPEG decode may.
constexpr std::uint64_t kBitmapMemoryBudget = kJpegCoefficientBudget;

// The file header and the largest info header (BITMAPV5HEADER): all the
// check reads.
constexpr std::size_t kBitmapHeadBytes = 14 + 124;

enum BitmapCompression : std::uint32_t {
    kBitmapUncompressed = 0,
    kBitmapRle8 = 1,
    kBitmapRle4 = 2,
    kBitmapBitFields = 3,
};

struct BitmapHeader {
    bool isBitmap = false; // starts with "BM"
    std::int64_t width = 0;
    std::int64_t height = 0; // rows, positive whichever way they are stored
    bool topDown = false;    // a negative height in the file
    int bitsPerPixel = 0;
    std::uint32_t compression = kBitmapUncompressed;
    std::uint64_t pixelOffset = 0;  // where the pixel data starts
    std::uint64_t decodedBytes = 0; // the picture at 32 bits a pixel
    std::string refusal;            // why it must not be decoded; empty when it may
};

// head: the first headSize bytes of a file of fileSize bytes (the first
// kBitmapHeadBytes are enough; a whole file in memory will do).
BitmapHeader readBitmapHeader(const unsigned char* head, std::size_t headSize, std::uint64_t fileSize,
                              std::uint64_t budget = kBitmapMemoryBudget);

// Empty when the file is no bitmap (another decoder judges it) or one that
// is safe to decode; otherwise why decoding it must not be tried.
std::string bitmapDecodeRisk(const std::string& path, std::uint64_t budget = kBitmapMemoryBudget);

} // namespace orv
