#pragma once
// The slow zoom and pan over a photo while it is on screen: the photo keeps
// its place in the frame and the part of it shown grows or shrinks, closer
// at one end by kZoom, always inside the photo. Zoomed in, the part shown
// is centred as near the photo's point of interest as the photo allows;
// zoomed out it is the whole photo.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class VideoZoomPan {
public:
    static constexpr double kZoom = 1.2;

    // photo: its size at any scale; interest: where the eye goes, as a
    // share of the photo's width and height; zoomIn: closer at the end.
    VideoZoomPan(QSizeF photo, QPointF interest, bool zoomIn);

    // The part of the photo shown at t (0: the start of its time on
    // screen, 1: the end), in the photo's coordinates.
    QRectF shown(double t) const;

    // A cheap guess at where a photo's subject is: where its detail is
    // (people and things in focus, not sky or blur), drawn half way to the
    // centre so that a wrong guess costs little. As shares of the picture.
    static QPointF interestOf(const QImage& picture);

private:
    QSizeF photo_;
    QPointF interest_;
    bool zoomIn_;
};
