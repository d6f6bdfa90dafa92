#pragma once
// The project's settings as the album format's writers take them.

#include <QFile>

#include "common/PackageFormat.h"
#include "project/ProjectSnapshot.h"

inline orv::AlbumSettings albumSettingsOf(const ProjectSnapshot& project)
{
    orv::AlbumSettings s;
    s.bgPicture = QFile::encodeName(project.background).toStdString();
    s.bgTiled = project.backgroundTiled;
    s.bgSound = QFile::encodeName(project.music).toStdString();
    s.delay = project.delay;
    return s;
}
