#pragma once
// The commands that make something of the project: compile it to its album
// folder, stage it for the disc writer, preview it in the viewer, export it
// as a video, and open the maker's web address. They save first where the album needs a saved
// project, show the progress window while a build runs, and say how it
// ended.

#include <QObject>
#include <QString>

#include "album/AlbumCompiler.h"
#include "album/CompileListener.h"
#include "video/VideoExporter.h"

class ICompileProgress;
class IDiscWriter;
class IProjectDialogs;
class IVideoExportView;
class IPrompts;
class IShell;
class Project;
class ProjectCommands;
class WorkingFolders;

class AlbumCommands : public QObject, private CompileListener {
    Q_OBJECT
public:
    AlbumCommands(Project& project, ProjectCommands& projectCommands, const WorkingFolders& folders, IPrompts& prompts,
                  IShell& shell, IDiscWriter& discWriter, IProjectDialogs& dialogs, QObject* parent = nullptr);

    // The window that shows a build's progress and hears Cancel.
    void setProgress(ICompileProgress* progress) { progress_ = progress; }
    // The window that shows a video export's progress and how it ended.
    void setVideoView(IVideoExportView* view) { videoView_ = view; }

    void compile();
    void burn();
    bool canBurn();
    void preview();
    // Asks how and where, then exports the saved project.
    void exportVideo();
    // Exports the saved project as told, asking nothing (the command line).
    void exportVideoWith(const VideoExportOptions& options);
    // After a compile the window says "Success!" and shows the album folder
    // on the desktop; the command line says it in its own words (the
    // folder is in lastResult()) and opens nothing.
    void setShowsAlbumOnSuccess(bool shows) { showsAlbumOnSuccess_ = shows; }
    // A compile leaves photos (and a background) that cannot be shown out
    // of the album, and says so in lastResult().notes, instead of failing.
    void setSkipUnreadable(bool skip) { skipUnreadable_ = skip; }
    // Returns at once; says so, with the address, when the desktop answers
    // that nothing opened it.
    void openAddress(const QString& address);

    bool isBuilding() const { return building_; }
    // Stops the build under way at its next check.
    void cancel() { cancelRequested_ = true; }
    bool cancelRequested() const { return cancelRequested_; }
    const CompileResult& lastResult() const { return lastResult_; }
    const VideoExportResult& lastVideo() const { return lastVideo_; }

signals:
    void buildingChanged(bool building);

private:
    // One build into target, then how it ended; false unless the album was
    // completed.
    bool build(const AlbumTarget& target);
    // "Success!", and the album folder shown on the desktop.
    void showSuccess(const QString& root);
    void showInfo(const QString& caption, const QString& text);
    // Saves first; false, and the user told what cannot be done ("compile",
    // "export a video"), when the project has no file after it.
    bool savedBefore(const QString& work);
    void runVideoExport(const VideoExportOptions& options);
    // Makes the JPEGs a preview plays for photos the viewer cannot show as
    // they are, with the progress window; false when cancelled or failed
    // (said).
    bool preparePreview(const QStringList& photos);
    void setBuilding(bool building);

    // What the build reports, passed on to the progress window.
    void compileStarted(const QString& projectFile) override;
    void copyStarted(const QString& source, const QString& target) override;
    void progressed(qint64 total, qint64 done) override;
    bool stopRequested() override;
    void compileEnded() override;

    Project& project_;
    ProjectCommands& projectCommands_;
    const WorkingFolders& folders_;
    IPrompts& prompts_;
    IShell& shell_;
    IDiscWriter& discWriter_;
    IProjectDialogs& dialogs_;
    ICompileProgress* progress_ = nullptr;
    IVideoExportView* videoView_ = nullptr;
    bool building_ = false;
    bool showsAlbumOnSuccess_ = true;
    bool skipUnreadable_ = false;
    bool cancelRequested_ = false;
    CompileResult lastResult_;
    VideoExportResult lastVideo_;
    // Lives as long as the commands: it waits for a decode that was still
    // running when an export was cancelled.
    VideoExporter videoExporter_;
};
