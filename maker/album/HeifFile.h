#pragma once
// A HEIC/HEIF or AVIF picture read through libheif (Debian's, which
// decodes HEVC with libde265 and AV1 with dav1d or aom). libheif turns the
// picture upright itself (the file's rotation and mirroring).

#include <QColorSpace>
#include <QImage>
#include <QSize>
#include <QString>

struct heif_context;
struct heif_image_handle;

class HeifFile {
public:
    // Looks at the file's boxes, then lets libheif parse them. A file cut
    // short, or a picture larger than maxBytes at four bytes a pixel, is
    // refused before anything is decoded.
    HeifFile(const QString& path, qint64 maxBytes);
    ~HeifFile();
    HeifFile(const HeifFile&) = delete;
    HeifFile& operator=(const HeifFile&) = delete;

    // Why the picture cannot be shown; empty when it can be tried.
    const QString& error() const { return error_; }
    // As shown: turned as the file says.
    QSize size() const { return size_; }
    bool hasAlpha() const { return alpha_; }
    // The picture's colours (invalid: sRGB is assumed).
    QColorSpace colorSpace() const;

    // Decodes the picture, or the file's thumbnail when that is no smaller
    // than atLeast (empty: always the picture), 8 bits a channel, RGB or
    // RGBA, tagged with its colour space. oneThread: the picture's tiles
    // are not decoded in parallel.
    QImage decode(const QSize& atLeast, bool oneThread, QString* error) const;

    // The boxes at the top of an ISO media file: empty when each lies
    // within the file, else why the file is cut short.
    static QString truncation(const QString& path);

private:
    heif_context* context_ = nullptr;
    heif_image_handle* primary_ = nullptr;
    QString error_;
    QSize size_;
    bool alpha_ = false;
};
