#include "video/VideoFramePainter.h"

#include "ShowLayout.h"
#include "album/PictureReader.h"
#include "common/JpegRisk.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace {

orv::Size sizeOf(QSize s)
{
    return {s.width(), s.height()};
}

// The picture's upright size from its header.
QSize uprightSize(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize raw = reader.size();
    return reader.transformation() & QImageIOHandler::TransformationRotate90 ? raw.transposed() : raw;
}

} // namespace

VideoFramePainter::VideoFramePainter(QSize frame) : frame_(frame)
{ }

QSize VideoFramePainter::photoBoxSize() const
{
    const orv::Rect box = orv::layout::photoBox(sizeOf(frame_));
    return {box.w, box.h};
}

QString VideoFramePainter::checkPicture(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("the file does not exist");
    if (!info.isFile())
        return QStringLiteral("it is not a file");
    const std::string risk = orv::jpegDecodeRisk(QFile::encodeName(path).toStdString());
    if (!risk.empty())
        return QString::fromStdString(risk);
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty())
        return reader.errorString();
    return {};
}

bool VideoFramePainter::setBackground(const QString& path, bool tiled, QString* error)
{
    background_ = QImage(frame_, QImage::Format_RGB32);
    background_.fill(Qt::black);
    if (path.isEmpty())
        return true;
    PictureRequest request{path, QSize(), false};
    if (!tiled) {
        // Decoded no smaller than the frame in either direction, then
        // stretched to it, as the album stretches it to the screen.
        const QSize natural = uprightSize(path);
        if (natural.isValid() && !natural.isEmpty())
            request.box = natural.scaled(frame_, Qt::KeepAspectRatioByExpanding);
    }
    DecodedPicture picture = PictureReader::read(request);
    if (picture.image.isNull()) {
        *error = picture.error;
        return false;
    }
    QPainter painter(&background_);
    if (!tiled) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), frame_), picture.image);
        return true;
    }
    const QImage& tile = picture.image;
    for (const orv::Point& p : orv::layout::tileOrigins(sizeOf(tile.size()), sizeOf(frame_)))
        painter.drawImage(p.x, p.y, tile);
    return true;
}

QImage VideoFramePainter::paintPhoto(const QString& path, QString* error) const
{
    DecodedPicture picture = PictureReader::read({path, photoBoxSize(), true});
    if (picture.image.isNull()) {
        *error = picture.error.isEmpty() ? QStringLiteral("it cannot be decoded") : picture.error;
        return {};
    }
    return paint(picture.image, picture.natural);
}

QRect VideoFramePainter::placeOf(QSize natural) const
{
    const orv::Rect box = orv::layout::photoBox(sizeOf(frame_));
    const orv::Rect fit = orv::layout::fitPhoto(sizeOf(natural), {box.w, box.h});
    return {box.x + fit.x, box.y + fit.y, fit.w, fit.h};
}

QImage VideoFramePainter::paint(const QImage& photo, QSize natural) const
{
    const QRect place = placeOf(natural.isValid() ? natural : photo.size());
    QImage frame = background_.copy();
    QPainter painter(&frame);
    if (photo.size() == place.size()) {
        painter.drawImage(place.topLeft(), photo);
    } else {
        painter.drawImage(place, photo.scaled(place.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return frame;
}

MovingPhoto VideoFramePainter::decodeMoving(const QString& path, bool zoomIn, QString* error) const
{
    // The natural size first: the place, and so the size to decode for,
    // follow from it.
    const QSize natural = uprightSize(path);
    const QRect place = placeOf(natural.isValid() ? natural : photoBoxSize());
    const QSize wanted(int(std::ceil(place.width() * VideoZoomPan::kZoom)),
                       int(std::ceil(place.height() * VideoZoomPan::kZoom)));
    DecodedPicture picture = PictureReader::read({path, wanted, true});
    if (picture.image.isNull()) {
        *error = picture.error.isEmpty() ? QStringLiteral("it cannot be decoded") : picture.error;
        return {QImage(), QRect(), VideoZoomPan({}, {}, zoomIn)};
    }
    QImage source = picture.image.convertToFormat(picture.image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                                  : QImage::Format_RGB32);
    const QRect shownAt = placeOf(picture.natural.isValid() ? picture.natural : source.size());
    const QPointF interest = VideoZoomPan::interestOf(source);
    const QSizeF size = source.size();
    return {std::move(source), shownAt, VideoZoomPan(size, interest, zoomIn)};
}

void VideoFramePainter::paintMoving(const MovingPhoto& photo, double t, QImage& canvas) const
{
    QPainter painter(&canvas);
    if (photo.source.hasAlphaChannel()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(photo.place, background_, photo.place);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Bilinear from a part that starts and ends between pixels: the photo
    // glides instead of stepping a pixel at a time.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(photo.place), photo.source, photo.motion.shown(t));
}
