/*
 * Answers about photos are kept per path, tied to the file's size and nanosecond modification time
 * as stat reports them. `of` returns a kept answer that still matches the file, else inspects it
 * afresh outside the lock. It keeps the new answer only if the file's identity is unchanged
 * afterwards. `known` only reads the table, and `remember` marks a file unshowable after a failed
 * decode; one mutex guards the table.
 */
#include "album/PhotoCheck.h"

#include "project/NativePath.h"

#include <QHash>
#include <QMutex>

#include <sys/stat.h>

namespace {

struct Known {
    long long size = -1;
    long long mtimeNs = -1;
    PhotoStatus status;
};

QMutex lock;
QHash<QString, Known>& table()
{
    static QHash<QString, Known> table;
    return table;
}

// The file's identity now; false when it is no regular file.
bool identity(const QString& path, long long* size, long long* mtimeNs)
{
    struct stat st;
    if (::stat(NativePath::encode(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = (long long)st.st_size;
    *mtimeNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

} // namespace

PhotoStatus PhotoCheck::of(const QString& path)
{
    long long size = 0, mtime = 0;
    if (identity(path, &size, &mtime)) {
        QMutexLocker hold(&lock);
        const auto it = table().constFind(path);
        if (it != table().constEnd() && it->size == size && it->mtimeNs == mtime)
            return it->status;
    }
    // Not there, or not seen as it is now: looked at afresh (outside the
    // lock: a look can take a while).
    PhotoStatus status;
    status.header = PictureReader::inspect(path);
    status.why = status.header.refusal;
    status.showable = status.why.isEmpty();
    long long after = 0, afterTime = 0;
    // A file that changed or vanished during the look is not stored, so an answer is never kept
    // for contents it was not taken from.
    if (identity(path, &after, &afterTime) && after == size && afterTime == mtime) {
        QMutexLocker hold(&lock);
        table().insert(path, Known{size, mtime, status});
    }
    return status;
}

bool PhotoCheck::known(const QString& path, PhotoStatus* status)
{
    long long size = 0, mtime = 0;
    if (!identity(path, &size, &mtime))
        return false;
    QMutexLocker hold(&lock);
    const auto it = table().constFind(path);
    if (it == table().constEnd() || it->size != size || it->mtimeNs != mtime)
        return false;
    *status = it->status;
    return true;
}

void PhotoCheck::remember(const QString& path, const QString& why)
{
    long long size = 0, mtime = 0;
    if (!identity(path, &size, &mtime))
        return;
    QMutexLocker hold(&lock);
    Known& k = table()[path];
    // The kept header described earlier contents, so it is reset.
    if (k.size != size || k.mtimeNs != mtime)
        k.status.header = PictureHeader();
    k.size = size;
    k.mtimeNs = mtime;
    k.status.showable = false;
    k.status.why = why;
}
