/*
 * Reads the orientation value from an EXIF APP1 payload by walking the TIFF header and the first
 * IFD. Every offset is checked against the buffer, and any failure yields 1.
 */
#include "Exif.h"

#include <cstring>

namespace orv {

int exifOrientation(const uint8_t* d, size_t n)
{
    // The six-byte EXIF marker and the eight-byte TIFF header must both be present before any
    // read.
    if (!d || n < 6 + 8 || std::memcmp(d, "Exif\0\0", 6) != 0)
        return 1;
    const uint8_t* t = d + 6; // TIFF header
    const size_t tn = n - 6;
    bool le;
    if (t[0] == 'I' && t[1] == 'I')
        le = true;
    else if (t[0] == 'M' && t[1] == 'M')
        le = false;
    else
        return 1;
    auto u16 = [&](size_t o) -> uint32_t {
        return le ? uint32_t(t[o] | t[o + 1] << 8) : uint32_t(t[o] << 8 | t[o + 1]);
    };
    auto u32 = [&](size_t o) -> uint32_t {
        return le ? uint32_t(t[o]) | uint32_t(t[o + 1]) << 8 | uint32_t(t[o + 2]) << 16 | uint32_t(t[o + 3]) << 24
                  : uint32_t(t[o]) << 24 | uint32_t(t[o + 1]) << 16 | uint32_t(t[o + 2]) << 8 | uint32_t(t[o + 3]);
    };
    if (u16(2) != 42)
        return 1;
    const uint32_t ifd = u32(4);
    // The IFD must start after the header and leave room for its two-byte entry count.
    if (ifd < 8 || size_t(ifd) + 2 > tn)
        return 1;
    const uint32_t count = u16(ifd);
    for (uint32_t i = 0; i < count; ++i) {
        // Each entry is 12 bytes: tag, type, count, then the value field. A SHORT value sits in
        // the field's first two bytes, at e + 8.
        const size_t e = size_t(ifd) + 2 + size_t(i) * 12;
        if (e + 12 > tn)
            return 1;
        if (u16(e) != 0x0112)
            continue;
        if (u16(e + 2) != 3 || u32(e + 4) < 1) // SHORT
            return 1;
        const uint32_t v = u16(e + 8);
        return v >= 1 && v <= 8 ? int(v) : 1;
    }
    return 1;
}

} // namespace orv
