#pragma once
// How many bytes an album of the project takes: the program files every
// album carries, the photos as the album holds them (a copy's bytes, or
// the bytes of the JPEG we write), the background, the music and the web
// player's data. A photo that is missing or cannot be shown counts nothing.

#include <QString>

#include "album/AlbumPlan.h"
#include "project/ProjectSnapshot.h"

class AlbumSize {
public:
    // What a 700 MB CD holds: 700 x 1,048,576 bytes.
    static constexpr qint64 kCdCapacity = 734003200;

    // programFolder ends in "/"; the program files are counted from there.
    explicit AlbumSize(const QString& programFolder);

    // The album the plan describes, its program files and web player data.
    qint64 of(const AlbumPlan& plan, const ProjectSnapshot& project) const;
    // The web player's data a compile writes for the project.
    static qint64 webPlayerDataSize(const ProjectSnapshot& project);

private:
    QString programFolder_;
};
