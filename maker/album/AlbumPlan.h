#pragma once
// What an album of the project holds, decided once for the compile, the
// size count and the web player's data alike: for each photo and the
// background, the name it gets and whether it is copied byte for byte (a
// JPEG or bitmap the album's players show as it is) or goes in as a JPEG
// we write, or why it cannot go in at all.

#include <QString>
#include <QVector>

#include <string>
#include <vector>

#include "common/AlbumFormat.h"
#include "project/ProjectSnapshot.h"

class ConvertedPhotos;

struct PlannedPicture {
    QString source; // empty: no picture (a project without background)
    QString name;   // in the album: "img3.jpg" in the photo folder, the background's in the root
    orv::AlbumPicture kind = orv::AlbumPicture::AsNamed;
    QString why;      // why it cannot go in; empty when it can
    qint64 bytes = 0; // what it takes in the album
    // bytes is a guess: the photo was not looked at yet, or its JPEG not
    // made yet.
    bool estimated = false;

    bool goesIn() const { return !source.isEmpty() && why.isEmpty(); }
    bool converted() const { return kind == orv::AlbumPicture::Converted; }
};

class AlbumPlan {
public:
    enum class Look {
        Now,       // every picture is looked at now (a build)
        KnownOnly, // only what was looked at before; the rest is guessed from its file (the window's count)
    };
    // cache: the sizes of JPEGs made before; without it they are guessed.
    static AlbumPlan of(const ProjectSnapshot& project, Look look, const ConvertedPhotos* cache = nullptr);

    QVector<PlannedPicture> photos; // every photo of the project, in its order
    PlannedPicture background;

    // The names of the photos that go in, in show order (the photo list).
    std::vector<std::string> photoNames() const;
    // The album's settings, the background named as it goes in.
    orv::AlbumSettings settings(const ProjectSnapshot& project) const;
    // The web player's data for this album.
    std::string webPlayerScript(const ProjectSnapshot& project) const;
    // Sources that were guessed at (to look at in the background).
    QStringList estimated() const;
};
