#pragma once
// Makes the JPEG an album carries for a photo its players cannot show as it
// is (a HEIC, a PNG, a WebP, a CMYK or wide-gamut JPEG, a JPEG of more scans
// than a browser shows, ...): upright, in sRGB, at full size (within the
// players' one JPEG rule, common/JpegShowRule.h), opaque, baseline, quality
// kQuality with optimised Huffman tables; chroma halved where the source
// already stores it so (HEIC, AVIF, lossy WebP, a subsampled JPEG), kept
// whole otherwise (screenshots keep sharp coloured edges). No metadata:
// nothing can turn it again.

#include <QByteArray>
#include <QImage>
#include <QString>

struct ConvertedPhoto {
    QByteArray jpeg;
    QString error; // why it could not be made; empty when made
};

class PhotoConverter {
public:
    static constexpr int kQuality = 92;
    // Raised whenever the JPEGs made here change: those kept from an
    // earlier version are made again.
    static constexpr int kVersion = 1;

    // oneThread: several photos are converted side by side.
    static ConvertedPhoto convert(const QString& path, bool oneThread = false);
    // An opaque picture as a JPEG (RGB32, RGB888, RGBX8888 and grey go in as
    // they are, other formats are converted first).
    static QByteArray encode(const QImage& image, bool fullChroma, QString* error);
};
