// Any bytes read as a JPEG's markers: no crash, no hang, and a shape that
// holds together (sizes are 16-bit fields, counts never negative); the
// players' one rule judges any shape.
#include <cstdint>
#include <cstdlib>

#include "JpegShowRule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const orv::JpegShape s = orv::jpegShape(data, size);
    const bool startsLikeJpeg = size >= 2 && data[0] == 0xff && data[1] == 0xd8;
    if (s.isJpeg != startsLikeJpeg)
        std::abort();
    if (!s.isJpeg && (s.width || s.height || s.components || s.scans || s.coefficientBytes))
        std::abort();
    if (s.width < 0 || s.width > 0xffff || s.height < 0 || s.height > 0xffff || s.components < 0 || s.components > 255
        || s.scans < 0)
        std::abort();
    const std::string refusal = orv::jpegShowRefusal(s, size);
    if (!s.isJpeg && !refusal.empty())
        std::abort();
    return 0;
}
