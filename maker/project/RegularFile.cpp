#include "project/RegularFile.h"

#include "project/NativePath.h"

#include <algorithm>

#include <sys/stat.h>

namespace {

// The bytes of a regular file at path, or -1.
qint64 regularSize(const QString& path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(NativePath::encode(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_size);
}

} // namespace

bool RegularFile::exists(const QString& path)
{
    return regularSize(path) >= 0;
}

qint64 RegularFile::size(const QString& path)
{
    return std::max<qint64>(regularSize(path), 0);
}

QStringList RegularFile::filter(const QStringList& paths, qint64* bytes, QStringList* others)
{
    QStringList files;
    files.reserve(paths.size());
    qint64 sum = 0;
    for (const QString& p : paths) {
        const qint64 n = regularSize(p);
        if (n < 0) {
            if (others)
                others->append(p);
            continue;
        }
        files << p;
        sum += n;
    }
    if (bytes)
        *bytes = sum;
    return files;
}
