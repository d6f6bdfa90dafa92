/*
 * Paints a stretched or tiled background over the whole pane, the current photo fitted into a box
 * inset from the edges, and a message panel when a photo cannot be shown. The background and the
 * photo each have their own PictureLoader; each request stores its ticket, and any answer with
 * another ticket is ignored, so only the last showBackground or showPhoto counts. Failures are
 * reported by signals, and a photo decoded at a reduced size is decoded again when the pane grows
 * past it.
 */
#include "windows/PreviewPane.h"

#include "common/PhotoFit.h"
#include "project/NativePath.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("previewPane"));
    // Everything is painted here; nothing behind needs erasing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 120);
    connect(&photoLoader_, &PictureLoader::decoded, this, &PreviewPane::photoDecoded);
    connect(&backgroundLoader_, &PictureLoader::decoded, this, &PreviewPane::backgroundDecoded);
}

void PreviewPane::showBackground(const QString& path, bool tiled)
{
    requestedBackground_ = path;
    requestedTiled_ = tiled;
    // The old background stays drawn until this one is decoded.
    backgroundTicket_ = backgroundLoader_.request({path, QSize(), false});
}

void PreviewPane::backgroundDecoded(quint64 ticket, const DecodedPicture& picture)
{
    if (ticket != backgroundTicket_)
        return;
    if (!picture.error.isEmpty()) {
        // On failure the old background and its mode stay.
        emit backgroundFailed(requestedBackground_, picture.error);
        return;
    }
    background_ = picture.image;
    backgroundPixmap_ = QPixmap::fromImage(picture.image);
    // The mode changes only with the new image, so the old picture is never drawn in the new mode.
    tiled_ = requestedTiled_;
    // Emptying the stretched copy makes the next paint scale it again.
    stretched_ = QPixmap();
    update();
}

QRect PreviewPane::imageBox() const
{
    // Inset 40 on the left, top and right and 39 at the bottom: a 400 by 300 pane gives x 40, y
    // 40, 320 by 221.
    return QRect(40, 40, std::max(0, width() - 80), std::max(0, height() - 40 - 39));
}

QRect PreviewPane::fitPhoto(const QSize& photo, const QSize& box)
{
    const orv::Rect r = orv::fitPhoto({photo.width(), photo.height()}, {box.width(), box.height()});
    return QRect(r.x, r.y, r.w, r.h);
}

QRect PreviewPane::photoRect() const
{
    const QRect box = imageBox();
    // natural_ is the photo's full size, so the fit keeps its proportions even when the decode was
    // reduced.
    return fitPhoto(natural_, box.size()).translated(box.topLeft());
}

void PreviewPane::clearPhoto()
{
    // Raising the loader's latest ticket drops an answer still on its way.
    photoLoader_.forget();
    requestedPhoto_.clear();
    photo_ = QImage();
    natural_ = QSize();
    photoPath_.clear();
    scaledDecode_ = false;
    problem_.clear();
    update();
}

void PreviewPane::showProblem(const QString& path, const QString& why)
{
    clearPhoto();
    // clearPhoto empties problem_, so the message is set after it.
    problem_ = tr("The photo \"%1\" cannot be shown: %2").arg(NativePath::readable(path), why);
    update();
}

void PreviewPane::showPhoto(const QString& path)
{
    requestPhoto(path);
}

void PreviewPane::requestPhoto(const QString& path)
{
    requestedPhoto_ = path;
    // The box size in device pixels is what the decode is asked for.
    photoTicket_ = photoLoader_.request({path, imageBox().size() * devicePixelRatioF(), true});
}

void PreviewPane::photoDecoded(quint64 ticket, const DecodedPicture& picture)
{
    if (ticket != photoTicket_)
        return;
    const QString path = requestedPhoto_;
    if (!picture.error.isEmpty()) {
        // showProblem also removes the photo shown before.
        showProblem(path, picture.error);
        emit photoFailed(path, picture.error);
        return;
    }
    problem_.clear();
    photoPath_ = path;
    photo_ = picture.image;
    natural_ = picture.natural;
    scaledDecode_ = picture.scaled;
    update();
    emit photoShown(path);
}

void PreviewPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    stretched_ = QPixmap();
    // A photo decoded small for a smaller pane is decoded again when the
    // pane grows beyond it; meanwhile the smaller one is drawn enlarged.
    if (scaledDecode_ && !photoPath_.isEmpty() && !photoLoader_.busy()) {
        // A photo decoded 600 pixels wide in a pane that now needs 800 is decoded again for the
        // larger box.
        const QSize need = photoRect().size() * devicePixelRatioF();
        if (need.width() > photo_.width() || need.height() > photo_.height())
            requestPhoto(photoPath_);
    }
}

void PreviewPane::paintTiled(QPainter& p)
{
    const int w = backgroundPixmap_.width();
    const int h = backgroundPixmap_.height();
    if (w <= 0 || h <= 0)
        return;
    // Tiles from the top-left corner; the pane's edges cut the last row and column.
    for (int y = 0; y < height(); y += h)
        for (int x = 0; x < width(); x += w)
            p.drawPixmap(x, y, backgroundPixmap_);
}

void PreviewPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The pane is opaque, so this fill is what covers any area no picture reaches.
    p.fillRect(rect(), palette().color(QPalette::Dark));
    if (tiled_) {
        paintTiled(p);
    } else if (!backgroundPixmap_.isNull()) {
        const QSize target = size() * devicePixelRatioF();
        // The stretched copy is kept between paints and made again only when the size or device
        // ratio changes.
        if (stretched_.size() != target) {
            stretched_ = backgroundPixmap_.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // With the ratio set, drawing at 0,0 covers the pane in logical pixels.
            stretched_.setDevicePixelRatio(devicePixelRatioF());
        }
        p.drawPixmap(0, 0, stretched_);
    }
    if (!photo_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The photo is scaled into photoRect, smoothly.
        p.drawImage(photoRect(), photo_);
    }
    if (!problem_.isEmpty()) {
        // On a panel of its own: the background may be any picture.
        const QRect box = imageBox().adjusted(12, 12, -12, -12);
        const int flags = Qt::AlignCenter | Qt::TextWordWrap;
        const QRect text = p.fontMetrics().boundingRect(box, flags, problem_);
        // A panel 10 pixels wider and 8 taller on each side than the text, kept inside the pane.
        p.fillRect(text.adjusted(-10, -8, 10, 8).intersected(rect()), palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(box, flags, problem_);
    }
}
