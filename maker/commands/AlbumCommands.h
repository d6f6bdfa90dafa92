#pragma once
// The commands that make something of the project: compile it to its album
// folder, stage it for the disc writer, preview it in the viewer, and open
// the maker's web address. They save first where the album needs a saved
// project, show the progress window while a build runs, and say how it
// ended.

#include <QObject>
#include <QString>

#include "album/AlbumCompiler.h"
#include "album/CompileListener.h"

class ICompileProgress;
class IDiscWriter;
class IPrompts;
class IShell;
class Project;
class ProjectCommands;
class WorkingFolders;

class AlbumCommands : public QObject, private CompileListener {
    Q_OBJECT
public:
    AlbumCommands(Project& project, ProjectCommands& projectCommands, const WorkingFolders& folders,
                  IPrompts& prompts, IShell& shell, IDiscWriter& discWriter, QObject* parent = nullptr);

    // The window that shows a build's progress and hears Cancel.
    void setProgress(ICompileProgress* progress) { progress_ = progress; }

    void compile();
    void burn();
    bool canBurn();
    void preview();
    // Returns at once; says so, with the address, when the desktop answers
    // that nothing opened it.
    void openAddress(const QString& address);

    bool isBuilding() const { return building_; }
    // Stops the build under way at its next check.
    void cancel() { cancelRequested_ = true; }
    bool cancelRequested() const { return cancelRequested_; }
    const CompileResult& lastResult() const { return lastResult_; }

signals:
    void buildingChanged(bool building);

private:
    // One build into target, then how it ended; false unless the album was
    // completed.
    bool build(const AlbumTarget& target);
    // "Success!", and the album folder shown on the desktop.
    void showSuccess(const QString& root);
    void showInfo(const QString& caption, const QString& text);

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
    ICompileProgress* progress_ = nullptr;
    bool building_ = false;
    bool cancelRequested_ = false;
    CompileResult lastResult_;
};
