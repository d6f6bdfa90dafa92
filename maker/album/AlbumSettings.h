#pragma once
// The project as the album format's writers take it.

#include <QFile>

#include <QFileInfo>

#include "common/AlbumFormat.h"
#include "project/ProjectSnapshot.h"

// The background's and the music's names as the album keeps them: text,
// a byte that is no UTF-8 as U+FFFD, for its text files and every player.
// The files themselves are opened by their bytes (NativePath).
inline orv::AlbumSettings albumSettingsOf(const ProjectSnapshot& project)
{
    orv::AlbumSettings s;
    s.background = QFile::encodeName(project.background).toStdString();
    s.backgroundTiled = project.backgroundTiled;
    s.music = QFile::encodeName(project.music).toStdString();
    s.delay = project.delay;
    return s;
}
