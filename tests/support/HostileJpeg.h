#pragma once
// JPEGs that attack a decoder, made in the test: one that claims a huge
// progressive picture, and one with thousands of scans.

#include <QByteArray>
#include <QImage>

#include "JpegWriter.h"

namespace HostileJpeg {

// A grey w x h progressive JPEG through libjpeg; flat but for a few
// stripes, so every scan stays small.
inline QByteArray progressiveGrey(int w, int h)
{
    QImage img(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        uchar* p = img.scanLine(y);
        for (int x = 0; x < w; ++x)
            p[x] = uchar(x < 64 ? 40 : 200);
    }
    JpegWriter::Options o;
    o.quality = 75;
    o.restartRows = 0;
    o.grey = true;
    o.progressive = true;
    return JpegWriter::encode(img, o);
}

// A small progressive JPEG whose frame header says width x height.
inline QByteArray claimsSize(int width, int height)
{
    QByteArray jpeg = progressiveGrey(16, 16);
    const int sof = jpeg.indexOf(QByteArray("\xff\xc2", 2));
    if (sof < 0)
        return {};
    // SOF2: length(2) precision(1) height(2) width(2)
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xff);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xff);
    return jpeg;
}

// A w x h progressive JPEG whose last scan is repeated until it has about
// `scans` scans.
inline QByteArray manyScans(int w, int h, int scans)
{
    QByteArray jpeg = progressiveGrey(w, h);
    const int last = jpeg.lastIndexOf(QByteArray("\xff\xda", 2));
    const int eoi = jpeg.lastIndexOf(QByteArray("\xff\xd9", 2));
    if (last < 0 || eoi < last)
        return {};
    const QByteArray scan = jpeg.mid(last, eoi - last);
    QByteArray out = jpeg.left(eoi);
    out.reserve(out.size() + scan.size() * scans + 2);
    for (int i = 0; i < scans; ++i)
        out += scan;
    out += QByteArray("\xff\xd9", 2);
    return out;
}

} // namespace HostileJpeg
