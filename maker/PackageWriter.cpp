/*
 * Writes files into a package folder through a descriptor held on its root folder, and keeps a
 * manifest file there with the size and nanosecond modification time of each file it wrote. open
 * must come first: it makes and opens the root and loads the manifest. create hands out a
 * descriptor only where the slot is free or still holds a file of ours, record then adds the
 * finished file to the manifest, and discard drops one. clearOwnFiles deletes only files that
 * still match their manifest line, so files a user changed or added stay. Every path walk goes
 * through openParent, which refuses links among the folders.
 */
#include "PackageWriter.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileIo.h"
#include "IniFile.h"

namespace {

QByteArray enc(const QString& s)
{
    // The file system's byte form of a name, used for every system call below.
    return QFile::encodeName(s);
}

QString sysError()
{
    // Reads errno, so it must run straight after the failing call; create saves and restores errno
    // for this reason.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A relative path we are willing to use: no "..", no absolute path, no
// empty parts.
bool safeRelative(const QString& relative)
{
    // Example: "photos/a.jpg" passes, while "/x", "a//b", "./a", "a/../b" and "a/" (empty last
    // part) all fail.
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')))
        return false;
    for (const QString& part : relative.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

} // namespace

PackageWriter::~PackageWriter()
{
    if (manifestFd_ >= 0)
        ::close(manifestFd_);
    if (rootFd_ >= 0)
        ::close(rootFd_);
}

QString PackageWriter::relativeTo(const QString& root, const QString& path)
{
    // Example: root "/p/" and path "/p/photos/" give "photos/", chopped to "photos"; a path equal
    // to root or outside it gives an empty string.
    if (!path.startsWith(root) || path.size() == root.size())
        return QString();
    QString rel = path.mid(root.size());
    if (rel.endsWith(QLatin1Char('/')))
        rel.chop(1);
    return safeRelative(rel) ? rel : QString();
}

bool PackageWriter::open(const QString& root)
{
    // The trailing slash lets root_ + relative form a path, e.g. "/p" becomes "/p/".
    root_ = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    // The result is not checked; a failure shows up as the open below failing.
    QDir().mkpath(root_);
    rootFd_ = ::open(enc(root_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd_ < 0) {
        error_ = QStringLiteral("The folder \"%1\" cannot be created or opened: %2").arg(root_, sysError());
        return false;
    }
    loadManifest();
    return true;
}

int PackageWriter::openParent(const QString& relative, QString* name) const
{
    const QStringList parts = relative.split(QLatin1Char('/'));
    // Starts from a duplicate so each step can close the previous descriptor without closing
    // rootFd_. For "a/b/c.jpg" it walks "a" then "b" and sets name to "c.jpg"; a one-part path
    // returns the duplicate itself. O_NOFOLLOW makes a linked folder fail with -1. The caller
    // closes the result.
    int fd = ::dup(rootFd_);
    for (int i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        const int next = ::openat(fd, enc(parts[i]).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    *name = parts.last();
    return fd;
}

bool PackageWriter::loadManifest()
{
    // Cleared first, so a missing or unreadable manifest leaves it empty; open ignores the false
    // result.
    manifest_.clear();
    std::string text;
    const QString path = root_ + QLatin1String(kManifest);
    struct stat st;
    // Only a regular file is read, never a link.
    if (::fstatat(rootFd_, kManifest, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (orv::readFile(enc(path).toStdString(), text) != orv::ReadResult::Ok)
        return false;
    for (std::string_view line : orv::splitLines(text)) {
        // size TAB mtime TAB relative path
        const QStringList f = QFile::decodeName(QByteArray(line.data(), qsizetype(line.size())))
                                  .split(QLatin1Char('\t'));
        // Lines with a wrong field count, an unsafe path or a non-numeric number are skipped; a
        // later line for the same path overwrites an earlier one in the map.
        if (f.size() != 3 || !safeRelative(f[2]))
            continue;
        bool ok1 = false, ok2 = false;
        const Entry e{f[0].toLongLong(&ok1), f[1].toLongLong(&ok2)};
        if (ok1 && ok2)
            manifest_[f[2]] = e;
    }
    return true;
}

bool PackageWriter::appendManifest(const QString& relative, const Entry& e)
{
    if (manifestFd_ < 0) {
        // Opened on the first record and kept open until clearOwnFiles or the destructor.
        manifestFd_ = ::openat(rootFd_, kManifest, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (manifestFd_ < 0) {
            error_ = QStringLiteral("The package's file list \"%1\" cannot be written: %2")
                         .arg(root_ + QLatin1String(kManifest), sysError());
            return false;
        }
    }
    // Appended line by line; a later line for the same file wins.
    const std::string line =
        std::to_string(e.size) + '\t' + std::to_string(e.mtimeNs) + '\t' + enc(relative).toStdString() + '\n';
    if (::write(manifestFd_, line.data(), line.size()) != ssize_t(line.size())) {
        error_ = QStringLiteral("The package's file list \"%1\" cannot be written: %2")
                     .arg(root_ + QLatin1String(kManifest), sysError());
        return false;
    }
    return true;
}

bool PackageWriter::matches(const QString& relative, const Entry& e) const
{
    QString name;
    const int dir = openParent(relative, &name);
    if (dir < 0)
        return false;
    struct stat st;
    // A match needs a regular file with the same size and the same nanosecond modification time;
    // any later edit to the file makes it no longer ours.
    const bool ok = ::fstatat(dir, enc(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
        && st.st_size == e.size && (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec == e.mtimeNs;
    ::close(dir);
    return ok;
}

void PackageWriter::clearOwnFiles()
{
    // Every entry is erased whether or not its file was deleted, so the map ends empty.
    for (auto it = manifest_.begin(); it != manifest_.end();) {
        if (matches(it->first, it->second)) {
            QString name;
            const int dir = openParent(it->first, &name);
            if (dir >= 0) {
                ::unlinkat(dir, enc(name).constData(), 0);
                ::close(dir);
            }
        }
        it = manifest_.erase(it);
    }
    if (manifestFd_ >= 0) {
        ::close(manifestFd_);
        manifestFd_ = -1;
    }
    struct stat st;
    // The manifest itself is removed only when it is a regular file.
    if (::fstatat(rootFd_, kManifest, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(rootFd_, kManifest, 0);
}

bool PackageWriter::makeFolder(const QString& relative)
{
    // Only one level: "photos" passes, "a/b" is refused.
    if (!safeRelative(relative) || relative.contains(QLatin1Char('/'))) {
        error_ = QStringLiteral("\"%1\" is not a folder name of the package.").arg(relative);
        return false;
    }
    ::mkdirat(rootFd_, enc(relative).constData(), 0777);
    struct stat st;
    if (::fstatat(rootFd_, enc(relative).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
        error_ = QStringLiteral("The folder \"%1\" cannot be made: something else of that name is in the way.")
                     .arg(root_ + relative);
        return false;
    }
    return true;
}

PackageWriter::Slot PackageWriter::slot(const QString& relative, const QString& source) const
{
    if (!safeRelative(relative))
        return Slot::Invalid;
    QString name;
    const int dir = openParent(relative, &name);
    if (dir < 0)
        return Slot::Invalid; // a parent is missing, or is a link
    struct stat st;
    const bool exists = ::fstatat(dir, enc(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(dir);
    if (!exists)
        return Slot::Free;
    if (!source.isEmpty()) {
        struct stat src;
        // stat follows links on the source; equal device and inode means the target is the source
        // file itself, for example a hard link to it.
        if (::stat(enc(source).constData(), &src) == 0 && src.st_dev == st.st_dev && src.st_ino == st.st_ino)
            return Slot::SameAsSource;
    }
    const auto it = manifest_.find(relative);
    // A file of that name counts as ours only while its manifest entry still matches; anything
    // else is Foreign.
    if (it != manifest_.end() && S_ISREG(st.st_mode) && matches(relative, it->second))
        return Slot::Ours;
    return Slot::Foreign;
}

int PackageWriter::create(const QString& relative, Kind kind)
{
    const Slot s = slot(relative);
    // Only Free and Ours slots are written; a Foreign file stays as it is.
    if (s != Slot::Free && s != Slot::Ours) {
        error_ = s == Slot::Invalid
            ? QStringLiteral("\"%1\" cannot be written: its folder is missing or is a link.").arg(root_ + relative)
            : QStringLiteral("\"%1\" is not a file of an earlier album and was left as it is.").arg(root_ + relative);
        return -1;
    }
    QString name;
    const int dir = openParent(relative, &name);
    if (dir < 0) {
        error_ = QStringLiteral("\"%1\" cannot be written: %2").arg(root_ + relative, sysError());
        return -1;
    }
    // Our own earlier file goes first, so a hard link to a user's file is
    // never written through.
    if (s == Slot::Ours)
        ::unlinkat(dir, enc(name).constData(), 0);
    // O_EXCL fails when anything is already there, including a link made in the meantime; programs
    // get 0777 and data 0666, before the umask.
    const int fd = ::openat(dir, enc(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            kind == Kind::Program ? 0777 : 0666);
    // Saved because close can change errno before the message is built.
    const int err = errno;
    ::close(dir);
    if (fd < 0) {
        errno = err;
        error_ = QStringLiteral("\"%1\" cannot be written: %2").arg(root_ + relative, sysError());
    }
    // The caller owns the descriptor and must close it; -1 means error_ holds the reason.
    return fd;
}

bool PackageWriter::record(const QString& relative)
{
    QString name;
    const int dir = openParent(relative, &name);
    if (dir < 0)
        return false;
    struct stat st;
    const bool ok = ::fstatat(dir, enc(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    ::close(dir);
    if (!ok)
        return false;
    // Taken from the file as it is now, so record belongs after the last write to it.
    const Entry e{(long long)st.st_size, (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    manifest_[relative] = e;
    return appendManifest(relative, e);
}

void PackageWriter::discard(const QString& relative)
{
    QString name;
    const int dir = openParent(relative, &name);
    if (dir < 0)
        return;
    struct stat st;
    // Only a regular file is removed; a folder or link of that name stays.
    if (::fstatat(dir, enc(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(dir, enc(name).constData(), 0);
    ::close(dir);
    // A stale manifest line is harmless: it matches no file any more.
    manifest_.erase(relative);
}
