#pragma once
// The album's screen at a video's size, with the viewer's own layout: the
// background stretched or tiled, the photo fitted into the photo box by
// the viewer's fit rule. Nothing else: no buttons, labels or texts.

#include "video/VideoZoomPan.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

// A photo that moves while it is shown: decoded larger than its place in
// the frame, so that each frame is drawn from more pixels than it shows and
// a move of less than a pixel a frame shows as one (no stair-steps).
struct MovingPhoto {
    QImage source; // premultiplied, its place's size times the zoom (less only for small photos)
    QRect place;   // where it is shown in the frame, by the fit rule
    VideoZoomPan motion;
};

class VideoFramePainter {
public:
    explicit VideoFramePainter(QSize frame);

    // The box a photo is fitted into, and so the size to decode it for.
    QSize photoBoxSize() const;

    // Decodes the background; an empty path leaves it black. False with
    // the reason when the picture cannot be decoded (black then, too).
    // Comes before any photo is painted.
    bool setBackground(const QString& path, bool tiled, QString* error);
    // Decodes a photo at the size it is shown (EXIF orientation applied, a
    // bitmap's key colour see-through) and paints the whole frame. A null
    // image with the reason when the photo cannot be decoded.
    QImage paintPhoto(const QString& path, QString* error) const;
    // The frame for a photo already decoded.
    QImage paint(const QImage& photo, QSize natural) const;

    // Decodes a photo to move over; zoomIn: closer at its end. Null source
    // with the reason when it cannot be decoded.
    MovingPhoto decodeMoving(const QString& path, bool zoomIn, QString* error) const;
    // Draws the photo as it is shown at t (0 to 1 of its time) into canvas,
    // a frame that holds the background.
    void paintMoving(const MovingPhoto& photo, double t, QImage& canvas) const;
    // The frame without a photo.
    const QImage& background() const { return background_; }

    // Cheap: whether a picture looks decodable (its header, the JPEG
    // limits), without decoding it. Empty when it does, else why not.
    static QString checkPicture(const QString& path);

private:
    // Where a photo of that upright size is shown in the frame.
    QRect placeOf(QSize natural) const;

    QSize frame_;
    QImage background_; // the frame's size, opaque
};
