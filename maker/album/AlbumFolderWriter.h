#pragma once
// Writes an album into a folder without ever touching what is not
// ours: every file a build writes is listed in a manifest in the album
// root, and only listed files that are still as we left them are ever
// replaced or deleted. Nothing below the root is reached through a
// symbolic link.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include "common/AlbumFileNames.h"

class AlbumFolderWriter {
public:
    static constexpr const char* kManifest = orv::kAlbumManifest;
    // First line of every file list we write; a file of that name without
    // it (and not in the older header-less form) is someone else's.
    static constexpr const char* kManifestHeader = "# Orvella album file list 1";

    ~AlbumFolderWriter();

    // Creates the root folder (with missing parents) and opens it. Fails
    // when the folder holds something of the file list's name that is not
    // a list we wrote: that is never read, replaced or deleted.
    bool open(const QString& root);
    bool isOpen() const { return rootFd_ >= 0; }
    const QString& root() const { return root_; }
    const QString& error() const { return error_; }

    // Deletes the files of earlier builds that are still as written. Keeps
    // folders, and everything else. A file for which keep(device, inode)
    // answers true (a source of the coming build) stays, and stays listed.
    void clearOwnFiles(const std::function<bool(unsigned long long dev, unsigned long long ino)>& keep = {});

    // Keeps the file at relative readable under a second name below the
    // root until this writer is gone, so a build can replace it and still
    // copy from it (a hard link; a copy where the file system has none).
    // Returns the full path of the kept file, or empty on failure.
    QString hold(const QString& relative);
    // Lets go of the held files (also when the writer goes).
    void releaseHeld();

    // Makes a folder directly below the root; refuses a link or a file.
    bool makeFolder(const QString& relative);

    // What a target slot holds: free, our own file, the source itself, or
    // something that is not ours.
    enum class Slot { Free, Ours, SameAsSource, Foreign, Invalid };
    Slot slot(const QString& relative, const QString& source = QString()) const;

    // Creates (or replaces our own) file for writing; -1 on failure with
    // error() set. Programs are created executable (as far as the umask
    // allows), everything else not.
    enum class Kind { Data, Program };
    int create(const QString& relative, Kind kind = Kind::Data);
    // Lists a written file in the manifest.
    bool record(const QString& relative);
    // Removes a file we wrote that turned out incomplete.
    void discard(const QString& relative);

    // For writers that take a path: the target's full path once its slot
    // is free or ours.
    QString pathOf(const QString& relative) const { return root_ + relative; }

    // Relative path of a folder or file below root, or empty when it is not
    // below it.
    static QString relativeTo(const QString& root, const QString& path);

private:
    struct Entry {
        long long size;
        long long mtimeNs;
    };
    int openParent(const QString& relative, QString* name) const;
    bool loadManifest();
    bool appendManifest(const QString& relative, const Entry& e);
    bool matches(const QString& relative, const Entry& e) const;

    bool writeManifestLine(const std::string& line);

    QString root_;
    int rootFd_ = -1;
    int holdFd_ = -1;
    QString holdName_;
    std::vector<QString> held_;
    int manifestFd_ = -1;
    QString error_;
    std::map<QString, Entry> manifest_;
};
