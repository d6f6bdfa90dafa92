#include "video/VideoFramePainter.h"

#include "ShowLayout.h"
#include "album/PictureReader.h"
#include <QFileInfo>
#include <QPainter>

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
    DecodedPicture picture = PictureReader::read({path, photoBoxSize(), true});
    if (picture.image.isNull()) {
        *error = picture.error.isEmpty() ? QStringLiteral("it cannot be decoded") : picture.error;
        return {};
    }
    return paint(picture.image, picture.natural);
}

QImage VideoFramePainter::paint(const QImage& photo, QSize natural) const
{
    const orv::Rect box = orv::layout::photoBox(sizeOf(frame_));
    const orv::Rect fit = orv::layout::fitPhoto(sizeOf(natural.isValid() ? natural : photo.size()), {box.w, box.h});
    QImage frame = background_.copy();
    QPainter painter(&frame);
    const QPoint at(box.x + fit.x, box.y + fit.y);
    if (photo.size() == QSize(fit.w, fit.h)) {
        painter.drawImage(at, photo);
    } else {
        painter.drawImage(QRect(at, QSize(fit.w, fit.h)),
                          photo.scaled(fit.w, fit.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return frame;
}
