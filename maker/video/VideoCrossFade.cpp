/*
 * Blends two YUV 4:2:0 frames into a third, row by row and plane by plane, weighting each byte by
 * share out of 256 and rounding to the nearest value.
 */
#include "video/VideoCrossFade.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstddef>
#include <cstdint>

namespace {

// Written so the compiler turns it into vector code: a fade frame at 1080p
// is three million of these.
void mixLine(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict out, int n, uint16_t keep,
             uint16_t take)
{
    // Each product fits 16 bits (255 × 256 = 65280), and adding 128 before the shift rounds, so
    // a=200, b=100 at share 64 gives (38400 + 6400 + 128) >> 8 = 175.
    for (int x = 0; x < n; ++x)
        out[x] = uint8_t((uint16_t(a[x] * keep) + uint16_t(b[x] * take) + 128u) >> 8);
}

} // namespace

void VideoCrossFade::mix(const AVFrame* from, const AVFrame* to, int share, AVFrame* out)
{
    const auto take = uint16_t(share), keep = uint16_t(256 - share);
    for (int plane = 0; plane < 3; ++plane) {
        // Planes 1 and 2 are chroma at half size rounded up, so a width of 1921 mixes 961 bytes a
        // row; each frame's own linesize steps its rows, since their padding may differ.
        const int w = plane ? (out->width + 1) / 2 : out->width;
        const int h = plane ? (out->height + 1) / 2 : out->height;
        for (int y = 0; y < h; ++y)
            mixLine(from->data[plane] + ptrdiff_t(y) * from->linesize[plane],
                    to->data[plane] + ptrdiff_t(y) * to->linesize[plane],
                    out->data[plane] + ptrdiff_t(y) * out->linesize[plane], w, keep, take);
    }
}
