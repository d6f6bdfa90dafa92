#pragma once
// The commands that change the open project or replace it: photos,
// background, music, delay, new, open, save, save as, the recent projects
// and the question whether to save first. Each asks the user what it needs
// (through the prompts and the project dialogs), then acts on the project.
// While an album is being built they all do nothing.

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "project/PhotoListModel.h"

#include "album/ConvertedPhotos.h"
#include "commands/ProjectSizeCount.h"

class FileDialogs;
class IProjectDialogs;
class IPrompts;
class MakerSettings;
class Project;
class WorkingFolders;
struct NewProjectAnswers;

class ProjectCommands : public QObject {
    Q_OBJECT
public:
    ProjectCommands(Project& project, const WorkingFolders& folders, MakerSettings& settings, IPrompts& prompts,
                    IProjectDialogs& dialogs, FileDialogs& fileDialogs, QObject* parent = nullptr);

    // --- photos ---
    void addPhotos();
    // Before row, which must be a photo of the list.
    void insertPhotos(int row);
    // The selected photos (any order); as Remove, the size stays as shown
    // until the next count.
    void removePhotos(const QList<int>& rows);
    void movePhotoUp(int row);
    void movePhotoDown(int row);
    // Rows dragged to a new place, before the photo at row before (the
    // count: the end); they stay selected.
    void movePhotos(const QList<int>& rows, int before);
    // Files and folders dropped from a file manager, inserted before row
    // (the count: the end): a folder gives its photos in name order. The
    // first is shown and selected, and the size counted.
    void dropFiles(int row, const QList<QUrl>& urls);
    // What the thumbnail pass found: photos nothing can show are marked.
    void notePhotoLooks(const QHash<QString, PhotoLook>& looks);
    // Looks for the photo's file now and marks the row missing or not (a
    // drive plugged in again), or as a photo nothing can show when a
    // folder or FIFO stands at its path; true when it is a file.
    bool checkPhoto(int row);

    // --- background, music, delay ---
    void chooseBackground();
    void chooseMusic();
    void setMusic(const QString& path);
    void choosePhotoDelay();
    void importCdTrack();

    // The picture shown behind a project without a background; empty, and
    // the user told why, when it cannot be shown: the maker does not start
    // without it.
    QString defaultBackground();
    // A background the window could not show says why.
    void tellBackgroundFailed(const QString& path, const QString& error);

    // --- projects ---
    // The start-up choice: the last project, the wizard, or blank.
    void startUp();
    // A project named at start (a double click on it): opened, or said
    // why not.
    void openStartupProject(const QString& path);
    // A project another start of the maker handed over (a double click
    // while this one runs): asks to save the open one first, as any open
    // does; a missing file is said so.
    void openHandedOverProject(const QString& path);
    void newProjectWithWizard();
    void createProject(const NewProjectAnswers& answers);
    // True when the project may be replaced: it is saved, the user saved it
    // now, or does not want to.
    bool querySaveChanges();
    void openProject(const QString& path);
    void openProjectAfterPrompt(const QString& path);
    void openProjectWithDialog();
    // Saves to the project's file, or through the save dialog when it has
    // none yet.
    bool save();
    bool saveAs();
    bool saveTo(const QString& path);

    // Marks the photos that are missing now and counts the album's size
    // (open, save, compile, and every add or change of files).
    void updateProjectSize();
    ProjectSizeCount& sizeCount() { return sizeCount_; }

    // The JPEGs made of the project's photos that the album's players
    // cannot show as they are.
    ConvertedPhotos& convertedPhotos() { return converted_; }

    // A build reads the project as it goes: meanwhile nothing changes it.
    void setLocked(bool locked) { locked_ = locked; }
    bool isLocked() const { return locked_; }

    static QString savePromptText();

signals:
    // The photo at row is the one to show and select.
    void selectPhoto(int row);
    // These rows are the ones to select, the first shown.
    void selectPhotos(int first, int count);
    void recentProjectsChanged();

private:
    void showError(const QString& text);
    // The chosen paths that name files; names the system holds as no
    // UTF-8 text are refused, and said so.
    QStringList photoFiles(const QStringList& chosen);
    void insertAt(int row, const QStringList& files);
    // False, and the user told, when no project file is at path.
    bool projectFileIsThere(const QString& path);
    void remember(const QString& projectFile);
    // The photos that name no file now: those with nothing at their path,
    // and the looks of those that name something else.
    struct NotFiles {
        QSet<QString> missing;
        QHash<QString, PhotoLook> notAFile;
    };
    static NotFiles notFilesOf(const QStringList& paths);
    // Says once, at open, how many photos are missing and where they were.
    void tellMissing(const QSet<QString>& missing);

    Project& project_;
    const WorkingFolders& folders_;
    MakerSettings& settings_;
    IPrompts& prompts_;
    IProjectDialogs& dialogs_;
    FileDialogs& fileDialogs_;
    ConvertedPhotos converted_;
    ProjectSizeCount sizeCount_;
    bool locked_ = false;
};
