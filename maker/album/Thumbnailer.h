#pragma once
// Makes a photo's thumbnail for the photo list: from the cache when the
// file has not changed, else decoded small (a JPEG scaled while it is
// decoded, a HEIF file from the thumbnail stored in it) and kept in the
// cache. On the way it finds what nothing can show, and why. A camera
// JPEG's EXIF thumbnail can stand in meanwhile. Any thread.

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

#include "album/ThumbnailCache.h"

struct Thumbnail {
    QImage image;         // fits the box asked for; null when error is set
    QSize natural;        // the photo's upright size
    qint64 bytes = -1;    // the file's size
    QString error;        // why nothing can show it; empty when it can be shown
    bool missing = false; // no file at the path (error then says so)
    // A stand-in (the camera's own small picture) shown until the real
    // thumbnail comes; it is never kept in the cache.
    bool standIn = false;
};

class Thumbnailer {
public:
    explicit Thumbnailer(ThumbnailCache cache) : cache_(std::move(cache)) { }

    // box: device pixels the thumbnail fits into.
    Thumbnail make(const QString& path, int box) const;
    // The answer that costs no decode: what the cache kept for the file as
    // it is now, or why there is nothing to show (no file, an empty one).
    std::optional<Thumbnail> kept(const QString& path, int box) const;
    // A stand-in from the photo's EXIF data, as large as the real one will
    // be; a null image when it has none that can stand for it.
    static Thumbnail standIn(const QString& path, int box);

    // The size thumbnails are made and kept at for a box: one file serves
    // every smaller box.
    static int keptSide(int box);

private:
    std::optional<Thumbnail> kept(const QString& path, int box, FileStamp* stamp) const;

    ThumbnailCache cache_;
};
