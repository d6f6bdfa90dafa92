#pragma once
// The maker's one answer to "is there a file here": a regular file, links
// followed. A missing path, a folder, a FIFO or a device is none, so
// nothing waits on a FIFO or copies a device. One look at each path.

#include <QString>
#include <QStringList>

class RegularFile {
public:
    // What stands at a path: a regular file, nothing (or nothing this
    // program may look at), or something else (a folder, a FIFO, a device).
    enum class State { File, Missing, NotAFile };
    static State stateOf(const QString& path);
    // Why a path in that state names no file, in the words every room
    // uses; empty for a file.
    static QString why(State state);

    static bool exists(const QString& path);
    // Its bytes; 0 for anything that is not a regular file.
    static qint64 size(const QString& path);
    // The paths that name regular files, in their order; bytes receives
    // their total, others the paths that name none.
    static QStringList filter(const QStringList& paths, qint64* bytes = nullptr, QStringList* others = nullptr);
};
