#include "album/ExifThumbnail.h"

#include "album/StoredThumbnail.h"

#include "common/Exif.h"
#include "common/JpegRisk.h"
#include "common/PhotoFit.h"
#include "project/NativePath.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

namespace {

// Cameras store 160 x 120 and more; anything much smaller is a placeholder.
constexpr int kSmallestSide = 96;
// An EXIF block is at most 64 KB, so no honest thumbnail is larger than
// this; a JPEG claiming more is not decoded.
constexpr qint64 kLargestPixels = 2048 * 2048;

// A JPEG cut short decodes to grey below the cut without a word from the
// decoder: one that does not end in its end-of-image marker (cameras may
// pad it) counts as damaged.
bool endsWhole(const QByteArray& jpeg)
{
    qsizetype end = jpeg.size();
    while (end > 0 && (jpeg[end - 1] == '\0' || uchar(jpeg[end - 1]) == 0xff))
        --end;
    return end >= 4 && uchar(jpeg[end - 2]) == 0xff && uchar(jpeg[end - 1]) == 0xd9;
}

QImage upright(const QImage& image, int orientation)
{
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.transformed(QTransform().rotate(180));
    case 4: return image.mirrored(false, true);
    case 5: return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: return image.transformed(QTransform().rotate(90));
    case 7: return image.transformed(QTransform().rotate(90)).mirrored(false, true);
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
    }
}

} // namespace

bool ExifThumbnail::standsFor(const QSize& thumbnail, const QSize& photo)
{
    return std::max(thumbnail.width(), thumbnail.height()) >= kSmallestSide && storedThumbnailMatches(thumbnail, photo);
}

ExifThumbnail ExifThumbnail::read(const QString& path, int box)
{
    ExifThumbnail out;
    const QByteArray file = NativePath::encode(path);
    // The photo's markers and its EXIF block in one read.
    const orv::JpegShape photo = orv::jpegShape(file.toStdString());
    if (!photo.isJpeg || photo.width <= 0 || photo.height <= 0 || photo.exif.empty())
        return out;
    const QByteArray block = QByteArray::fromStdString(photo.exif);
    const orv::ExifFacts exif =
        orv::readExif(reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size()));
    if (exif.thumbnailSize == 0)
        return out;
    const QByteArray jpeg =
        QByteArray::fromRawData(block.constData() + exif.thumbnailAt, qsizetype(exif.thumbnailSize));
    const orv::JpegShape own =
        orv::jpegShape(reinterpret_cast<const unsigned char*>(jpeg.constData()), size_t(jpeg.size()));
    const QSize stored(own.width, own.height);
    if (!own.isJpeg || own.scans == 0 || qint64(own.width) * own.height > kLargestPixels || !endsWhole(jpeg)
        || !standsFor(stored, QSize(photo.width, photo.height)))
        return out;

    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false); // the photo's orientation applies, not its own
    QImage image = reader.read();
    if (image.size() != stored)
        return out;

    out.natural =
        orv::swapsSides(exif.orientation) ? QSize(photo.height, photo.width) : QSize(photo.width, photo.height);
    image = upright(image, exif.orientation);
    // The size the real thumbnail will have.
    const orv::Rect fit = orv::fitPhoto({out.natural.width(), out.natural.height()}, {box, box});
    if (!fit.empty() && QSize(fit.w, fit.h) != image.size())
        image = image.scaled(fit.w, fit.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.image = std::move(image);
    return out;
}
