#pragma once
// Writes an album into a folder without ever touching what is not
// ours: every file a build writes is listed in a manifest in the album
// root, and only listed files that are still as we left them are ever
// replaced or deleted. Nothing below the root is reached through a
// symbolic link.
//
// A build writes into a staging folder inside the root, so the earlier
// album stays whole and playing until commit() puts the new one in its
// place by renames. A writer that goes without a commit (a failure,
// Cancel) removes the staging folder and leaves the root as it found it.
// A staging folder left by a maker that was killed is removed by the next
// open().

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/AlbumFileNames.h"

class AlbumFolderWriter {
public:
    static constexpr const char* kManifest = orv::kAlbumManifest;
    // First line of every file list we write; a file of that name without
    // it (and not in the older header-less form) is someone else's.
    static constexpr const char* kManifestHeader = "# Orvella album file list 1";
    // Staging folders are named so, plus six letters from mkdtemp.
    static constexpr const char* kStagingPrefix = ".orvella-build-";

    ~AlbumFolderWriter();

    // Creates the root folder (with missing parents), opens it and makes
    // the staging folder in it. Fails when the folder holds something of
    // the file list's name that is not a list we wrote: that is never
    // read, replaced or deleted.
    bool open(const QString& root);
    bool isOpen() const { return rootFd_ >= 0 && stagingFd_ >= 0; }
    const QString& root() const { return root_; }
    const QString& error() const { return error_; }

    // Makes a folder directly below the root, in the staging folder; the
    // root's own is made at commit. Refuses when the root holds a link or
    // a file of that name.
    bool makeFolder(const QString& relative);

    // What a place in the root holds: free, our own file, the source
    // itself, or something that is not ours.
    enum class Slot { Free, Ours, SameAsSource, Foreign, Invalid };
    Slot slot(const QString& relative, const QString& source = QString()) const;

    // Creates the staged file of a place that is free or ours in the root;
    // -1 on failure with error() set. Programs are created executable (as
    // far as the umask allows), everything else not.
    enum class Kind { Data, Program };
    int create(const QString& relative, Kind kind = Kind::Data);
    // Counts a staged file as written: it goes in at commit.
    bool record(const QString& relative);
    // Removes a staged file that turned out incomplete.
    void discard(const QString& relative);

    // The place in the root, for messages.
    QString pathOf(const QString& relative) const { return root_ + relative; }
    // Where a file of the root is staged, for writers that take a path;
    // stagedPathOf("") is the staging folder, ending in "/".
    QString stagedPathOf(const QString& relative) const { return root_ + stagingName_ + QLatin1Char('/') + relative; }

    // Puts the recorded files in their places in the root and deletes the
    // files of earlier builds that are still as written and not part of
    // this one, except those for which keep(device, inode) answers true
    // (sources of this build), which stay listed. On failure the root is
    // left as it was and error() says why.
    bool commit(const std::function<bool(unsigned long long dev, unsigned long long ino)>& keep = {});

    // Relative path of a folder or file below root, or empty when it is not
    // below it.
    static QString relativeTo(const QString& root, const QString& path);

private:
    struct Entry {
        long long size;
        long long mtimeNs;
    };
    struct Staged {
        QString relative;
        Entry entry;
    };
    int openParent(int baseFd, const QString& relative, QString* name) const;
    bool loadManifest();
    bool matches(const QString& relative, const Entry& e) const;
    // The entry of the manifest the file at relative still matches.
    const Entry* ownEntry(const QString& relative) const;
    bool makeStaging();
    void removeStaleStaging();
    bool replaceManifest(const std::string& text);
    static std::string manifestLine(const QString& relative, const Entry& e);
    // Moves the staged files in; false, with everything moved back, when
    // one cannot go.
    bool placeStaged();

    QString root_;
    bool madeRoot_ = false;
    bool committed_ = false;
    int rootFd_ = -1;
    int stagingFd_ = -1;
    int markFd_ = -1;
    QString stagingName_;
    QString error_;
    bool hadManifest_ = false;
    std::string manifestText_; // as read, to put back byte for byte
    // Every entry a list holds for a file: while a commit runs, the list
    // names both the earlier and the new file at a place.
    std::map<QString, std::vector<Entry>> manifest_;
    std::vector<QString> folders_;
    std::vector<Staged> staged_;
};
