#pragma once
// The maker's one answer to "is there a file here": a regular file, links
// followed. A missing path, a folder, a FIFO or a device is none, so
// nothing waits on a FIFO or copies a device. One look at each path.

#include <QString>
#include <QStringList>

class RegularFile {
public:
    static bool exists(const QString& path);
    // Its bytes; 0 for anything that is not a regular file.
    static qint64 size(const QString& path);
    // The paths that name regular files, in their order; bytes receives
    // their total, others the paths that name none.
    static QStringList filter(const QStringList& paths, qint64* bytes = nullptr, QStringList* others = nullptr);
};
