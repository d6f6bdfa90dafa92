#pragma once
// The project as the album format's writers take it.

#include <QFile>

#include <QFileInfo>

#include "common/AlbumFormat.h"
#include "common/WebPlayerData.h"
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

// The show's data for the album's web player, as a compile of the project
// writes it; its title is the project's name.
inline std::string webPlayerScriptOf(const ProjectSnapshot& project)
{
    std::vector<std::string> sources;
    sources.reserve(size_t(project.photos.size()));
    for (const QString& p : project.photos)
        sources.push_back(QFile::encodeName(p).toStdString());
    const std::string title = QFile::encodeName(QFileInfo(project.projectFile).completeBaseName()).toStdString();
    return orv::webPlayerScript(orv::webShowOf(albumSettingsOf(project), sources, title));
}
