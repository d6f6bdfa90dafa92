/*
 * Judges from the first bytes of a BMP file whether it can be decoded within a memory budget,
 * without reading any pixels. readBitmapHeader parses the file header and either the 12-byte OS/2
 * info header or one of 40 or more bytes. It then checks size, colour depth, compression, the
 * decoded size at four bytes a pixel and whether the pixel rows fit in the file, and records the
 * first failing check as the refusal text. bitmapDecodeRisk reads the head and size of a file and
 * passes on a refusal only for files that begin with "BM".
 */
#include "BitmapHeader.h"

#include <cstdio>

#include "FileIo.h"

namespace orv {
namespace {

std::uint32_t le16(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

std::uint32_t le32(const unsigned char* p)
{
    return le16(p) | le16(p + 2) << 16;
}

std::string megabytes(std::uint64_t bytes)
{
    // Rounds up: 1 byte gives "1 MB", 2^20 + 1 bytes gives "2 MB".
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

std::string damaged(const std::string& why)
{
    return "the bitmap is damaged: " + why;
}

} // namespace

BitmapHeader readBitmapHeader(const unsigned char* head, std::size_t headSize, std::uint64_t fileSize,
                              std::uint64_t budget)
{
    BitmapHeader h;
    // No byte the file does not have is trusted, even when the buffer is larger.
    if (headSize > fileSize)
        headSize = std::size_t(fileSize);
    if (!head || headSize < 2 || head[0] != 'B' || head[1] != 'M') {
        h.refusal = "the file is not a bitmap";
        return h;
    }
    // From here on, every refusal describes a real bitmap; before it, the file is treated as not
    // one.
    h.isBitmap = true;
    // The file header's own size field and the info header's image size are
    // often wrong in real files; decoders ignore them, and so does this.
    if (headSize < 14 + 4) {
        h.refusal = damaged("its header is cut short");
        return h;
    }
    h.pixelOffset = le32(head + 10);
    const std::uint32_t infoSize = le32(head + 14);
    const bool core = infoSize == 12; // OS/2 1.x: 16-bit sizes, no compression
    if (!core && infoSize < 40) {
        h.refusal = "the bitmap's header is of an unknown kind (" + std::to_string(infoSize) + " bytes)";
        return h;
    }
    // The core header is read up to its bits field (12 bytes), while the longer one is read up to
    // compression, at offsets 16 to 19.
    if (fileSize < 14 + std::uint64_t(infoSize) || headSize < 14 + std::size_t(core ? 12 : 20)) {
        h.refusal = damaged("its header is cut short");
        return h;
    }
    const unsigned char* info = head + 14;
    std::int64_t width, height;
    if (core) {
        width = le16(info + 4);
        height = le16(info + 6);
        h.bitsPerPixel = int(le16(info + 10));
    } else {
        // The signed height carries the row order; core sizes are unsigned 16-bit, so they are
        // never negative.
        width = std::int32_t(le32(info + 4));
        height = std::int32_t(le32(info + 8));
        h.bitsPerPixel = int(le16(info + 14));
        h.compression = le32(info + 16);
    }
    if (width <= 0 || height == 0) {
        h.refusal = damaged("it claims a size of " + std::to_string(width) + " x " + std::to_string(height));
        return h;
    }
    h.topDown = height < 0;
    h.width = width;
    // A height of -600 gives topDown with a height of 600.
    h.height = height < 0 ? -height : height;

    switch (h.bitsPerPixel) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default:
        h.refusal = "the bitmap has an unsupported colour depth (" + std::to_string(h.bitsPerPixel) + " bits)";
        return h;
    }
    switch (h.compression) {
    case kBitmapUncompressed: break;
    case kBitmapRle8:
    case kBitmapRle4:
        // RLE8 requires 8 bits a pixel and RLE4 requires 4.
        if (h.bitsPerPixel != (h.compression == kBitmapRle8 ? 8 : 4)) {
            h.refusal = damaged("its compression does not fit its colour depth");
            return h;
        }
        // Run-length rows go bottom-up only.
        if (h.topDown) {
            h.refusal = damaged("its compressed rows are stored top-down");
            return h;
        }
        break;
    case kBitmapBitFields:
        if (h.bitsPerPixel != 16 && h.bitsPerPixel != 32) {
            h.refusal = damaged("its compression does not fit its colour depth");
            return h;
        }
        break;
    default: // JPEG or PNG inside, or unknown
        h.refusal =
            "the bitmap is compressed in a way this program cannot read (" + std::to_string(h.compression) + ")";
        return h;
    }

    // At most 2^31 x 2^31 pixels: the product fits, four times it may not.
    const std::uint64_t pixels = std::uint64_t(h.width) * std::uint64_t(h.height);
    // 4000 x 3000 gives 48,000,000 bytes, reported as "46 MB".
    h.decodedBytes = pixels > UINT64_MAX / 4 ? UINT64_MAX : pixels * 4;
    if (h.decodedBytes > budget) {
        h.refusal = "the picture (" + std::to_string(h.width) + " x " + std::to_string(h.height)
                    + ") is too large: it needs " + megabytes(h.decodedBytes) + ", more than the " + megabytes(budget)
                    + " one picture may take";
        return h;
    }

    // The pixels must start after both headers and inside the file, which also keeps the
    // subtraction below from wrapping.
    if (h.pixelOffset < 14 + std::uint64_t(infoSize) || h.pixelOffset >= fileSize) {
        h.refusal = damaged("its pixels would start outside the file");
        return h;
    }
    // Compressed data can stand for any number of rows; plain rows cannot.
    if (h.compression == kBitmapUncompressed || h.compression == kBitmapBitFields) {
        const std::uint64_t bits = std::uint64_t(h.width) * std::uint64_t(h.bitsPerPixel);
        const std::uint64_t row = (bits + 31) / 32 * 4;
        // Some writers leave out the last row's padding.
        const std::uint64_t needed = row * std::uint64_t(h.height - 1) + (bits + 7) / 8;
        if (fileSize - h.pixelOffset < needed) {
            h.refusal = damaged("the file ends before its last row (it holds " + std::to_string(fileSize)
                                + " bytes, its pixels need " + std::to_string(h.pixelOffset + needed) + ")");
            return h;
        }
    }
    return h;
}

std::string bitmapDecodeRisk(const std::string& path, std::uint64_t budget)
{
    // Checked before the open, which would wait on a FIFO.
    if (!isRegularFile(path))
        return {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened yields no refusal.
    if (!f)
        return {};
    unsigned char head[kBitmapHeadBytes];
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::uint64_t fileSize = got;
    // The file size is taken as the bytes read unless a full head was read, and only then is the
    // end seeked.
    if (got == sizeof head && std::fseek(f, 0, SEEK_END) == 0) {
        const long end = std::ftell(f);
        // Beyond a long (2 GB on Windows): large enough for any header.
        fileSize = end >= 0 ? std::uint64_t(end) : UINT64_MAX;
    }
    std::fclose(f);
    const BitmapHeader h = readBitmapHeader(head, got, fileSize, budget);
    // Non-bitmaps give an empty string, as does a bitmap whose header passes every check.
    return h.isBitmap ? h.refusal : std::string();
}

} // namespace orv
