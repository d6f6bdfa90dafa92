/*
 * Writes an album into a root folder through descriptors opened from the root and the staging
 * folder, with links never followed below the root. open() makes and opens the root, reads the
 * file list, clears stale staging folders and makes a locked staging folder. create(), record()
 * and discard() build the new album there. commit() checks every place again, makes folders,
 * writes a list naming earlier and new files, swaps the files in (all moved back if one fails),
 * then deletes earlier listed files still as written unless kept, and rewrites the list. The
 * destructor removes the staging folder and everything left in it.
 */
#include "album/AlbumFolderWriter.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FileIo.h"
#include "common/IniFile.h"
#include "project/NativePath.h"

namespace {

// Marks a staging folder as ours, so only ours are ever removed as stale.
constexpr const char* kStagingMark = ".orvella-staging";
// Where a commit keeps the earlier files it replaces until all is in place.
constexpr const char* kReplaced = ".replaced";
// Folders an older maker kept replaced sources in while it wrote.
constexpr const char* kOldHoldPrefix = ".orvella-hold-";

QByteArray enc(const QString& s)
{
    return QFile::encodeName(s);
}

QString sysError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString tr(const char* text)
{
    return QCoreApplication::translate("AlbumFolderWriter", text);
}

// mkdir -p that keeps the reason a level could not be made: 0, or errno.
int makePath(const QByteArray& path)
{
    // Checks the whole path first, then makes each level, stopping at every '/' and at the end.
    // For "/a/b/" it tries "/a" and then "/a/b"; the prefixes "/" and "/a/b/" end in '/' and are
    // skipped.
    struct stat st;
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    for (int i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != '/')
            continue;
        const QByteArray level = path.left(i);
        if (level.endsWith('/'))
            continue;
        // An existing level gives EEXIST and is passed over, so only the levels that are missing
        // get made.
        if (::mkdir(level.constData(), 0777) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

// A relative path we are willing to use: no "..", no absolute path, no
// empty parts.
bool safeRelative(const QString& relative)
{
    // Splitting on '/' yields an empty part for "a//b" or "a/", so both are refused along with "."
    // and "..".
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')))
        return false;
    for (const QString& part : relative.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

std::vector<std::string> entriesOf(int dirFd)
{
    std::vector<std::string> names;
    // fdopendir takes over the descriptor it is given and closedir closes it, so it works on a
    // copy and the caller's descriptor stays open.
    const int fd = ::dup(dirFd);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    ::closedir(dir);
    return names;
}

// Removes a folder of ours and what is below it, never through a link.
void removeTree(int parentFd, const std::string& name)
{
    // Folders, checked without following links, are emptied one level at a time; every other
    // entry, links included, is unlinked itself. Errors are ignored, so anything that cannot go
    // stays behind.
    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        for (const std::string& entry : entriesOf(fd)) {
            struct stat st;
            if (::fstatat(fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
                removeTree(fd, entry);
            else
                ::unlinkat(fd, entry.c_str(), 0);
        }
        ::close(fd);
    }
    ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

// A rename that never replaces what appeared at the target meanwhile.
bool renameNoReplace(int fromDir, const QByteArray& from, int toDir, const QByteArray& to)
{
    if (::renameat2(fromDir, from.constData(), toDir, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the file system or kernel lacks RENAME_NOREPLACE; any other error is
    // a real failure.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without it: look, then move.
    struct stat st;
    if (::fstatat(toDir, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Set so the caller's message reads that something is in the way.
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromDir, from.constData(), toDir, to.constData()) == 0;
}

} // namespace

// The staging folder goes whether or not a commit happened; after a commit it still holds the
// earlier files swapped out and any ".replaced" folder. rmdir takes away only an empty root.
AlbumFolderWriter::~AlbumFolderWriter()
{
    if (stagingFd_ >= 0) {
        ::close(stagingFd_);
        removeTree(rootFd_, enc(stagingName_).toStdString());
    }
    if (markFd_ >= 0)
        ::close(markFd_);
    if (rootFd_ >= 0)
        ::close(rootFd_);
    // A folder made for an album that never came is taken away again.
    if (madeRoot_ && !committed_)
        ::rmdir(enc(root_).constData());
}

QString AlbumFolderWriter::relativeTo(const QString& root, const QString& path)
{
    // A plain prefix test: with root "/m/alb/", "/m/alb/pics/" gives "pics", while the root itself
    // or a path outside it gives empty.
    if (!path.startsWith(root) || path.size() == root.size())
        return QString();
    QString rel = path.mid(root.size());
    if (rel.endsWith(QLatin1Char('/')))
        rel.chop(1);
    return safeRelative(rel) ? rel : QString();
}

bool AlbumFolderWriter::open(const QString& root)
{
    // Every path is built as root_ plus a relative part, so root_ always ends in '/'.
    root_ = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    struct stat st;
    // True only if the root was missing before makePath, so the destructor never removes a folder
    // it did not make.
    madeRoot_ = ::stat(enc(root_).constData(), &st) != 0 && errno == ENOENT;
    const int made = makePath(enc(root_));
    rootFd_ = ::open(enc(root_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd_ < 0) {
        if (made != 0)
            errno = made; // why the folder could not be made, not that it is missing
        error_ = QStringLiteral("The folder \"%1\" cannot be created or opened: %2").arg(root_, sysError());
        return false;
    }
    // A clash in the list stops open() before any staging folder is removed or made. Stale folders
    // are cleared before this build's own folder exists, so it is never one of them.
    if (!loadManifest())
        return false;
    removeStaleStaging();
    return makeStaging();
}

bool AlbumFolderWriter::makeStaging()
{
    // mkdtemp replaces the six X in place, so templ then holds the real name.
    QByteArray templ = enc(root_) + kStagingPrefix + "XXXXXX";
    if (!::mkdtemp(templ.data())) {
        error_ = tr("A folder for the new album cannot be made in \"%1\": %2").arg(root_, sysError());
        return false;
    }
    stagingName_ = QFile::decodeName(templ.mid(enc(root_).size()));
    stagingFd_ = ::openat(rootFd_, enc(stagingName_).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Locked while this build lives: another maker's build never takes it
    // for a stale one.
    markFd_ = stagingFd_ < 0 ? -1 : ::openat(stagingFd_, kStagingMark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // The mark stays open, and so locked, until the destructor closes it; removeStaleStaging() in
    // another maker sees the lock as EWOULDBLOCK and leaves the folder alone.
    if (markFd_ >= 0)
        ::flock(markFd_, LOCK_EX | LOCK_NB);
    // Only an empty folder remains at this point, since the mark was never made, so removing it
    // with AT_REMOVEDIR is enough.
    if (markFd_ < 0) {
        error_ = tr("A folder for the new album cannot be made in \"%1\": %2").arg(root_, sysError());
        if (stagingFd_ >= 0)
            ::close(stagingFd_);
        stagingFd_ = -1;
        ::unlinkat(rootFd_, templ.mid(enc(root_).size()).constData(), AT_REMOVEDIR);
        return false;
    }
    return true;
}

void AlbumFolderWriter::removeStaleStaging()
{
    // A maker killed while it wrote left its staging folder: ours by name
    // and mark (an empty one by name alone: rmdir takes nothing else).
    // Folders an older maker held files in while it wrote hold only
    // numbered files.
    const size_t stagingName = std::strlen(kStagingPrefix) + 6;
    // Both lengths add the six characters mkdtemp appends.
    const size_t holdName = std::strlen(kOldHoldPrefix) + 6;
    for (const std::string& name : entriesOf(rootFd_)) {
        const bool staging = name.size() == stagingName && name.rfind(kStagingPrefix, 0) == 0;
        const bool hold = name.size() == holdName && name.rfind(kOldHoldPrefix, 0) == 0;
        if (!staging && !hold)
            continue;
        const int fd = ::openat(rootFd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        bool ours = false;
        struct stat st;
        if (staging) {
            const int mark = ::openat(fd, kStagingMark, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            // A held lock means a live build. If the lock is taken here instead, it is dropped
            // again when mark is closed.
            const bool live = mark >= 0 && ::flock(mark, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            // A staging folder is ours only with a regular mark file; without it, the rmdir below
            // removes it only when empty.
            ours = mark >= 0 && !live && ::fstat(mark, &st) == 0 && S_ISREG(st.st_mode);
            if (mark >= 0)
                ::close(mark);
            if (live) {
                ::close(fd);
                continue; // another maker's build, under way
            }
        } else {
            // An older hold folder counts as ours when each entry is a regular file with an
            // all-digit name; an empty one qualifies too.
            const std::vector<std::string> held = entriesOf(fd);
            ours = std::all_of(held.begin(), held.end(), [&](const std::string& n) {
                return n.find_first_not_of("0123456789") == std::string::npos
                       && ::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
            });
        }
        ::close(fd);
        // Not ours: rmdir removes it only if empty and leaves anything else untouched.
        if (ours)
            removeTree(rootFd_, name);
        else
            ::unlinkat(rootFd_, name.c_str(), AT_REMOVEDIR);
    }
}

int AlbumFolderWriter::openParent(int baseFd, const QString& relative, QString* name) const
{
    // Opens each part but the last with O_NOFOLLOW, one level at a time, so no link in a parent is
    // followed. It returns the parent's descriptor (a copy of baseFd when there is no '/'), which
    // the caller closes, and sets name. For "pics/a.jpg" it opens "pics" and sets name to "a.jpg";
    // it returns -1 if a level fails.
    const QStringList parts = relative.split(QLatin1Char('/'));
    int fd = ::dup(baseFd);
    for (int i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        const int next = ::openat(fd, enc(parts[i]).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // close may change errno, so the error of the failed openat is kept for the caller.
        const int err = errno;
        ::close(fd);
        fd = next;
        errno = err;
    }
    *name = parts.last();
    return fd;
}

bool AlbumFolderWriter::loadManifest()
{
    manifest_.clear();
    const QString path = root_ + QLatin1String(kManifest);
    struct stat st;
    // Not following links, so a link with the list's name is not a regular file and counts as a
    // clash.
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
    // In the headed form a bad line is skipped; in the header-less form any bad line means the
    // file is not ours.
    if (headed)
        lines.erase(lines.begin());
    std::map<QString, std::vector<Entry>> entries;
    for (std::string_view line : lines) {
        // size TAB mtime TAB relative path
        const QStringList f =
            QFile::decodeName(QByteArray(line.data(), qsizetype(line.size()))).split(QLatin1Char('\t'));
        bool ok1 = false, ok2 = false;
        // With other than three fields both flags stay false, so the || below stops before f[2] is
        // read. "12\t34\tpics/a.jpg" gives size 12, mtime 34 ns, path "pics/a.jpg".
        const Entry e{f.size() == 3 ? f[0].toLongLong(&ok1) : 0, f.size() == 3 ? f[1].toLongLong(&ok2) : 0};
        if (!ok1 || !ok2 || !safeRelative(f[2])) {
            if (!headed) {
                error_ = clash;
                return false;
            }
            continue;
        }
        // A path can hold several entries, as a list written during a commit names both the
        // earlier and the new file there.
        entries[f[2]].push_back(e);
    }
    manifest_ = std::move(entries);
    // Set only when a list was read, so a failed commit knows whether to restore these bytes or
    // remove the list.
    hadManifest_ = true;
    manifestText_ = std::move(text);
    return true;
}

std::string AlbumFolderWriter::manifestLine(const QString& relative, const Entry& e)
{
    // The exact form loadManifest() parses: size, mtime in nanoseconds and encoded path,
    // tab-separated, one line each.
    return std::to_string(e.size) + '\t' + std::to_string(e.mtimeNs) + '\t' + enc(relative).toStdString() + '\n';
}

bool AlbumFolderWriter::replaceManifest(const std::string& text)
{
    // Written aside and renamed over the list: there is always one whole
    // list in the root.
    const QByteArray aside = QByteArray(kManifest) + ".new";
    // Written inside the staging folder, which lies on the root's file system, so the rename
    // replaces the list in one step.
    const int fd = ::openat(stagingFd_, aside.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    // A single write; writing fewer bytes than the text holds counts as failure.
    bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    if (ok)
        ok = ::renameat(stagingFd_, aside.constData(), rootFd_, kManifest) == 0;
    if (!ok)
        error_ = QStringLiteral("The album's file list \"%1\" cannot be written: %2")
                     .arg(root_ + QLatin1String(kManifest), sysError());
    return ok;
}

bool AlbumFolderWriter::matches(const QString& relative, const Entry& e) const
{
    QString name;
    const int dir = openParent(rootFd_, relative, &name);
    if (dir < 0)
        return false;
    struct stat st;
    // Both the size and the mtime to the nanosecond must equal what was listed, on a regular file
    // reached without links.
    const bool ok = ::fstatat(dir, enc(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
                    && st.st_size == e.size
                    && (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec == e.mtimeNs;
    ::close(dir);
    return ok;
}

const AlbumFolderWriter::Entry* AlbumFolderWriter::ownEntry(const QString& relative) const
{
    const auto it = manifest_.find(relative);
    if (it == manifest_.end())
        return nullptr;
    // The first listed entry the file still matches; any change since it was written makes it
    // foreign.
    for (const Entry& e : it->second)
        if (matches(relative, e))
            return &e;
    return nullptr;
}

bool AlbumFolderWriter::makeFolder(const QString& relative)
{
    // Only a single level directly below the root.
    if (!safeRelative(relative) || relative.contains(QLatin1Char('/'))) {
        error_ = QStringLiteral("\"%1\" is not a folder name of the album.").arg(relative);
        return false;
    }
    struct stat st;
    // Not following links, so a link with that name is refused as well as a file.
    if (::fstatat(rootFd_, enc(relative).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
        error_ = QStringLiteral("The folder \"%1\" cannot be made: something else of that name is in the way.")
                     .arg(root_ + relative);
        return false;
    }
    // EEXIST is accepted, so calling this twice for one name succeeds, and folders_ keeps each
    // name once.
    if (::mkdirat(stagingFd_, enc(relative).constData(), 0777) != 0 && errno != EEXIST) {
        error_ = QStringLiteral("The folder \"%1\" cannot be made: %2").arg(root_ + relative, sysError());
        return false;
    }
    if (std::find(folders_.begin(), folders_.end(), relative) == folders_.end())
        folders_.push_back(relative);
    return true;
}

AlbumFolderWriter::Slot AlbumFolderWriter::slot(const QString& relative, const QString& source) const
{
    if (!safeRelative(relative))
        return Slot::Invalid;
    QString name;
    const int dir = openParent(rootFd_, relative, &name);
    // With "pics" given to makeFolder() but not yet in the root, "pics/a.jpg" fails with ENOENT
    // and is Free; deeper paths or any other error give Invalid.
    if (dir < 0) {
        // In a folder this build makes and the root does not have yet.
        const QString parent = relative.section(QLatin1Char('/'), 0, 0);
        const bool coming = errno == ENOENT && relative.count(QLatin1Char('/')) == 1
                            && std::find(folders_.begin(), folders_.end(), parent) != folders_.end();
        return coming ? Slot::Free : Slot::Invalid; // else a parent is missing, or is a link
    }
    struct stat st;
    const bool exists = ::fstatat(dir, enc(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(dir);
    if (!exists)
        return Slot::Free;
    // The source is looked up following links and compared by device and inode with the place, so
    // a source inside the root is found before Ours is tested.
    if (!source.isEmpty()) {
        struct stat src;
        if (::stat(NativePath::encode(source).constData(), &src) == 0 && src.st_dev == st.st_dev
            && src.st_ino == st.st_ino)
            return Slot::SameAsSource;
    }
    // Only a regular file still matching its list entry counts as ours.
    if (S_ISREG(st.st_mode) && ownEntry(relative))
        return Slot::Ours;
    return Slot::Foreign;
}

int AlbumFolderWriter::create(const QString& relative, Kind kind)
{
    // No source is given, so only Free and Ours let the write go on.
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
    const int dir = openParent(stagingFd_, relative, &name);
    if (dir < 0) {
        error_ = QStringLiteral("\"%1\" cannot be written: %2").arg(root_ + relative, sysError());
        return -1;
    }
    ::unlinkat(dir, enc(name).constData(), 0); // staged before by this build
    // The unlink above clears an earlier staging of the same place, so O_EXCL can create it
    // afresh. The requested mode is still narrowed by the umask.
    const int fd = ::openat(dir, enc(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            kind == Kind::Program ? 0777 : 0666);
    // Saved because close below may overwrite errno before the message is built.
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
    const int dir = openParent(stagingFd_, relative, &name);
    if (dir < 0)
        return false;
    struct stat st;
    const bool ok = ::fstatat(dir, enc(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    ::close(dir);
    if (!ok)
        return false;
    // The size and mtime at this moment go into the list, so the file must not change after
    // recording, or it will no longer match and be treated as foreign.
    const Entry e{(long long)st.st_size, (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    const auto same = [&](const Staged& s) { return s.relative == relative; };
    // Recording a place again replaces its earlier record.
    staged_.erase(std::remove_if(staged_.begin(), staged_.end(), same), staged_.end());
    staged_.push_back({relative, e});
    return true;
}

void AlbumFolderWriter::discard(const QString& relative)
{
    QString name;
    const int dir = openParent(stagingFd_, relative, &name);
    if (dir >= 0) {
        ::unlinkat(dir, enc(name).constData(), 0);
        ::close(dir);
    }
    const auto same = [&](const Staged& s) { return s.relative == relative; };
    // Dropped from staged_ as well, so commit never moves it in.
    staged_.erase(std::remove_if(staged_.begin(), staged_.end(), same), staged_.end());
}

bool AlbumFolderWriter::placeStaged()
{
    // Each new file changes places with the earlier one in one step, so a
    // move that fails can put all back. A file system that cannot swap
    // (FAT) has the earlier files wait in the staging folder instead.
    int asideFd = -1;
    // The parent of a place on both sides: from in the staging folder, to in the root.
    struct Folder {
        int from = -1, to = -1;
    };
    std::map<QString, Folder> folders; // each parent opened once
    // What was done for one file, so a rollback can undo exactly that, including the partial steps
    // of the move that failed.
    struct Move {
        QByteArray name, aside;
        Folder at;
        bool swapped = false, hadEarlier = false, placed = false;
    };
    std::vector<Move> moves;
    bool ok = true;
    for (size_t i = 0; ok && i < staged_.size(); ++i) {
        const QString& relative = staged_[i].relative;
        const int slash = int(relative.lastIndexOf(QLatin1Char('/')));
        Move m;
        m.name = enc(relative.mid(slash + 1));
        // The index gives each earlier file a unique all-digit name in ".replaced".
        m.aside = QByteArray::number(qulonglong(i));
        // Keyed by the parent path, "" for files directly in the root, so each pair of folders is
        // opened once. The root's folders exist by now, as commit() makes them first.
        auto folder = folders.find(relative.left(std::max(slash, 0)));
        if (folder == folders.end()) {
            QString name;
            Folder f{openParent(stagingFd_, relative, &name), openParent(rootFd_, relative, &name)};
            folder = folders.emplace(relative.left(std::max(slash, 0)), f).first;
        }
        m.at = folder->second;
        ok = m.at.from >= 0 && m.at.to >= 0;
        struct stat st;
        const bool earlier = ok && ::fstatat(m.at.to, m.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (earlier) {
            // After a swap the earlier file sits in the staging folder under the new file's name
            // and goes with it.
            m.swapped = ::renameat2(m.at.from, m.name.constData(), m.at.to, m.name.constData(), RENAME_EXCHANGE) == 0;
            // Only a missing exchange falls back to moving the earlier file aside; any other error
            // fails the move.
            if (!m.swapped && (errno == EINVAL || errno == ENOSYS)) {
                if (asideFd < 0 && ::mkdirat(stagingFd_, kReplaced, 0700) == 0)
                    asideFd = ::openat(stagingFd_, kReplaced, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                // The earlier file moves aside first, then the new one goes in without replacing
                // anything that appeared meanwhile.
                ok = m.hadEarlier =
                    asideFd >= 0 && ::renameat(m.at.to, m.name.constData(), asideFd, m.aside.constData()) == 0;
                if (ok)
                    ok = m.placed = renameNoReplace(m.at.from, m.name, m.at.to, m.name);
            } else {
                ok = m.swapped;
            }
        } else if (ok) {
            ok = m.placed = renameNoReplace(m.at.from, m.name, m.at.to, m.name);
        }
        if (!ok)
            error_ = tr("\"%1\" cannot be put in place: %2").arg(pathOf(relative), sysError());
        // Kept even when it failed, as its flags show what part of it happened.
        moves.push_back(m);
    }
    if (!ok) {
        // Undone in reverse order: a swap is swapped back, a placed file returns to staging, and
        // an earlier file returns from ".replaced".
        for (auto m = moves.rbegin(); m != moves.rend(); ++m) {
            if (m->swapped)
                ::renameat2(m->at.from, m->name.constData(), m->at.to, m->name.constData(), RENAME_EXCHANGE);
            if (m->placed)
                ::renameat(m->at.to, m->name.constData(), m->at.from, m->name.constData());
            if (m->hadEarlier)
                renameNoReplace(asideFd, m->aside, m->at.to, m->name);
        }
    }
    // Each folder pair is closed once, including those with a -1 side.
    for (const auto& [relative, f] : folders) {
        if (f.from >= 0)
            ::close(f.from);
        if (f.to >= 0)
            ::close(f.to);
    }
    if (asideFd >= 0)
        ::close(asideFd);
    return ok;
}

bool AlbumFolderWriter::commit(const std::function<bool(unsigned long long, unsigned long long)>& keep)
{
    if (!isOpen())
        return false;
    // Every place is still free or ours, every folder can be made.
    for (const Staged& s : staged_) {
        // Checked again because the root may have changed since the files were created.
        const Slot now = slot(s.relative);
        if (now != Slot::Free && now != Slot::Ours) {
            error_ = QStringLiteral("\"%1\" is not a file of an earlier album and was left as it is.")
                         .arg(pathOf(s.relative));
            return false;
        }
    }
    std::vector<QString> madeFolders;
    const auto unmakeFolders = [&] {
        for (const QString& f : madeFolders)
            ::unlinkat(rootFd_, enc(f).constData(), AT_REMOVEDIR);
    };
    // A folder that already exists is accepted if it is a directory and not a link; only folders
    // made now are recorded, so a failure removes just those.
    for (const QString& folder : folders_) {
        if (::mkdirat(rootFd_, enc(folder).constData(), 0777) == 0)
            madeFolders.push_back(folder);
        struct stat st;
        if (::fstatat(rootFd_, enc(folder).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
            error_ = QStringLiteral("The folder \"%1\" cannot be made: %2").arg(pathOf(folder), sysError());
            unmakeFolders();
            return false;
        }
    }

    // While the files change places, the list names the earlier and the
    // new ones alike: a maker killed meanwhile leaves nothing unclaimed.
    const std::string header = std::string(kManifestHeader) + '\n';
    // Every earlier entry and every new one, so whichever file a place holds if the maker is
    // killed mid-move, it is listed.
    std::string during = header;
    for (const auto& [relative, entries] : manifest_)
        for (const Entry& e : entries)
            during += manifestLine(relative, e);
    for (const Staged& s : staged_)
        during += manifestLine(s.relative, s.entry);
    if (!replaceManifest(during)) {
        unmakeFolders();
        return false;
    }
    // On failure the files are back, so the list is restored byte for byte, or removed if there
    // was none before.
    if (!placeStaged()) {
        if (hadManifest_)
            replaceManifest(manifestText_);
        else
            ::unlinkat(rootFd_, kManifest, 0);
        unmakeFolders();
        return false;
    }
    // From here the root holds the new album, so the destructor no longer removes a root it made.
    committed_ = true;

    // The earlier album's other files go, but for the sources of this one.
    std::set<QString> placed;
    for (const Staged& s : staged_)
        placed.insert(s.relative);
    std::map<QString, std::vector<Entry>> listed;
    std::string text = header;
    for (const auto& [relative, entries] : manifest_) {
        // Places just filled are skipped, as their entries come from staged_; the others are
        // touched only while they still match their list entry.
        const Entry* own = placed.count(relative) ? nullptr : ownEntry(relative);
        if (!own)
            continue;
        QString name;
        const int dir = openParent(rootFd_, relative, &name);
        if (dir < 0)
            continue;
        struct stat st;
        // keep() gets the device and inode of the file without following links; a file it keeps
        // stays listed with its old entry.
        bool stays = keep && ::fstatat(dir, enc(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                     && keep((unsigned long long)st.st_dev, (unsigned long long)st.st_ino);
        if (!stays && ::unlinkat(dir, enc(name).constData(), 0) != 0)
            stays = true; // still there, still ours
        ::close(dir);
        // Each file still present and ours stays in the new list, so a later build can still
        // replace or delete it.
        if (stays) {
            text += manifestLine(relative, *own);
            listed[relative].push_back(*own);
        }
    }
    // Each new file is listed with the entry taken when it was recorded.
    for (const Staged& s : staged_) {
        text += manifestLine(s.relative, s.entry);
        listed[s.relative].push_back(s.entry);
    }
    // Should this fail, the list written before still names every file.
    replaceManifest(text);
    // The in-memory list now matches the list written, and staged_ is emptied, so a second commit
    // places nothing again.
    manifest_ = std::move(listed);
    staged_.clear();
    return true;
}
