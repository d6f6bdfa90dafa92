#pragma once
// What a project file says about its show, read without the maker's
// document: the photos in order, the background and its tiling, the music
// and the time per photo. For the command line.

#include <QString>
#include <QStringList>

struct ProjectFileContent {
    QStringList photos; // as stored, missing files included
    QString background;
    bool tiled = false;
    QString music;
    int delayMs = 3000;
};

class ProjectFileReader {
public:
    // False with the reason when the file cannot be read; a file that is
    // no project reads as an empty one, as the maker opens it.
    static bool read(const QString& path, ProjectFileContent* content, QString* error);
};
