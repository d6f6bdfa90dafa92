#pragma once
// Reads a photo or background for the maker, whatever people bring: JPEG,
// bitmap, HEIC/HEIF, AVIF, PNG, WebP, TIFF, GIF (its first frame). The
// kind is told by the file's content, never by its name. Every picture
// comes out upright (EXIF orientation, HEIF rotation and mirroring), in
// sRGB (an embedded colour profile is converted), opaque (transparent parts
// on white, as the album's JPEG will have them; a bitmap's key colour is
// made see-through on request), at the size it is shown where that saves
// work; a hostile picture is refused before it costs time or memory.

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>

#include <memory>

class HeifFile;

// What a picture file holds, by its first bytes.
enum class PictureFormat { None, Jpeg, Bitmap, Png, Gif, WebP, Tiff, Heif, Avif };

struct DecodedPicture {
    QImage image;
    QSize natural;       // upright size before any scaling
    bool scaled = false; // decoded smaller than natural
    QString error;       // why it cannot be shown; empty when shown
    PictureFormat format = PictureFormat::None;
    bool fullChroma = true; // as PictureHeader::fullChroma
};

struct PictureRequest {
    QString path;
    // Device pixels the picture is fitted into (never enlarged); empty
    // decodes it whole.
    QSize box;
    // A bitmap's bottom-left colour becomes see-through.
    bool keyBitmap = false;
    // Pictures decoded side by side (a compile) take one thread each.
    bool oneThread = false;
    // The caller holds the decode's pixels from DecodeBudget.
    bool reserved = false;
};

// What a look at a picture's headers tells, without decoding it.
struct PictureHeader {
    PictureFormat format = PictureFormat::None;
    QSize size;      // upright
    QString refusal; // why it cannot be shown; empty when it can be tried
    // The album's players show it as it is: a JPEG in RGB or grey whose
    // colours are sRGB's (no profile, or one that changes nothing seen),
    // within the players' one rule (common/JpegShowRule.h), or a bitmap. Anything else goes into an album as a JPEG we write.
    bool playersShowAsIs = false;
    // Its colours are stored at full resolution (no chroma subsampling), so
    // a JPEG made of it keeps them so.
    bool fullChroma = true;
};

class PictureReader {
public:
    // The largest picture decoded, at four bytes a pixel: what one decode
    // of a JPEG or bitmap may take.
    static constexpr qint64 kMaxDecodedBytes = qint64(256) << 20;

    // The decode itself, on whatever thread calls it. A failure is also
    // remembered by PhotoCheck.
    static DecodedPicture read(const PictureRequest& request);
    // Whether the picture can be shown, from its headers (PhotoCheck's
    // cached answer); error receives the reason when not.
    static bool canRead(const QString& path, QString* error = nullptr);

    // The same of a HEIF or AVIF file opened already (format says which):
    // the file is not parsed again.
    static DecodedPicture read(const PictureRequest& request, const HeifFile& heif, PictureFormat format);

    static PictureFormat formatOf(const QString& path);
    static PictureFormat formatOf(const QByteArray& head);
    // Its headers only: a picture can take seconds and gigabytes to decode.
    static PictureHeader inspect(const QString& path);
    static const char* formatName(PictureFormat format);

private:
    // opened: receives a HEIF file's parse, for the decode to use.
    static PictureHeader inspect(const QString& path, std::unique_ptr<HeifFile>* opened);
    static PictureHeader headerOf(const HeifFile& heif, PictureFormat format);
    static DecodedPicture read(const PictureRequest& request, const PictureHeader& head, const HeifFile* heif);
};

Q_DECLARE_METATYPE(DecodedPicture)
