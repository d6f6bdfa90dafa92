#pragma once
// Thumbnails kept on disk between runs, in the user's cache folder: one
// small file per photo and size, named after the photo's path and holding
// the file size and modification time it was made from, so a photo that
// changed is made again. What nothing could show is kept too (its reason),
// so a broken file costs its decode once. Safe to use from any thread.

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

struct FileStamp {
    qint64 bytes = -1;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp& o) const { return bytes == o.bytes && modifiedNs == o.modifiedNs; }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

struct CachedThumbnail {
    QImage image;  // null when error is set
    QSize natural; // the photo's upright size
    QString error;
};

class ThumbnailCache {
public:
    // An empty folder keeps nothing.
    explicit ThumbnailCache(QString folder) : folder_(std::move(folder)) { }
    const QString& folder() const { return folder_; }

    // What was kept for this photo at this size, if it was made from the
    // file as it is now.
    std::optional<CachedThumbnail> find(const QString& path, const FileStamp& stamp, int side) const;
    // A failed write keeps nothing: the thumbnail is made again next time.
    void store(const QString& path, const FileStamp& stamp, int side, const CachedThumbnail& thumbnail) const;

    // The cache entry's file (tests look at it).
    QString entryFile(const QString& path, int side) const;

private:
    QString folder_;
};
