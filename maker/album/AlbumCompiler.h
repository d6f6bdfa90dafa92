#pragma once
// Writes an album folder from a project: the program files, the photos as
// img0, img1, ... with their list, the background, the music, the autorun
// files and the viewer's configuration. It only ever replaces or deletes
// files an earlier build wrote (AlbumFolderWriter), reads a source that a
// copy would replace from a second name of it, and shows nothing: what
// happened comes back as the result.

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "album/AlbumFolderWriter.h"
#include "album/CompileListener.h"
#include "project/ProjectSnapshot.h"

// Where a build writes: the album root and its photo and music folders,
// each ending in "/".
struct AlbumTarget {
    QString root;
    QString photoFolder;
    QString musicFolder;
};

struct CompileResult {
    bool completed = false; // every file is written as the album needs it
    bool cancelled = false;
    QStringList failures; // what could not be written, in words
    qint64 total = 0;     // bytes the build was to copy
    qint64 done = 0;      // bytes it copied
};

class AlbumCompiler {
public:
    // Copies go in chunks of this size, each reported and each a chance to
    // stop.
    static constexpr int kCopyChunk = 10240;

    // programFolder ends in "/" and holds the program files albums carry.
    explicit AlbumCompiler(const QString& programFolder);

    CompileResult compile(const ProjectSnapshot& project, const AlbumTarget& target, CompileListener& listener);

    // Deletes what an earlier build wrote into folder and left as it was,
    // except the project's own sources (photos picked from an earlier album).
    static void clearEarlierAlbum(const QString& folder, const ProjectSnapshot& project);

private:
    bool stopped();
    void failed(const QString& what);
    bool holdReplacedSources();
    QString copySource(const QString& source) const;
    bool writeInAlbum(const QString& relative, const std::function<bool(const std::string&, std::string*)>& write);
    void copyProgramFiles();
    void copyPhotos();
    void copyBackground();
    void copyMusic();
    bool copyFile(const QString& source, const QString& target,
                  AlbumFolderWriter::Kind kind = AlbumFolderWriter::Kind::Data);

    QString programFolder_;
    // The build under way.
    const ProjectSnapshot* project_ = nullptr;
    AlbumTarget target_;
    CompileListener* listener_ = nullptr;
    AlbumFolderWriter* writer_ = nullptr;
    CompileResult result_;
    QHash<QString, QString> heldSources_; // source -> second name it is read from
};
