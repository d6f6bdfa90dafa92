#pragma once
// The album's screen at a video's size, with the viewer's own layout: the
// background stretched or tiled, the photo fitted into the photo box by
// the viewer's fit rule. Nothing else: no buttons, labels or texts.

#include <QImage>
#include <QSize>
#include <QString>

class VideoFramePainter {
public:
    explicit VideoFramePainter(QSize frame);

    QSize frameSize() const { return frame_; }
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

    // Cheap: whether a picture looks decodable (its header, the JPEG
    // limits), without decoding it. Empty when it does, else why not.
    static QString checkPicture(const QString& path);

private:
    QSize frame_;
    QImage background_; // the frame's size, opaque
};
