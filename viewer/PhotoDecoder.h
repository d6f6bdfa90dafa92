#pragma once
// Decodes photos at the size they are shown, and the next one ahead on a
// worker thread, so a show tick only has to paint.

#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>

struct DecodedPhoto {
    QString path;
    QImage image; // null when the file could not be decoded
    QString error;
};

class PhotoDecoder {
public:
    explicit PhotoDecoder(const QSize& box) : box_(box) {}
    ~PhotoDecoder();

    // Decodes path so that it fits the box (upright by its EXIF orientation).
    static DecodedPhoto decode(const QString& path, const QSize& box);

    // The photo for path: the one decoded ahead when it matches, else
    // decoded now.
    DecodedPhoto take(const QString& path);
    // Starts decoding path in the background.
    void prefetch(const QString& path);

    const QSize& box() const { return box_; }

private:
    QSize box_;
    QString pendingPath_;
    QFuture<DecodedPhoto> pending_;
};
