#include "video/VideoOutputFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString hiddenName(const QString& folder, const QString& target)
{
    return folder + QLatin1Char('.') + QFileInfo(target).fileName() + QStringLiteral(".part-")
           + QString::number(QRandomGenerator::global()->generate(), 36);
}

} // namespace

VideoOutputFile::VideoOutputFile(const QString& target) : target_(target)
{
    const QFileInfo info(target);
    folder_ = info.absolutePath();
    if (!folder_.endsWith(QLatin1Char('/')))
        folder_ += QLatin1Char('/');
}

VideoOutputFile::~VideoOutputFile()
{
    discard();
}

bool VideoOutputFile::fail(int err)
{
    errno_ = err;
    error_ = QString::fromLocal8Bit(std::strerror(err));
    return false;
}

bool VideoOutputFile::create()
{
    if (QFileInfo(target_).isDir())
        return fail(EISDIR);
    // Nameless until complete: nothing is left if the program dies.
    fd_ = ::open(native(folder_).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        writePath_ = QStringLiteral("/proc/self/fd/%1").arg(fd_);
        if (::access(native(writePath_).constData(), F_OK) == 0)
            return true;
        ::close(fd_); // no /proc to reach it by
        fd_ = -1;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return fail(errno);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = hiddenName(folder_, target_);
        fd_ = ::open(native(path).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            hiddenPath_ = writePath_ = path;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

bool VideoOutputFile::commit()
{
    if (fd_ < 0 || done_)
        return fail(EBADF);
    keepOwnerAndMode();
    if (::fsync(fd_) != 0)
        return fail(errno);
    QString named = hiddenPath_;
    if (named.isEmpty()) {
        // Give the nameless file a hidden name first: linking cannot replace.
        for (int attempt = 0; attempt < 100 && named.isEmpty(); ++attempt) {
            const QString path = hiddenName(folder_, target_);
            if (::linkat(AT_FDCWD, native(writePath_).constData(), AT_FDCWD, native(path).constData(),
                         AT_SYMLINK_FOLLOW)
                == 0)
                named = path;
            else if (errno != EEXIST)
                return fail(errno);
        }
        if (named.isEmpty())
            return fail(EEXIST);
        hiddenPath_ = named;
    }
    if (::rename(native(named).constData(), native(target_).constData()) != 0)
        return fail(errno);
    hiddenPath_.clear();
    done_ = true;
    // The new name reaches the disk, too.
    const int dir = ::open(native(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    ::close(fd_);
    fd_ = -1;
    return true;
}

void VideoOutputFile::keepOwnerAndMode()
{
    // The file replaced keeps who may read it: its mode, and its owner and
    // group as far as we may give them away (root may, others may choose
    // one of their own groups).
    struct stat older { };
    if (::stat(native(target_).constData(), &older) != 0 || !S_ISREG(older.st_mode))
        return;
    if (::fchown(fd_, older.st_uid, older.st_gid) != 0)
        (void)!::fchown(fd_, uid_t(-1), older.st_gid);
    // The permissions only: a video has no use for set-ID bits.
    ::fchmod(fd_, older.st_mode & 0777);
}

void VideoOutputFile::hide()
{
    if (!hiddenPath_.isEmpty())
        ::unlink(native(hiddenPath_).constData());
    hiddenPath_.clear();
}

void VideoOutputFile::discard()
{
    hide();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
