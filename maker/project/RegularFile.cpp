/*
 * Tells whether paths name regular files with a single stat per path. Because stat follows links,
 * a link to a file counts, while a folder, FIFO or device does not. The sizes and the filtered
 * list come from that same call.
 */
#include "project/RegularFile.h"

#include "project/NativePath.h"

#include <QCoreApplication>

#include <algorithm>

#include <sys/stat.h>

namespace {

// The bytes of a regular file at path, or -1.
qint64 regularSize(const QString& path)
{
    struct stat st;
    // An empty path never reaches stat; a failed stat and anything that is not a regular file both
    // give -1.
    if (path.isEmpty() || ::stat(NativePath::encode(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_size);
}

} // namespace

RegularFile::State RegularFile::stateOf(const QString& path)
{
    struct stat st;
    // A failed stat counts as Missing, whether the path is absent or cannot be examined.
    if (path.isEmpty() || ::stat(NativePath::encode(path).constData(), &st) != 0)
        return State::Missing;
    return S_ISREG(st.st_mode) ? State::File : State::NotAFile;
}

QString RegularFile::why(State state)
{
    switch (state) {
    case State::File: break;
    case State::Missing: return QCoreApplication::translate("RegularFile", "the file is missing");
    case State::NotAFile: return QCoreApplication::translate("RegularFile", "it is not a file");
    }
    return QString();
}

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
        // A path named twice is kept twice, and its bytes are added twice.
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
