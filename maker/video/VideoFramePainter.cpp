#include "video/VideoFramePainter.h"

#include "ShowLayout.h"
#include "album/PictureReader.h"
#include "project/NativeFile.h"
#include <QPainter>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cmath>
#include <utility>

namespace {

orv::Size sizeOf(QSize s)
{
    return {s.width(), s.height()};
}

// The picture's upright size from its header.
QSize uprightSize(const QString& path)
{
    return PictureReader::inspect(path).size;
}

// What to decode a photo at for a place of the size shown: at least twice
// that where the photo has it, and in eighths of the photo, which a JPEG
// decoder reaches by itself. A sharp filter makes the rest: the frame comes
// out as sharp as from the whole photo, for a fraction of the decoding.
// Empty: the whole photo.
QSize decodeSizeFor(QSize natural, QSize shown)
{
    if (!natural.isValid())
        return {};
    for (int eighths = 1; eighths < 8; ++eighths) {
        const QSize s(natural.width() * eighths / 8, natural.height() * eighths / 8);
        if (s.width() >= 2 * shown.width() && s.height() >= 2 * shown.height())
            return s;
    }
    return {};
}

// Lanczos, as sharp as scaling down gets; a picture with see-through parts
// is scaled smoothly instead, as the filter's ringing would show at its
// edges.
QImage sharplyScaled(const QImage& image, QSize size)
{
    if (image.size() == size || size.isEmpty())
        return image;
    if (image.hasAlphaChannel())
        return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage in = image.convertToFormat(QImage::Format_RGB32);
    QImage out(size, QImage::Format_RGB32);
    SwsContext* sws = sws_getContext(in.width(), in.height(), AV_PIX_FMT_RGB32, size.width(), size.height(),
                                     AV_PIX_FMT_RGB32, SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!sws || out.isNull()) {
        sws_freeContext(sws);
        return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const uint8_t* src[1] = {in.constBits()};
    const int srcStride[1] = {int(in.bytesPerLine())};
    uint8_t* dst[1] = {out.bits()};
    const int dstStride[1] = {int(out.bytesPerLine())};
    sws_scale(sws, src, srcStride, 0, in.height(), dst, dstStride);
    sws_freeContext(sws);
    return out;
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
    if (!NativeFile::exists(path))
        return QStringLiteral("the file does not exist");
    QString why;
    PictureReader::canRead(path, &why);
    return why;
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
    const QSize natural = uprightSize(path);
    const QSize shown = natural.isValid() ? placeOf(natural).size() : photoBoxSize();
    DecodedPicture picture = PictureReader::read({path, decodeSizeFor(natural, shown), true});
    if (picture.image.isNull()) {
        *error = picture.error.isEmpty() ? QStringLiteral("it cannot be decoded") : picture.error;
        return {};
    }
    const QSize upright = picture.natural.isValid() ? picture.natural : picture.image.size();
    // The decode, four times the frame's photo, goes before the frame is made.
    const QImage photo = sharplyScaled(std::exchange(picture.image, QImage()), placeOf(upright).size());
    return paint(photo, upright);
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
        painter.drawImage(place, sharplyScaled(photo, place.size()));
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
    DecodedPicture picture = PictureReader::read({path, decodeSizeFor(natural, wanted), true});
    if (picture.image.isNull()) {
        *error = picture.error.isEmpty() ? QStringLiteral("it cannot be decoded") : picture.error;
        return {QImage(), QRect(), VideoZoomPan({}, {}, zoomIn)};
    }
    // Never enlarged: a small photo moves over its own pixels.
    const QSize size = picture.image.width() > wanted.width() ? picture.image.size().scaled(wanted, Qt::KeepAspectRatio)
                                                              : picture.image.size();
    QImage source = sharplyScaled(std::exchange(picture.image, QImage()), size);
    source =
        source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const QRect shownAt = placeOf(picture.natural.isValid() ? picture.natural : source.size());
    const QPointF interest = VideoZoomPan::interestOf(source);
    const QSizeF sourceSize = source.size();
    return {std::move(source), shownAt, VideoZoomPan(sourceSize, interest, zoomIn)};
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
