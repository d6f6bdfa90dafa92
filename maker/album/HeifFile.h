#pragma once
// A HEIC/HEIF or AVIF picture read through libheif (Debian's, which
// decodes HEVC with libde265 and AV1 with dav1d or aom). libheif turns the
// picture upright itself (the file's rotation and mirroring).

#include <QColorSpace>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

struct heif_context;
struct heif_image;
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
    // The picture's colours (invalid: sRGB is assumed).
    QColorSpace colorSpace() const;

    // Decodes the picture, or the file's thumbnail when that is no smaller
    // than atLeast (empty: always the picture), 8 bits a channel, RGB or
    // RGBA, tagged with its colour space. oneThread: the picture's tiles
    // are not decoded in parallel. shrink k > 1: each pixel is the mean of
    // a k x k box of the decoded picture's (as BoxShrink gives), made from
    // the decoder's YCbCr a few rows at a time, so a large photo shown small
    // is never held whole in RGB (a picture with transparency or of more
    // than 8 bits comes whole).
    QImage decode(const QSize& atLeast, bool oneThread, QString* error, int shrink = 1) const;
    // The size decode(atLeast) decodes at: the thumbnail's or the picture's.
    QSize decodedSize(const QSize& atLeast) const;

    // The picture as JPEG stores it, when it can go so without a turn
    // through RGB: 8-bit YCbCr 4:2:0 with JPEG's matrix and full range, no
    // transparency, sRGB's colours. The planes are the image's.
    struct Planes {
        std::shared_ptr<heif_image> image;
        const uint8_t* y = nullptr;
        const uint8_t* cb = nullptr;
        const uint8_t* cr = nullptr;
        int yStride = 0, cStride = 0;
        int width = 0, height = 0;
    };
    // False when the picture is not such a one (why stays empty) or cannot
    // be decoded (why says so).
    bool decodeForJpeg(Planes* planes, bool oneThread, QString* why) const;

    // The boxes at the top of an ISO media file: empty when each lies
    // within the file, else why the file is cut short.
    static QString truncation(const QString& path);

private:
    // The smallest stored thumbnail no smaller than atLeast; null when none.
    heif_image_handle* thumbnailFor(const QSize& atLeast) const;

    heif_context* context_ = nullptr;
    heif_image_handle* primary_ = nullptr;
    QString error_;
    QSize size_;
    bool alpha_ = false;
};
