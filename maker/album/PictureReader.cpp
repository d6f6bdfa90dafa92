#include "album/PictureReader.h"

#include "common/ColorKey.h"
#include "common/JpegRisk.h"
#include "common/PhotoFit.h"

#include <QFile>
#include <QImageReader>

namespace {

// A bitmap's bottom-left colour is see-through, so the background shows
// around a shaped picture, as in the album.
void keyOutBottomLeft(QImage& image)
{
    if (image.isNull())
        return;
    image = image.convertToFormat(QImage::Format_ARGB32);
    orv::keyOutBottomLeft(reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
                          size_t(image.bytesPerLine() / 4));
}

} // namespace

DecodedPicture PictureReader::read(const PictureRequest& request)
{
    DecodedPicture out;
    const std::string risk = orv::jpegDecodeRisk(QFile::encodeName(request.path).toStdString());
    if (!risk.empty()) {
        out.error = QString::fromStdString(risk);
        return out;
    }
    QImageReader reader(request.path);
    reader.setAutoTransform(true); // phone photos stand upright
    const bool bitmap = reader.format() == "bmp";
    const QSize raw = reader.size();
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    QSize upright = turned ? raw.transposed() : raw;

    // Large photos are decoded at the size they are shown (JPEG scales
    // while decoding); a keyed bitmap is decoded whole so its key colour
    // stays exact.
    if (!(bitmap && request.keyBitmap) && raw.isValid() && !request.box.isEmpty()) {
        const orv::Rect fit = orv::fitPhoto({upright.width(), upright.height()},
                                            {request.box.width(), request.box.height()});
        const QSize shown(fit.w, fit.h);
        if (!shown.isEmpty() && shown.width() < upright.width() && shown.height() <= upright.height()) {
            reader.setScaledSize(turned ? shown.transposed() : shown);
            out.scaled = true;
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        out.error = reader.errorString();
        out.scaled = false;
        return out;
    }
    if (!upright.isValid())
        upright = image.size();
    if (bitmap && request.keyBitmap)
        keyOutBottomLeft(image);
    out.image = std::move(image);
    out.natural = upright;
    return out;
}

bool PictureReader::canRead(const QString& path, QString* error)
{
    // Only the headers (and a JPEG's markers): a picture can take seconds
    // and gigabytes to decode.
    const std::string risk = orv::jpegDecodeRisk(QFile::encodeName(path).toStdString());
    if (!risk.empty()) {
        if (error)
            *error = QString::fromStdString(risk);
        return false;
    }
    QImageReader reader(path);
    if (reader.canRead())
        return true;
    if (error)
        *error = reader.errorString();
    return false;
}
