/*
 * Keeps each thumbnail as one file per photo path and side, named by a hash of the path. The file
 * starts with one header line: the file stamp it was made from, the photo's natural size and the
 * length of an error text. After that come the error text and the encoded picture. find() parses
 * that line and rejects the entry when the stamp differs, so a changed photo is a miss. store()
 * writes the same layout to a temporary file in the folder and renames it over the entry.
 */
#include "album/ThumbnailCache.h"

#include "common/FileIo.h"
#include "project/NativePath.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryFile>

#include <cstdio>

namespace {

// "orvthumb 1 <bytes> <modified ns> <width> <height> <error length>\n",
// the error text (UTF-8), then the picture (JPEG, or PNG where it has
// see-through parts).
constexpr char kMagic[] = "orvthumb 1 ";
// An entry is a few kilobytes; anything much larger is not ours.
constexpr size_t kLargestEntry = size_t(4) << 20;

} // namespace

QString ThumbnailCache::entryFile(const QString& path, int side) const
{
    // The SHA-1 hex of the encoded path gives a fixed 40-character name whatever the path holds;
    // the side is appended so each size has its own entry, e.g. "<hash>-256".
    const QByteArray key = QCryptographicHash::hash(NativePath::encode(path), QCryptographicHash::Sha1).toHex();
    return folder_ + QString::fromLatin1(key) + QLatin1Char('-') + QString::number(side);
}

std::optional<CachedThumbnail> ThumbnailCache::find(const QString& path, const FileStamp& stamp, int side) const
{
    if (folder_.isEmpty())
        return std::nullopt;
    std::string text;
    // A missing, unreadable or larger-than-4-MiB file is treated as a miss, not an error.
    if (orv::readFile(QFile::encodeName(entryFile(path, side)).toStdString(), text, kLargestEntry)
        != orv::ReadResult::Ok)
        return std::nullopt;
    const size_t eol = text.find('\n');
    if (eol == std::string::npos || text.compare(0, sizeof(kMagic) - 1, kMagic) != 0)
        return std::nullopt;
    long long bytes = 0, modified = 0, errorLength = 0;
    int w = 0, h = 0;
    // All five fields must parse and the stamp must match; errorLength may not reach past the
    // text, e.g. a 100-byte entry with its newline at 40 allows at most 59 bytes of error.
    if (std::sscanf(text.c_str() + sizeof(kMagic) - 1, "%lld %lld %d %d %lld", &bytes, &modified, &w, &h, &errorLength)
            != 5
        || FileStamp{bytes, modified} != stamp || errorLength < 0 || size_t(errorLength) > text.size() - eol - 1)
        return std::nullopt;
    CachedThumbnail out;
    out.natural = QSize(w, h);
    out.error = QString::fromUtf8(text.data() + eol + 1, qsizetype(errorLength));
    // An entry that records a failure has no picture after its error text.
    if (!out.error.isEmpty())
        return out;
    // The picture's format is told by its content, so JPEG and PNG entries read alike; bytes that
    // do not decode count as a miss.
    const size_t picture = eol + 1 + size_t(errorLength);
    out.image = QImage::fromData(
        QByteArrayView(reinterpret_cast<const uchar*>(text.data() + picture), qsizetype(text.size() - picture)));
    if (out.image.isNull())
        return std::nullopt;
    return out;
}

void ThumbnailCache::store(const QString& path, const FileStamp& stamp, int side,
                           const CachedThumbnail& thumbnail) const
{
    // An entry with neither a picture nor a reason has nothing to keep.
    if (folder_.isEmpty() || (thumbnail.image.isNull() && thumbnail.error.isEmpty()))
        return;
    QByteArray picture;
    if (!thumbnail.image.isNull()) {
        QBuffer buffer(&picture);
        buffer.open(QIODevice::WriteOnly);
        // Pictures with an alpha channel go to PNG, so see-through parts survive; the rest go to
        // JPEG at quality 85.
        QImageWriter writer(&buffer, thumbnail.image.hasAlphaChannel() ? "png" : "jpeg");
        writer.setQuality(thumbnail.image.hasAlphaChannel() ? 0 : 85);
        if (!writer.write(thumbnail.image))
            return;
    }
    const QByteArray error = thumbnail.error.toUtf8();
    // Fields in the order find() scans them: bytes, modified time, width, height, error length.
    QByteArray entry = QByteArray(kMagic) + QByteArray::number(stamp.bytes) + ' ' + QByteArray::number(stamp.modifiedNs)
                       + ' ' + QByteArray::number(thumbnail.natural.width()) + ' '
                       + QByteArray::number(thumbnail.natural.height()) + ' ' + QByteArray::number(error.size()) + '\n'
                       + error + picture;
    // Written beside and renamed over, so a reader never sees half an
    // entry; not synced to disk: a lost entry is only made again.
    QDir().mkpath(folder_);
    // Made in the cache folder itself, so the rename below stays within one file system and
    // replaces the entry in one step.
    QTemporaryFile partial(folder_ + QStringLiteral("partial-XXXXXX"));
    // The file must outlive close() to be renamed; on failure it is removed by hand below.
    partial.setAutoRemove(false);
    if (!partial.open())
        return;
    // A short write or failed flush counts as failure, so no truncated entry is renamed into
    // place.
    const bool written = partial.write(entry) == entry.size() && partial.flush();
    partial.close();
    if (!written
        || ::rename(QFile::encodeName(partial.fileName()).constData(),
                    QFile::encodeName(entryFile(path, side)).constData())
               != 0)
        QFile::remove(partial.fileName());
}
