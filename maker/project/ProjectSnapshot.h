#pragma once
// What an album is made of, copied from the project when a build starts:
// the build reads one unchanging state while the user goes on working.

#include <QString>
#include <QStringList>

#include "common/AlbumFileNames.h"

struct ProjectSnapshot {
    QString projectFile; // empty for a project never saved
    QStringList photos;  // full paths in album order, duplicates allowed
    QString background;  // empty when none
    bool backgroundTiled = false;
    QString music; // empty when none
    int delay = orv::kDefaultDelay;
    // Where its album goes: the album folder and its photo and music
    // folders, each ending in "/".
    QString albumFolder;
    QString photoFolder;
    QString musicFolder;
};
