#pragma once
// How many bytes an album of the project takes: the program files every
// album carries, the photos, the background, the music and the web
// player's data. Files are counted by what they are now; a missing one
// counts nothing.

#include <QSet>
#include <QString>
#include <QStringList>

#include "project/ProjectSnapshot.h"

class AlbumSize {
public:
    // What a 700 MB CD holds: 700 x 1,048,576 bytes.
    static constexpr qint64 kCdCapacity = 734003200;

    // programFolder ends in "/"; the program files are counted from there.
    explicit AlbumSize(const QString& programFolder);

    qint64 of(const ProjectSnapshot& project) const;
    // The same with the photos' bytes already counted.
    qint64 withPhotoBytes(qint64 photoBytes, const ProjectSnapshot& project) const;
    // The web player's data a compile writes for the project.
    static qint64 webPlayerDataSize(const ProjectSnapshot& project);

    // The bytes of the photos, one look at each; those that are not files
    // now (missing, a FIFO, a folder) count nothing and go into missing.
    static qint64 photoBytes(const QStringList& photos, QSet<QString>* missing);

private:
    QString programFolder_;
};
