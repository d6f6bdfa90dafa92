#pragma once
// The project as the album format's writers take it.

#include <QFile>

#include <QFileInfo>

#include "common/AlbumFormat.h"
#include "project/ProjectSnapshot.h"

inline orv::AlbumSettings albumSettingsOf(const ProjectSnapshot& project)
{
    orv::AlbumSettings s;
    s.background = QFile::encodeName(project.background).toStdString();
    s.backgroundTiled = project.backgroundTiled;
    s.music = QFile::encodeName(project.music).toStdString();
    s.delay = project.delay;
    return s;
}
