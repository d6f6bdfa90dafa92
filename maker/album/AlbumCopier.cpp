#include "album/AlbumCopier.h"

#include "project/NativeFile.h"
#include "project/RegularFile.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("AlbumCopier", text);
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Writes size bytes, adding what went to *done: 0, or the error that
// stopped it (ENOSPC for a write that took nothing).
int writeAll(int out, const char* data, qint64 size, qint64* done)
{
    for (qint64 put = 0; put < size;) {
        const ssize_t w = ::write(out, data + put, size_t(size - put));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return w < 0 ? errno : ENOSPC;
        put += w;
        *done += w;
    }
    return 0;
}

} // namespace

AlbumCopier::AlbumCopier(AlbumFolderWriter& writer, CompileListener& listener, CompileResult& result)
    : writer_(writer), listener_(listener), result_(result)
{ }

bool AlbumCopier::stopped()
{
    if (listener_.stopRequested())
        result_.cancelled = true;
    return result_.cancelled;
}

void AlbumCopier::failed(const QString& what)
{
    result_.failures << what;
}

QString AlbumCopier::inAlbum(const QString& target)
{
    const QString rel = AlbumFolderWriter::relativeTo(writer_.root(), target);
    if (rel.isEmpty())
        failed(tr("\"%1\" lies outside the album folder and was not written.").arg(target));
    return rel;
}

bool AlbumCopier::write(const QByteArray& bytes, const QString& target)
{
    const QString rel = inAlbum(target);
    if (rel.isEmpty())
        return false;
    const int out = writer_.create(rel);
    if (out < 0) {
        failed(writer_.error());
        return false;
    }
    // Written in chunks, each reported and each a chance to stop, as a copy.
    QString failure;
    bool cancelled = false;
    qint64 written = 0;
    while (written < bytes.size() && failure.isEmpty() && !cancelled) {
        const qint64 step = std::min<qint64>(kCopyChunk, bytes.size() - written);
        if (const int error = writeAll(out, bytes.constData() + written, step, &written)) {
            failure = tr("\"%1\" cannot be written: %2").arg(target, systemError(error));
            break;
        }
        result_.done += step;
        listener_.progressed(result_.total, result_.done);
        cancelled = stopped();
    }
    return closeWritten(out, rel, target, failure) && !cancelled;
}

bool AlbumCopier::closeWritten(int out, const QString& rel, const QString& target, QString failure)
{
    if (::close(out) != 0 && failure.isEmpty())
        failure = tr("\"%1\" cannot be written: %2").arg(target, systemError(errno));
    if (!failure.isEmpty()) {
        // An incomplete file would break the album; it goes.
        writer_.discard(rel);
        failed(failure);
        return false;
    }
    writer_.record(rel);
    return true;
}

bool AlbumCopier::copy(const QString& source, const QString& target, AlbumFolderWriter::Kind kind)
{
    listener_.copyStarted(source, target);
    const QString rel = inAlbum(target);
    if (rel.isEmpty())
        return false;
    if (writer_.slot(rel, source) == AlbumFolderWriter::Slot::SameAsSource) {
        // The file already is where the album needs it.
        result_.done += RegularFile::size(source);
        listener_.progressed(result_.total, result_.done);
        return true;
    }
    const RegularFile::State state = RegularFile::stateOf(source);
    const int in = state == RegularFile::State::File ? NativeFile::openForReading(source) : -1;
    if (in < 0) {
        const int err = errno;
        const QString why = state == RegularFile::State::File ? systemError(err) : RegularFile::why(state);
        failed(tr("\"%1\" cannot be read: %2").arg(source, why));
        return false;
    }
    // What the source is at the start: a file that changes while it is
    // copied (a photo still being written) would give a broken copy.
    struct stat before;
    if (::fstat(in, &before) != 0) {
        failed(tr("\"%1\" cannot be read: %2").arg(source, systemError(errno)));
        ::close(in);
        return false;
    }
    const qint64 expected = qint64(before.st_size);
    const int out = writer_.create(rel, kind);
    if (out < 0) {
        ::close(in);
        failed(writer_.error());
        return false;
    }
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);

    // Read and written in large blocks (few system calls), reported in
    // steps of one chunk each: progress and stopping behave as with
    // chunk-sized copies, and a stopped copy is cut back to the chunk it
    // stopped at.
    constexpr qint64 kBlock = qint64(kCopyChunk) * 100;
    QByteArray buffer(int(std::min<qint64>(kBlock, std::max<qint64>(expected, kCopyChunk))), Qt::Uninitialized);
    qint64 copied = 0;
    QString failure;
    bool cancelled = false;
    // The kernel copies without the bytes passing through this program
    // where it can; any error there is left to read and write to name.
    bool inKernel = true;
    for (bool more = true; more;) {
        // A kernel copy moves more at once; it is a few milliseconds all the same.
        const qint64 block = inKernel ? kBlock * 8 : buffer.size();
        const qint64 want = expected > copied ? std::min<qint64>(block, expected - copied) : kCopyChunk;
        ssize_t got;
        qint64 written = 0;
        if (inKernel) {
            got = ::copy_file_range(in, nullptr, out, nullptr, size_t(want), 0);
            if (got < 0) {
                if (errno != EINTR)
                    inKernel = false;
                continue;
            }
            written = got;
        } else {
            got = ::read(in, buffer.data(), size_t(want));
        }
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failure = tr("\"%1\" cannot be read: %2").arg(source, systemError(errno));
            break;
        }
        if (const int error = writeAll(out, buffer.constData() + written, got - written, &written))
            failure = tr("\"%1\" cannot be written: %2").arg(target, systemError(error));
        qint64 shown = 0;
        do {
            const qint64 step = std::min<qint64>(kCopyChunk, written - shown);
            shown += step;
            copied += step;
            result_.done += step;
            listener_.progressed(result_.total, result_.done);
            if (stopped()) {
                cancelled = true;
                more = false;
            } else if (!failure.isEmpty() || copied >= expected || got == 0) {
                more = false;
            }
        } while (more && shown < written);
    }
    if (cancelled && ::ftruncate(out, off_t(copied)) != 0 && failure.isEmpty())
        failure = tr("\"%1\" cannot be written: %2").arg(target, systemError(errno));
    struct stat after;
    if (failure.isEmpty() && !cancelled
        && (::fstat(in, &after) != 0 || after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec
            || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec || copied != expected))
        failure = tr("\"%1\" changed while it was copied; compile again once it is complete.").arg(source);
    ::close(in);
    return closeWritten(out, rel, target, failure) && !cancelled;
}
