#pragma once
// The dialogs and wizards the commands ask for an answer. The windows
// implement them; tests answer from a script. Each returns its answer, or
// nothing when the user cancelled.

#include <QString>
#include <QStringList>
#include <optional>

#include "video/VideoExporter.h"

struct BackgroundChoice {
    QString picture;
    bool tiled = false;
};

// What the new project wizard gathered.
struct NewProjectAnswers {
    QString projectFile;
    QString background;
    bool tiled = false;
    QString music;
    QStringList photos; // as chosen, in order; names may hold any character
};

// How the maker begins: the last project, the wizard, or a blank project.
enum class StartChoice { OpenLast, Wizard, Blank };

class IProjectDialogs {
public:
    virtual ~IProjectDialogs() = default;
    virtual std::optional<BackgroundChoice> chooseBackground() = 0;
    virtual std::optional<QString> chooseMusic() = 0;
    virtual std::optional<int> choosePhotoDelay(int current) = 0;
    virtual std::optional<NewProjectAnswers> runNewProjectWizard() = 0;
    // The WAV file a CD track was ripped to, when the user wants it as the
    // project's music.
    virtual std::optional<QString> runCdImport() = 0;
    virtual StartChoice chooseStart(bool canOpenLast) = 0;
    // How to export the saved project's show as a video, and where to (never
    // to a file the show is made of).
    virtual std::optional<VideoExportOptions> chooseVideoExport(const VideoShow& show) = 0;
};
