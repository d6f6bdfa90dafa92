#include "album/Thumbnailer.h"

#include "album/HeifThumbnail.h"
#include "album/PictureReader.h"
#include "common/PhotoFit.h"
#include "project/NativePath.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Thumbnailer", text);
}

// The first bytes of a file, which say what kind of picture it is.
QByteArray head(const QByteArray& file)
{
    QByteArray bytes(64, '\0');
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const ssize_t n = ::read(fd, bytes.data(), size_t(bytes.size()));
    ::close(fd);
    bytes.resize(n > 0 ? qsizetype(n) : 0);
    return bytes;
}

QImage fitted(const QImage& image, int box)
{
    const orv::Rect r = orv::fitPhoto({image.width(), image.height()}, {box, box});
    if (r.empty() || (r.w == image.width() && r.h == image.height()))
        return image;
    return image.scaled(r.w, r.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

int Thumbnailer::keptSide(int box)
{
    // The sizes desktops keep thumbnails at, too.
    return box <= 128 ? 128 : 256;
}

Thumbnail Thumbnailer::make(const QString& path, int box) const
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
    if (!NativePath::isText(path)) {
        out.error = tr("its file name is not valid UTF-8 text, and this program cannot open such a file. Rename "
                       "it (for example in the file manager) and add it again");
        return out;
    }
    if (st.st_size == 0) {
        out.error = tr("the file is empty");
        return out;
    }

    const FileStamp stamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    const int side = keptSide(box);
    if (const auto kept = cache_.find(path, stamp, side)) {
        out.natural = kept->natural;
        out.error = kept->error;
        if (out.error.isEmpty())
            out.image = fitted(kept->image, box);
        return out;
    }

    CachedThumbnail made;
    if (HeifThumbnail::isHeif(head(file))) {
        HeifThumbnail::Result heif = HeifThumbnail::read(path, QSize(side, side));
        made.image = std::move(heif.image);
        made.natural = heif.natural;
        made.error = heif.error;
    } else {
        DecodedPicture picture = PictureReader::read({path, QSize(side, side), false});
        made.image = std::move(picture.image);
        made.natural = picture.natural;
        made.error = picture.error;
    }
    if (made.image.isNull() && made.error.isEmpty())
        made.error = tr("it is not a picture this program can read");
    if (!made.image.isNull())
        made.image = fitted(made.image, side);
    cache_.store(path, stamp, side, made);

    out.natural = made.natural;
    out.error = made.error;
    if (out.error.isEmpty())
        out.image = fitted(made.image, box);
    else
        out.natural = QSize();
    return out;
}
