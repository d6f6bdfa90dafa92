#pragma once
// The project file (.orv): an INI document of paths and settings. Reading
// keeps the whole document, so keys this program does not know survive a
// save. Photo names that the one-line ImageList cannot carry (commas, line
// breaks, blanks at either end) are also kept exactly in [PhotoList].

#include <QString>
#include <QStringList>
#include <string_view>

#include "common/IniFile.h"
#include "common/AlbumFileNames.h"

class ProjectFile {
public:
    // No project comes near this (100,000 photos take a few MB); a larger
    // file is refused before it is read, so it cannot take the memory.
    static constexpr qint64 kLargestFile = qint64(64) << 20;

    struct Content {
        orv::IniFile document;
        QStringList photos;
        QString background;
        bool backgroundTiled = false;
        QString music;
        int delay = orv::kDefaultDelay;
        // As stored: the album folder and its photo and music folders.
        QString albumFolder;
        QString photoFolder;
        QString musicFolder;
    };

    struct Loaded {
        bool ok = false;
        Content content;
        QString error; // the system's words when the file could not be read
    };

    // A file that cannot be read, or is larger than kLargestFile, gives
    // ok = false and the reason.
    static Loaded load(const QString& path);
    // Puts the content's values into its document and writes it beside the
    // target, then renames it over the target: a failed save leaves the
    // earlier file as it was. The album folders follow the path.
    static bool save(const QString& path, Content& content, QString* error);

    // The album folder of a project file: its folder plus its name without
    // the last four characters, or a folder of its own for short names.
    static QString albumFolderFor(const QString& projectFile);

    // ImageList value text, and back. Empty entries name no photo and are
    // never made.
    static QString joinImageList(const QStringList& photos);
    static QStringList splitImageList(const QString& value);
    static QStringList splitImageList(std::string_view value);
};
