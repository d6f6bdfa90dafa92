#pragma once
// A maker program folder in a temporary directory (with its bg.jpg), the
// settings store in a private place, small photos made on demand, and the
// maker's parts below its windows wired as the program wires them.

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "Scripted.h"
#include "TestSettings.h"
#include "album/AlbumSize.h"
#include "commands/AlbumCommands.h"
#include "commands/FileDialogs.h"
#include "commands/ProjectCommands.h"
#include "platform/MakerSettings.h"
#include "platform/WorkingFolders.h"
#include "project/Project.h"
#include "project/RegularFile.h"

class ProgramFolder {
public:
    explicit ProgramFolder(bool withBackground = true)
    {
        QCoreApplication::setApplicationName(QStringLiteral("Orvella"));
        // The photo list's thumbnails are kept here, not in the user's cache.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir_.path() + QStringLiteral("/cache")));
        QDir().mkpath(photoDir());
        if (withBackground)
            picture(path() + QStringLiteral("bg.jpg"), QSize(64, 48), QColor(20, 40, 160));
    }

    // With a trailing separator, as the maker keeps it.
    QString path() const { return dir_.path() + QLatin1Char('/'); }
    QString photoDir() const { return dir_.path() + QStringLiteral("/photos/"); }
    const PrivateSettings& settings() const { return settings_; }

    // A picture of one colour; the format follows the file's extension.
    static QString picture(const QString& file, const QSize& size, const QColor& colour)
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        img.save(file, nullptr, 95);
        return file;
    }
    QString photo(const QString& name, const QSize& size = QSize(40, 30), const QColor& colour = Qt::gray) const
    {
        return picture(photoDir() + name, size, colour);
    }

private:
    PrivateSettings settings_;
    QTemporaryDir dir_;
};

// The project, its commands and the album commands over a program folder,
// asking the user through the given prompts, shell and dialogs.
struct MakerParts {
    MakerParts(const QString& programFolder, IPrompts& prompts, IShell& shell, IProjectDialogs& dialogs,
               IDiscWriter& discWriter)
        : folders(programFolder), projectCommands(project, folders, settings, prompts, dialogs, fileDialogs),
          albumCommands(project, projectCommands, folders, prompts, shell, discWriter, dialogs)
    { }

    // Photos already in the project, as if it had been opened with them.
    void havePhotos(const QStringList& paths)
    {
        project.appendPhotos(RegularFile::filter(paths));
        project.setSaved(true);
    }
    QStringList photos() const { return project.photos()->paths(); }

    MakerSettings settings;
    WorkingFolders folders;
    FileDialogs fileDialogs;
    Project project;
    ProjectCommands projectCommands;
    AlbumCommands albumCommands;
};
