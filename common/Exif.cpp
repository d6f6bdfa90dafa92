/*
 * Parses an EXIF APP1 payload as TIFF. After the prefix and the byte-order mark, it walks IFD0 for
 * the first orientation tag, then follows IFD0's next-IFD link to IFD1 for the thumbnail's offset
 * and length. Reads stay inside the payload, and any malformed step returns what was found so far.
 */
#include "Exif.h"

#include <cstring>

namespace orv {

ExifFacts readExif(const uint8_t* d, size_t n)
{
    ExifFacts out;
    // Fourteen bytes cover the six-byte prefix and the eight-byte TIFF header that u16(2) and
    // u32(4) read.
    if (!d || n < 6 + 8 || std::memcmp(d, "Exif\0\0", 6) != 0)
        return out;
    const uint8_t* t = d + 6; // TIFF header; every offset counts from here
    const size_t tn = n - 6;
    bool le;
    if (t[0] == 'I' && t[1] == 'I')
        le = true;
    else if (t[0] == 'M' && t[1] == 'M')
        le = false;
    else
        return out;
    auto u16 = [&](size_t o) -> uint32_t {
        return le ? uint32_t(t[o] | t[o + 1] << 8) : uint32_t(t[o] << 8 | t[o + 1]);
    };
    auto u32 = [&](size_t o) -> uint32_t {
        return le ? uint32_t(t[o]) | uint32_t(t[o + 1]) << 8 | uint32_t(t[o + 2]) << 16 | uint32_t(t[o + 3]) << 24
                  : uint32_t(t[o]) << 24 | uint32_t(t[o + 1]) << 16 | uint32_t(t[o + 2]) << 8 | uint32_t(t[o + 3]);
    };
    // A SHORT or LONG entry's one value.
    auto value = [&](size_t e) -> int64_t {
        // A count of exactly one is required; then a SHORT or LONG value sits at the start of the
        // value field, e + 8.
        if (u32(e + 4) != 1)
            return -1;
        switch (u16(e + 2)) {
        case 3: return u16(e + 8);
        case 4: return u32(e + 8);
        default: return -1;
        }
    };
    if (u16(2) != 42)
        return out;

    // IFD0: the photo's own tags; its end points to IFD1, the thumbnail's.
    const uint32_t ifd0 = u32(4);
    if (ifd0 < 8 || size_t(ifd0) + 2 > tn)
        return out;
    const uint32_t count0 = u16(ifd0);
    size_t e = size_t(ifd0) + 2;
    bool orientationSeen = false;
    // e moves 12 bytes even for skipped entries, so after the loop it points at the next-IFD
    // offset. Only the first 0x0112 entry decides, and a value such as 9 gives 1.
    for (uint32_t i = 0; i < count0; ++i, e += 12) {
        if (e + 12 > tn)
            return out;
        if (u16(e) != 0x0112 || orientationSeen)
            continue;
        orientationSeen = true;
        if (u16(e + 2) != 3 || u32(e + 4) < 1) // SHORT
            continue;
        const uint32_t v = u16(e + 8);
        out.orientation = v >= 1 && v <= 8 ? int(v) : 1;
    }
    if (e + 4 > tn)
        return out;
    const uint32_t ifd1 = u32(e);
    // An IFD1 that points back into IFD0 is no thumbnail's.
    if (ifd1 == 0 || ifd1 < 8 || size_t(ifd1) + 2 > tn || ifd1 == ifd0)
        return out;
    const uint32_t count1 = u16(ifd1);
    int64_t at = -1, size = -1;
    for (uint32_t i = 0; i < count1; ++i) {
        const size_t f = size_t(ifd1) + 2 + size_t(i) * 12;
        if (f + 12 > tn)
            return out;
        if (u16(f) == 0x0201) // JPEGInterchangeFormat
            at = value(f);
        else if (u16(f) == 0x0202) // JPEGInterchangeFormatLength
            size = value(f);
    }
    // The subtraction keeps at + size from overflowing. For example, at 200 and size 5000 with tn
    // 6000 pass, and thumbnailAt becomes 206, counted from the payload's start.
    if (at < 8 || size <= 0 || uint64_t(at) > tn || uint64_t(size) > tn - uint64_t(at))
        return out;
    out.thumbnailAt = 6 + size_t(at);
    out.thumbnailSize = size_t(size);
    return out;
}

} // namespace orv
