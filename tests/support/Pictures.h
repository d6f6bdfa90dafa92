#pragma once
// Small generated pictures for tests: plain colours, JPEGs with an EXIF
// orientation, damaged files.

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>

namespace Pictures {

// A w x h picture whose left half is red and right half blue, so its
// orientation can be seen.
inline QImage halves(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h, Qt::red);
    return img;
}

inline bool save(const QImage& img, const QString& path, const char* format = nullptr)
{
    return img.save(path, format, 95);
}

// A JPEG's bytes with an EXIF block: an orientation (6: the camera was
// turned clockwise, the picture must be turned 90 degrees to stand upright)
// and, as cameras write one, a thumbnail (a JPEG's bytes, in IFD1).
// claimed: the thumbnail's length as its tag says (-1: its real length).
inline QByteArray withExif(QByteArray jpeg, quint16 orientation, const QByteArray& thumbnail = {}, qint64 claimed = -1)
{
    const auto le16 = [](QByteArray& b, quint16 v) {
        b += char(v & 0xff);
        b += char(v >> 8);
    };
    const auto le32 = [&](QByteArray& b, quint32 v) {
        le16(b, quint16(v & 0xffff));
        le16(b, quint16(v >> 16));
    };
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("II*\0", 4);                    // little-endian TIFF
    exif += QByteArray("\x08\0\0\0", 4);               // first IFD at 8
    exif += QByteArray("\x01\0", 2);                   // one entry
    exif += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8); // orientation, SHORT, count 1
    le16(exif, orientation);
    exif += QByteArray(2, '\0');
    if (thumbnail.isEmpty()) {
        exif += QByteArray(4, '\0'); // no next IFD
    } else {
        const quint32 ifd1 = 8 + 2 + 12 + 4, at = ifd1 + 2 + 2 * 12 + 4;
        le32(exif, ifd1);
        le16(exif, 2);
        exif += QByteArray("\x01\x02\x04\0\x01\0\0\0", 8); // JPEGInterchangeFormat, LONG
        le32(exif, at);
        exif += QByteArray("\x02\x02\x04\0\x01\0\0\0", 8); // its length
        le32(exif, quint32(claimed >= 0 ? claimed : thumbnail.size()));
        exif += QByteArray(4, '\0');
        exif += thumbnail;
    }
    QByteArray app1("\xff\xe1", 2);
    const int len = exif.size() + 2;
    app1 += char(len >> 8);
    app1 += char(len & 0xff);
    app1 += exif;
    jpeg.insert(2, app1);
    return jpeg;
}

inline bool saveJpegWithExif(const QImage& img, const QString& path, quint16 orientation,
                             const QByteArray& thumbnail = {}, qint64 claimed = -1)
{
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, "JPG", 95))
        return false;
    jpeg = withExif(jpeg, orientation, thumbnail, claimed);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(jpeg) == jpeg.size();
}

inline bool saveJpegWithOrientation(const QImage& img, const QString& path, quint16 orientation)
{
    return saveJpegWithExif(img, path, orientation);
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The first half of a real JPEG: a truncated download.
inline bool saveTruncatedJpeg(const QString& path)
{
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    halves(64, 48).save(&buf, "JPG");
    return writeBytes(path, jpeg.left(jpeg.size() / 3));
}

// A real JPEG (8 x 8, one grey) of exactly bytes bytes, padded with
// comment segments: a photo of a given size whose content is a picture. No
// bytes make an empty file; fewer than the picture itself takes (about 350)
// give the picture as it is.
inline QByteArray jpegOfSize(int bytes, int shade = 128)
{
    if (bytes <= 0)
        return {};
    QImage img(8, 8, QImage::Format_Grayscale8);
    img.fill(shade);
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 90);
    buf.close();
    QByteArray padding;
    int left = bytes - int(jpeg.size());
    while (left >= 4) {
        const int length = std::min(left - 2, 65535); // the segment's own length bytes included
        padding += QByteArray("\xff\xfe", 2);
        padding += char(length >> 8);
        padding += char(length & 0xff);
        padding += QByteArray(length - 2, 'p');
        left -= length + 2;
    }
    jpeg.insert(2, padding);
    // One to three bytes more than a segment can take follow the end.
    return jpeg + QByteArray(std::max(left, 0), '\0');
}

} // namespace Pictures
