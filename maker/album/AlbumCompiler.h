#pragma once
// Writes an album folder from a project: the program files, the photos as
// img0, img1, ... with their list, the background, the music, the autorun
// files and the viewer's configuration. JPEG and bitmap photos the album's
// players show as they are are copied byte for byte; any other photo (and
// background) goes in as a JPEG we write (PhotoConverter), converted on
// every core ahead of the copies. A photo that cannot be shown is left out
// and named in the result. The album is written aside and put in place
// only when it is complete (AlbumFolderWriter): a failed or cancelled
// build leaves the folder as it was, the earlier album playing. It only
// ever replaces or deletes files an earlier build wrote, keeps those the
// project copies from, and shows nothing: what happened comes back as the
// result.

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <string>

#include "album/AlbumFolderWriter.h"
#include "album/AlbumPlan.h"
#include "album/CompileListener.h"
#include "album/PhotoConverter.h"
#include "project/ProjectSnapshot.h"

// Where a build writes: the album root and its photo and music folders,
// each ending in "/".
struct AlbumTarget {
    QString root;
    QString photoFolder;
    QString musicFolder;
};

class ConvertedPhotos;

struct CompileResult {
    bool completed = false; // every file is written as the album needs it
    bool cancelled = false;
    QStringList failures; // what could not be written, in words
    QStringList notes;    // what was left out on purpose (skipUnreadable)
    qint64 total = 0;     // bytes the build was to copy
    qint64 done = 0;      // bytes it copied
};

class AlbumCompiler {
public:
    // Copies go in chunks of this size, each reported and each a chance to
    // stop.
    static constexpr int kCopyChunk = 10240;

    // programFolder ends in "/" and holds the program files albums carry.
    // cache: JPEGs made before are taken from there, and those made now are
    // kept there; null: every JPEG is made here.
    explicit AlbumCompiler(const QString& programFolder, ConvertedPhotos* cache = nullptr);

    // Photos and a background that cannot be shown are left out with a
    // note, and the album is complete without them.
    void setSkipUnreadable(bool skip) { skipUnreadable_ = skip; }

    CompileResult compile(const ProjectSnapshot& project, const AlbumTarget& target, CompileListener& listener);

private:
    bool stopped();
    void failed(const QString& what);
    bool writeInAlbum(const QString& relative, const std::function<bool(const std::string&, std::string*)>& write);
    void copyProgramFiles();
    void copyPhotos();
    void copyBackground();
    void copyMusic();
    bool copyFile(const QString& source, const QString& target,
                  AlbumFolderWriter::Kind kind = AlbumFolderWriter::Kind::Data);
    // The JPEG of source (on a conversion thread).
    ConvertedPhoto jpegOf(const QString& source) const;
    // A JPEG made of source, written to target in chunks like a copy.
    bool writeMade(const QByteArray& jpeg, const QString& target);
    // Closes a file written into the album and lists it, or, after failure
    // (or when closing fails), takes it away again and says why.
    bool closeWritten(int out, const QString& rel, const QString& target, QString failure);
    // A picture that cannot go in: a failure, or a note when skipping.
    void cannotGoIn(const PlannedPicture& p, const QString& what);

    QString programFolder_;
    ConvertedPhotos* cache_ = nullptr;
    bool skipUnreadable_ = false;
    AlbumPlan plan_;
    std::vector<std::string> written_; // photo names in the album, in show order
    // The build under way.
    const ProjectSnapshot* project_ = nullptr;
    AlbumTarget target_;
    CompileListener* listener_ = nullptr;
    AlbumFolderWriter* writer_ = nullptr;
    CompileResult result_;
};
