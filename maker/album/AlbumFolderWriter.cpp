#include "album/AlbumFolderWriter.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FileIo.h"
#include "common/IniFile.h"
#include "project/NativePath.h"

namespace {

QByteArray enc(const QString& s)
{
    return QFile::encodeName(s);
}

QString sysError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A relative path we are willing to use: no "..", no absolute path, no
// empty parts.
// mkdir -p that keeps the reason a level could not be made: 0, or errno.
int makePath(const QByteArray& path)
{
    struct stat st;
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    for (int i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != '/')
            continue;
        const QByteArray level = path.left(i);
        if (level.endsWith('/'))
            continue;
        if (::mkdir(level.constData(), 0777) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

bool safeRelative(const QString& relative)
{
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')))
        return false;
    for (const QString& part : relative.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

} // namespace

AlbumFolderWriter::~AlbumFolderWriter()
{
    releaseHeld();
    if (manifestFd_ >= 0)
        ::close(manifestFd_);
    if (rootFd_ >= 0)
        ::close(rootFd_);
}

QString AlbumFolderWriter::relativeTo(const QString& root, const QString& path)
{
    if (!path.startsWith(root) || path.size() == root.size())
        return QString();
    QString rel = path.mid(root.size());
    if (rel.endsWith(QLatin1Char('/')))
        rel.chop(1);
    return safeRelative(rel) ? rel : QString();
}

bool AlbumFolderWriter::open(const QString& root)
{
    root_ = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    const int made = makePath(enc(root_));
    rootFd_ = ::open(enc(root_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd_ < 0) {
        if (made != 0)
            errno = made; // why the folder could not be made, not that it is missing
        error_ = QStringLiteral("The folder \"%1\" cannot be created or opened: %2").arg(root_, sysError());
        return false;
    }
    if (!loadManifest()) {
        ::close(rootFd_);
        rootFd_ = -1;
        return false;
    }
    return true;
}

int AlbumFolderWriter::openParent(const QString& relative, QString* name) const
{
    const QStringList parts = relative.split(QLatin1Char('/'));
    int fd = ::dup(rootFd_);
    for (int i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        const int next = ::openat(fd, enc(parts[i]).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    *name = parts.last();
    return fd;
}

bool AlbumFolderWriter::loadManifest()
{
    manifest_.clear();
    const QString path = root_ + QLatin1String(kManifest);
    struct stat st;
    if (::fstatat(rootFd_, kManifest, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true; // no earlier build here
        error_ = QStringLiteral("\"%1\" cannot be read: %2").arg(path, sysError());
        return false;
    }
    const QString clash = QStringLiteral("\"%1\" is not a file list of an earlier album and was left as it is; "
                                         "the album needs that name. Move or rename it, then compile again.")
                              .arg(path);
    // Our list is a few lines per file; anything far larger is not ours.
    constexpr long long kLargest = 64LL << 20;
    std::string text;
    if (!S_ISREG(st.st_mode) || st.st_size == 0 || st.st_size > kLargest) {
        error_ = clash;
        return false;
    }
    if (orv::readFile(enc(path).toStdString(), text) != orv::ReadResult::Ok) {
        error_ = QStringLiteral("\"%1\" cannot be read: %2").arg(path, sysError());
        return false;
    }
    std::vector<std::string_view> lines = orv::splitLines(text);
    // Lists written before the header line are all entry lines.
    const bool headed = !lines.empty() && lines.front() == kManifestHeader;
    if (headed)
        lines.erase(lines.begin());
    std::map<QString, Entry> entries;
    for (std::string_view line : lines) {
        // size TAB mtime TAB relative path
        const QStringList f =
            QFile::decodeName(QByteArray(line.data(), qsizetype(line.size()))).split(QLatin1Char('\t'));
        bool ok1 = false, ok2 = false;
        const Entry e{f.size() == 3 ? f[0].toLongLong(&ok1) : 0, f.size() == 3 ? f[1].toLongLong(&ok2) : 0};
        if (!ok1 || !ok2 || !safeRelative(f[2])) {
            if (!headed) {
                error_ = clash;
                return false;
            }
            continue;
        }
        entries[f[2]] = e;
    }
    manifest_ = std::move(entries);
    return true;
}

bool AlbumFolderWriter::writeManifestLine(const std::string& line)
{
    std::string text = line;
    if (manifestFd_ < 0) {
        manifestFd_ = ::openat(rootFd_, kManifest, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        struct stat st;
        if (manifestFd_ >= 0 && ::fstat(manifestFd_, &st) == 0 && st.st_size == 0)
            text = std::string(kManifestHeader) + '\n' + text; // one write: never a list without its header
    }
    if (manifestFd_ < 0 || ::write(manifestFd_, text.data(), text.size()) != ssize_t(text.size())) {
        error_ = QStringLiteral("The album's file list \"%1\" cannot be written: %2")
                     .arg(root_ + QLatin1String(kManifest), sysError());
        return false;
    }
    return true;
}

bool AlbumFolderWriter::appendManifest(const QString& relative, const Entry& e)
{
    // Appended line by line; a later line for the same file wins.
    return writeManifestLine(std::to_string(e.size) + '\t' + std::to_string(e.mtimeNs) + '\t'
                             + enc(relative).toStdString() + '\n');
}

bool AlbumFolderWriter::matches(const QString& relative, const Entry& e) const
{
    QString name;
    const int dir = openParent(relative, &name);
    if (dir < 0)
        return false;
    struct stat st;
    const bool ok = ::fstatat(dir, enc(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
                    && st.st_size == e.size
                    && (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec == e.mtimeNs;
    ::close(dir);
    return ok;
}

void AlbumFolderWriter::clearOwnFiles(const std::function<bool(unsigned long long, unsigned long long)>& keep)
{
    std::map<QString, Entry> kept;
    for (auto it = manifest_.begin(); it != manifest_.end(); it = manifest_.erase(it)) {
        if (!matches(it->first, it->second))
            continue;
        QString name;
        const int dir = openParent(it->first, &name);
        if (dir < 0)
            continue;
        struct stat st;
        if (keep && ::fstatat(dir, enc(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && keep((unsigned long long)st.st_dev, (unsigned long long)st.st_ino))
            kept.insert(*it);
        else
            ::unlinkat(dir, enc(name).constData(), 0);
        ::close(dir);
    }
    if (manifestFd_ >= 0) {
        ::close(manifestFd_);
        manifestFd_ = -1;
    }
    // open() made sure that a file of this name is our list.
    struct stat st;
    if (::fstatat(rootFd_, kManifest, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(rootFd_, kManifest, 0);
    // What the coming build reads from stays ours, so a later build that no
    // longer needs it removes it.
    for (const auto& [relative, entry] : kept)
        if (appendManifest(relative, entry))
            manifest_.insert({relative, entry});
}

QString AlbumFolderWriter::hold(const QString& relative)
{
    if (holdFd_ < 0) {
        QByteArray templ = enc(root_) + ".orvella-hold-XXXXXX";
        if (!::mkdtemp(templ.data())) {
            error_ = QStringLiteral("A folder for the files being replaced cannot be made in \"%1\": %2")
                         .arg(root_, sysError());
            return QString();
        }
        holdName_ = QFile::decodeName(templ.mid(enc(root_).size()));
        holdFd_ = ::openat(rootFd_, enc(holdName_).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (holdFd_ < 0) {
            error_ = QStringLiteral("\"%1\" cannot be opened: %2").arg(root_ + holdName_, sysError());
            return QString();
        }
    }
    QString name;
    const int dir = openParent(relative, &name);
    if (dir < 0) {
        error_ = QStringLiteral("\"%1\" cannot be read: %2").arg(root_ + relative, sysError());
        return QString();
    }
    const QString heldName = QString::number(held_.size());
    bool ok = ::linkat(dir, enc(name).constData(), holdFd_, enc(heldName).constData(), 0) == 0;
    if (!ok) {
        // No hard links here (a FAT stick): keep a copy instead.
        const int in = ::openat(dir, enc(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        const int out = in < 0 ? -1
                               : ::openat(holdFd_, enc(heldName).constData(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        ok = in >= 0 && out >= 0;
        char buffer[65536];
        for (ssize_t got; ok && (got = ::read(in, buffer, sizeof buffer)) != 0;) {
            if (got < 0) {
                ok = errno == EINTR;
                continue;
            }
            ok = ::write(out, buffer, size_t(got)) == got;
        }
        if (out >= 0 && ::close(out) != 0)
            ok = false;
        if (in >= 0)
            ::close(in);
        if (!ok) {
            error_ = QStringLiteral("\"%1\" cannot be kept while it is replaced: %2").arg(root_ + relative, sysError());
            if (out >= 0)
                ::unlinkat(holdFd_, enc(heldName).constData(), 0);
        }
    }
    ::close(dir);
    if (!ok)
        return QString();
    held_.push_back(heldName);
    return root_ + holdName_ + QLatin1Char('/') + heldName;
}

void AlbumFolderWriter::releaseHeld()
{
    if (holdFd_ < 0)
        return;
    for (const QString& name : held_)
        ::unlinkat(holdFd_, enc(name).constData(), 0);
    held_.clear();
    ::close(holdFd_);
    holdFd_ = -1;
    ::unlinkat(rootFd_, enc(holdName_).constData(), AT_REMOVEDIR);
}

bool AlbumFolderWriter::makeFolder(const QString& relative)
{
    if (!safeRelative(relative) || relative.contains(QLatin1Char('/'))) {
        error_ = QStringLiteral("\"%1\" is not a folder name of the album.").arg(relative);
        return false;
    }
    const int made = ::mkdirat(rootFd_, enc(relative).constData(), 0777) == 0 ? 0 : errno;
    struct stat st;
    if (::fstatat(rootFd_, enc(relative).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
        if (made != 0 && made != EEXIST) {
            // Read-only file system, no rights: the real cause.
            errno = made;
            error_ = QStringLiteral("The folder \"%1\" cannot be made: %2").arg(root_ + relative, sysError());
        } else {
            error_ = QStringLiteral("The folder \"%1\" cannot be made: something else of that name is in the way.")
                         .arg(root_ + relative);
        }
        return false;
    }
    return true;
}

AlbumFolderWriter::Slot AlbumFolderWriter::slot(const QString& relative, const QString& source) const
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
        if (::stat(NativePath::encode(source).constData(), &src) == 0 && src.st_dev == st.st_dev
            && src.st_ino == st.st_ino)
            return Slot::SameAsSource;
    }
    const auto it = manifest_.find(relative);
    if (it != manifest_.end() && S_ISREG(st.st_mode) && matches(relative, it->second))
        return Slot::Ours;
    return Slot::Foreign;
}

int AlbumFolderWriter::create(const QString& relative, Kind kind)
{
    const Slot s = slot(relative);
    if (s != Slot::Free && s != Slot::Ours) {
        error_ =
            s == Slot::Invalid
                ? QStringLiteral("\"%1\" cannot be written: its folder is missing or is a link.").arg(root_ + relative)
                : QStringLiteral("\"%1\" is not a file of an earlier album and was left as it is.")
                      .arg(root_ + relative);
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
    const int fd = ::openat(dir, enc(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            kind == Kind::Program ? 0777 : 0666);
    const int err = errno;
    ::close(dir);
    if (fd < 0) {
        errno = err;
        error_ = QStringLiteral("\"%1\" cannot be written: %2").arg(root_ + relative, sysError());
    }
    return fd;
}

bool AlbumFolderWriter::record(const QString& relative)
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
    const Entry e{(long long)st.st_size, (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    manifest_[relative] = e;
    return appendManifest(relative, e);
}

void AlbumFolderWriter::discard(const QString& relative)
{
    QString name;
    const int dir = openParent(relative, &name);
    if (dir < 0)
        return;
    struct stat st;
    if (::fstatat(dir, enc(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(dir, enc(name).constData(), 0);
    ::close(dir);
    // A stale manifest line is harmless: it matches no file any more.
    manifest_.erase(relative);
}
