/*
 * Turns a photo path and a box size into a Thumbnail. It answers from the cache when the file's
 * size and modification time match the stored stamp, and decodes otherwise. kept stats the file,
 * builds the FileStamp and asks the cache at keptSide(box). make calls kept first; only on a miss
 * does it decode at that side, store the result (errors included) and fit it to the box. standIn
 * works apart from the cache, from the photo's EXIF thumbnail.
 */
#include "album/Thumbnailer.h"

#include "album/ExifThumbnail.h"
#include "album/PictureReader.h"
#include "common/PhotoFit.h"
#include "project/NativePath.h"

#include <QCoreApplication>

#include <sys/stat.h>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Thumbnailer", text);
}

// Scales to the rectangle fitPhoto gives for a square box. An empty rectangle, or one already the
// image's size, returns the image untouched, so no needless rescale happens.
QImage fitted(const QImage& image, int box)
{
    const orv::Rect r = orv::fitPhoto({image.width(), image.height()}, {box, box});
    if (r.empty() || (r.w == image.width() && r.h == image.height()))
        return image;
    return image.scaled(r.w, r.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// Example: a 96 px box uses the 128 entry, and a 200 px or a 600 px box uses the 256 one.
int Thumbnailer::keptSide(int box)
{
    // The sizes desktops keep thumbnails at, too.
    return box <= 128 ? 128 : 256;
}

std::optional<Thumbnail> Thumbnailer::kept(const QString& path, int box, FileStamp* stamp) const
{
    Thumbnail out;
    const QByteArray file = NativePath::encode(path);
    struct stat st;
    if (path.isEmpty() || ::stat(file.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        out.missing = true;
        out.error = tr("there is no file of this name");
        return out;
    }
    out.bytes = qint64(st.st_size);
    if (st.st_size == 0) {
        out.error = tr("the file is empty");
        return out;
    }

    *stamp = FileStamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    if (const auto kept = cache_.find(path, *stamp, keptSide(box))) {
        out.natural = kept->natural;
        out.error = kept->error;
        if (out.error.isEmpty())
            out.image = fitted(kept->image, box);
        return out;
    }
    return std::nullopt;
}

Thumbnail Thumbnailer::make(const QString& path, int box) const
{
    FileStamp stamp;
    // A missing or empty file also comes back here, as an answer carrying its error, so it is
    // never decoded. A nullopt comes only after stamp was filled.
    if (std::optional<Thumbnail> known = kept(path, box, &stamp))
        return *known;
    const int side = keptSide(box);

    CachedThumbnail made;
    // A HEIF file's stored thumbnail answers when it is large enough. One
    // thread a decode: thumbnails are made on every core already.
    DecodedPicture picture = PictureReader::read({path, QSize(side, side), false, true});
    made.image = std::move(picture.image);
    made.natural = picture.natural;
    made.error = picture.error;
    if (made.image.isNull() && made.error.isEmpty())
        made.error = tr("it is not a picture this program can read");
    if (!made.image.isNull())
        made.image = fitted(made.image, side);
    // Failures are stored as well, and kept hands a stored error back without decoding.
    cache_.store(path, stamp, side, made);

    Thumbnail out;
    out.bytes = stamp.bytes;
    out.natural = made.natural;
    out.error = made.error;
    if (out.error.isEmpty())
        out.image = fitted(made.image, box);
    else
        out.natural = QSize();
    return out;
}

std::optional<Thumbnail> Thumbnailer::kept(const QString& path, int box) const
{
    FileStamp stamp;
    return kept(path, box, &stamp);
}

Thumbnail Thumbnailer::standIn(const QString& path, int box)
{
    Thumbnail out;
    ExifThumbnail exif = ExifThumbnail::read(path, box);
    out.image = std::move(exif.image);
    out.natural = exif.natural;
    out.standIn = true;
    return out;
}
