#pragma once
// Bitmaps written byte by byte, so a test can make any header, honest or
// lying: a few bytes of run-length data that claim 15000 x 15000 pixels,
// rows the file does not hold, depths and compressions no decoder knows.

#include <QByteArray>
#include <QtEndian>

#include <cstdlib>

namespace HostileBitmap {

inline void put16(QByteArray& b, int at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}

inline void put32(QByteArray& b, int at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

// A file header, an info header of infoSize bytes (12: the old core
// header), a grey palette for depths up to 8, then pixels. A negative
// height stores the rows top-down.
inline QByteArray make(qint32 width, qint32 height, int bitsPerPixel, quint32 compression, const QByteArray& pixels,
                       quint32 infoSize = 40)
{
    const int colours = bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;
    const int entry = infoSize == 12 ? 3 : 4;
    const int masks = compression == 3 && infoSize == 40 ? 12 : 0;
    const int offset = 14 + int(infoSize) + masks + colours * entry;
    QByteArray b(offset, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, quint32(offset + pixels.size()));
    put32(b, 10, quint32(offset));
    put32(b, 14, infoSize);
    if (infoSize == 12) {
        put16(b, 18, quint16(width));
        put16(b, 20, quint16(height));
        put16(b, 22, 1);
        put16(b, 24, quint16(bitsPerPixel));
    } else {
        put32(b, 18, quint32(width));
        put32(b, 22, quint32(height));
        put16(b, 26, 1);
        put16(b, 28, quint16(bitsPerPixel));
        put32(b, 30, compression);
        put32(b, 34, quint32(pixels.size()));
        if (compression == 3) { // 5-6-5 or 8-8-8 masks, after the header or inside it
            const bool wide = bitsPerPixel == 32;
            put32(b, 54, wide ? 0xff0000u : 0xf800u);
            put32(b, 58, wide ? 0x00ff00u : 0x07e0u);
            put32(b, 62, wide ? 0x0000ffu : 0x001fu);
        }
    }
    const int palette = 14 + int(infoSize) + masks;
    for (int i = 0; i < colours; ++i) {
        const char grey = char(colours > 1 ? i * 255 / (colours - 1) : 0);
        for (int c = 0; c < 3; ++c)
            b[palette + i * entry + c] = grey;
    }
    return b + pixels;
}

// Uncompressed rows of one byte value, each padded to four bytes.
inline QByteArray rows(qint32 width, qint32 height, int bitsPerPixel, char value = '\x55')
{
    const int row = int((qint64(width) * bitsPerPixel + 31) / 32 * 4);
    return QByteArray(row * std::abs(height), value);
}

// Run-length data: in each of the first `lines` rows a run of `runs` x 255
// pixels of colour 1, then the end of the bitmap. Every other pixel is
// colour 0, as decoders fill what the data leaves out.
inline QByteArray runs(int lines, int runsPerLine)
{
    QByteArray d;
    for (int y = 0; y < lines; ++y) {
        for (int r = 0; r < runsPerLine; ++r)
            d += QByteArray("\xff\x11", 2);
        d += QByteArray("\x00\x00", 2); // end of line
    }
    d += QByteArray("\x00\x01", 2); // end of bitmap
    return d;
}

// An RLE8 bitmap of any size in a few hundred bytes of pixel data.
inline QByteArray rle8(qint32 width, qint32 height)
{
    return make(width, height, 8, 1, runs(4, 2));
}

} // namespace HostileBitmap
