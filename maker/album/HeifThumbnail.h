#pragma once
// HEIF photos (HEIC from phones, AVIF) made small for the photo list with
// libheif: the thumbnail a phone stores in the file where it is large
// enough, else the photo itself. Upright by the file's own rotation and
// mirroring.

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

namespace HeifThumbnail {

// Whether a file starting with these bytes is a HEIF file (by its content,
// not its name). Twelve bytes are enough.
bool isHeif(QByteArrayView head);

struct Result {
    QImage image;  // fits the box; null on failure
    QSize natural; // the photo's upright size
    QString error; // why it cannot be shown
};

// Fits the picture into box (never enlarged).
Result read(const QString& path, const QSize& box);

} // namespace HeifThumbnail
