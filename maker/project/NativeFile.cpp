/*
 * Thin wrappers over POSIX calls on paths encoded by NativePath. They open a regular file for
 * reading, as a descriptor or through a QFile, test whether a path exists or is a folder, list the
 * readable regular files in a folder, and make or check symbolic links. Failures are reported
 * through errno or a reason string. makeLink and linksTo both use the absolute form from
 * absoluteName, so a link made by one is recognised by the other.
 */
#include "project/NativeFile.h"

#include "project/NativePath.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray absoluteName(const QString& path)
{
    // (QFileInfo works on the text here; it opens nothing.)
    return NativePath::encode(QFileInfo(path).absoluteFilePath());
}

} // namespace

namespace NativeFile {

int openForReading(const QString& path)
{
    // An empty path fails with ENOENT without calling open.
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    // Without waiting: a FIFO would hold the open until a writer came.
    const int fd = ::open(NativePath::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st;
    int refusal = 0;
    // The checks run in order, and the first failure wins. Only a regular file gets its
    // non-blocking flag cleared, so later reads block normally. A non-regular file gives EINVAL,
    // which open() reports as "it is not a file".
    if (::fstat(fd, &st) != 0)
        refusal = errno;
    else if (S_ISDIR(st.st_mode))
        refusal = EISDIR;
    else if (!S_ISREG(st.st_mode))
        refusal = EINVAL;
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        refusal = errno;
    if (refusal != 0) {
        ::close(fd);
        // errno is set after close, because close may change it.
        errno = refusal;
        return -1;
    }
    return fd;
}

bool open(QFile& file, const QString& path, QString* why)
{
    file.close();
    const int fd = openForReading(path);
    if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    // If the descriptor is valid but QFile refused it, the error is EIO, and the descriptor is
    // closed here because QFile never took it.
    const int error = fd < 0 ? errno : EIO;
    if (fd >= 0)
        ::close(fd);
    if (why)
        *why = error == EINVAL ? QStringLiteral("it is not a file") : QString::fromLocal8Bit(std::strerror(error));
    return false;
}

bool exists(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(NativePath::encode(path).constData(), &st) == 0;
}

bool isFolder(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(NativePath::encode(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QStringList filesIn(const QString& folder)
{
    QStringList out;
    const QByteArray dirName = NativePath::encode(folder);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(dirName.constData()), &::closedir);
    if (!dir)
        return out;
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    while (const dirent* entry = ::readdir(dir.get())) {
        // Skips hidden entries, including "." and "..".
        if (entry->d_name[0] == '.')
            continue;
        const QString path =
            base + NativePath::decode(QByteArrayView(entry->d_name, qsizetype(std::strlen(entry->d_name))));
        struct stat st;
        const QByteArray bytes = NativePath::encode(path);
        // stat follows links, so a link to a readable regular file is listed under the link's
        // name.
        if (::stat(bytes.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(bytes.constData(), R_OK) == 0)
            out << path;
    }
    return out;
}

bool makeLink(const QString& target, const QString& link)
{
    const QByteArray at = NativePath::encode(link);
    ::unlink(at.constData());
    return ::symlink(absoluteName(target).constData(), at.constData()) == 0;
}

bool linksTo(const QString& link, const QString& target)
{
    const QByteArray want = absoluteName(target);
    // The buffer is one byte longer than wanted, so a longer link target returns n greater than
    // want.size() and fails instead of being cut to a match.
    QByteArray got(want.size() + 1, Qt::Uninitialized);
    const ssize_t n = ::readlink(NativePath::encode(link).constData(), got.data(), size_t(got.size()));
    return n == want.size() && got.left(n) == want;
}

} // namespace NativeFile
