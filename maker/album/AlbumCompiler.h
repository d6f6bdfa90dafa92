#pragma once
// Writes an album folder from a project: the program files, the photos as
// img0, img1, ... with their list, the background, the music, the autorun
// files and the viewer's configuration. JPEG and bitmap photos the album's
// players show as they are are copied byte for byte (AlbumCopier); any
// other photo (and background) goes in as a JPEG we write (PhotoConverter),
// converted on every core ahead of the copies. A photo that cannot be shown is left out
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

class AlbumCopier;
class ConvertedPhotos;

class AlbumCompiler {
public:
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
    // The JPEG of source (on a conversion thread).
    ConvertedPhoto jpegOf(const QString& source) const;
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
    AlbumCopier* copier_ = nullptr;
    CompileResult result_;
};
