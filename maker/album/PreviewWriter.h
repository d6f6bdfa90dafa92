#pragma once
// The two files the viewer plays a preview from: "preview.ini" and the
// photo list "templist.txt", written into the folder the viewer starts in.
// The viewer plays the photos where they are; a photo it cannot show as it
// is plays from its JPEG in the cache of converted photos.

#include <QString>

#include "album/AlbumPlan.h"
#include "project/ProjectSnapshot.h"

class ConvertedPhotos;

class PreviewWriter {
public:
    // folder ends in "/".
    explicit PreviewWriter(const QString& folder);

    // plan: the project's (looked at now); the JPEGs of its converted
    // pictures are taken from converted, where they must be made before. A
    // photo that cannot be shown, or has no JPEG yet, is left out. False
    // with the reason in error when a file could not be written.
    bool write(const ProjectSnapshot& project, const AlbumPlan& plan, ConvertedPhotos& converted, QString* error) const;

private:
    QString folder_;
};
