#pragma once
// Reads a photo or background for the maker: upright (EXIF orientation
// applied), at the size it is shown where the format can scale while
// decoding, a bitmap's key colour made see-through on request, and
// hostile JPEGs refused before they cost time or memory.

#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>

struct DecodedPicture {
    QImage image;
    QSize natural;       // upright size before any scaling
    bool scaled = false; // decoded smaller than natural
    QString error;       // why it cannot be shown; empty when shown
};

struct PictureRequest {
    QString path;
    // Device pixels the picture is fitted into (never enlarged); empty
    // decodes it whole.
    QSize box;
    // A bitmap's bottom-left colour becomes see-through.
    bool keyBitmap = false;
};

class PictureReader {
public:
    // The decode itself, on whatever thread calls it.
    static DecodedPicture read(const PictureRequest& request);
    // Whether the file's header names a picture this program reads and
    // will decode; error receives the reason when not.
    static bool canRead(const QString& path, QString* error = nullptr);
};

Q_DECLARE_METATYPE(DecodedPicture)
