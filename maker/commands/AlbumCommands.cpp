/*
 * Carries out the album commands: compiling to a folder, burning a disc, exporting a video,
 * previewing, and opening an address. Each command that builds saves the project first and does
 * nothing while another build runs. setBuilding locks the project and signals the window for the
 * whole run. The object also serves as the compiler's and converter's progress and stop callbacks,
 * forwarding to progress_ when one is set. Messages and outside actions all go through the prompt,
 * shell, disc writer and dialog interfaces it is given.
 */
#include "commands/AlbumCommands.h"

#include "album/AlbumPlan.h"
#include "album/ConvertedPhotos.h"
#include "album/PreviewWriter.h"
#include "commands/CompileProgress.h"
#include "commands/ProjectCommands.h"
#include "commands/ProjectDialogs.h"
#include "commands/VideoExportView.h"
#include "common/AlbumFileNames.h"
#include "platform/DiscWriter.h"
#include "platform/Prompts.h"
#include "platform/Shell.h"
#include "platform/WorkingFolders.h"
#include "project/Project.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <memory>

AlbumCommands::AlbumCommands(Project& project, ProjectCommands& projectCommands, const WorkingFolders& folders,
                             IPrompts& prompts, IShell& shell, IDiscWriter& discWriter, IProjectDialogs& dialogs,
                             QObject* parent)
    : QObject(parent), project_(project), projectCommands_(projectCommands), folders_(folders), prompts_(prompts),
      shell_(shell), discWriter_(discWriter), dialogs_(dialogs)
{ }

void AlbumCommands::showInfo(const QString& caption, const QString& text)
{
    prompts_.message(nullptr, caption, text, MsgIcon::Information, MsgButtons::Ok);
}

// Saving is the precondition of every build; a failed or declined save shows a message and ends
// the command.
bool AlbumCommands::savedBefore(const QString& work)
{
    if (projectCommands_.save())
        return true;
    showInfo(QStringLiteral("Save Project"),
             QStringLiteral("You have to save the project before you can %1.").arg(work));
    return false;
}

void AlbumCommands::compile()
{
    if (building_)
        return;
    if (!savedBefore(QStringLiteral("compile")))
        return;
    // The album goes to the folders the project names.
    const ProjectSnapshot snapshot = project_.snapshot();
    build({snapshot.albumFolder, snapshot.photoFolder, snapshot.musicFolder});
}

bool AlbumCommands::canBurn()
{
    return discWriter_.hasRecordableDrive();
}

void AlbumCommands::burn()
{
    if (building_)
        return;
    if (!savedBefore(QStringLiteral("compile")))
        return;
    // An empty staging folder, which is also the answer when no recordable drive is found, means
    // no burn.
    const QString staging = canBurn() ? discWriter_.stagingFolder() : QString();
    if (staging.isEmpty()) {
        prompts_.message(nullptr, QStringLiteral("CD Writer Error"),
                         QStringLiteral("The system is not capable of burning the CD. You can compile to a folder "
                                        "and then use a third party\r\n        software to create the CD."),
                         MsgIcon::Error, MsgButtons::Ok);
        return;
    }
    const QString root = staging + QLatin1Char('/');
    // The disc's layout is built in the staging folder, with the image and sound folders under it.
    // The burn starts only if the build succeeded.
    if (!build({root, root + QLatin1String(orv::kImagesDir), root + QLatin1String(orv::kWavsDir)}))
        return;
    discWriter_.burn(staging, nullptr);
}

void AlbumCommands::setBuilding(bool building)
{
    building_ = building;
    projectCommands_.setLocked(building);
    emit buildingChanged(building);
}

// The scope guard unlocks on every return. cancelRequested_ is cleared first so that an earlier
// cancel does not stop this build.
bool AlbumCommands::build(const AlbumTarget& target)
{
    cancelRequested_ = false;
    setBuilding(true);
    const auto unlock = qScopeGuard([this] { setBuilding(false); });

    AlbumCompiler compiler(folders_.programFolder(), &projectCommands_.convertedPhotos());
    compiler.setSkipUnreadable(skipUnreadable_);
    lastResult_ = compiler.compile(project_.snapshot(), target, *this);
    if (lastResult_.cancelled)
        return false; // each check that met the cancel has said so
    if (!lastResult_.failures.isEmpty()) {
        // Never a success message for an album that will not play as made.
        const int shown = 10;
        QStringList lines = lastResult_.failures.mid(0, shown);
        if (lastResult_.failures.size() > shown)
            lines << tr("... and %1 more.").arg(lastResult_.failures.size() - shown);
        prompts_.message(nullptr, QStringLiteral("Compile Failed"),
                         tr("The album in \"%1\" could not be completed:\r\n%2")
                             .arg(target.root, lines.join(QStringLiteral("\r\n"))),
                         MsgIcon::Error, MsgButtons::Ok);
        return false;
    }
    if (showsAlbumOnSuccess_)
        showSuccess(target.root);
    return true;
}

void AlbumCommands::showSuccess(const QString& root)
{
    // The folder is promised only while the desktop has not said no. Its
    // answer can take seconds, and the window never waits for it: an answer
    // at once shapes the message; a later "no" follows it on its own, after
    // the message is answered when it comes while the message is up.
    enum class Stage { Asking, MessageUp, MessageAnswered };
    // Shared with the shell's callback, which may run after this method has returned. taken starts
    // true, so a missing answer is never read as a refusal.
    struct Answer {
        Stage stage = Stage::Asking;
        bool given = false;
        bool taken = true;
    };
    const auto answer = std::make_shared<Answer>();
    const auto notFound = [this, root] {
        showInfo(QStringLiteral("Orvella"),
                 tr("The folder could not be opened here; you find the album in:\r\n%1").arg(root));
    };
    // The callback reports a refusal itself only after the message is answered; before that it
    // just records the answer for the checks below.
    shell_.explore(root, this, [answer, notFound](bool taken) {
        answer->given = true;
        answer->taken = taken;
        if (answer->stage == Stage::MessageAnswered && !taken)
            notFound();
    });
    // True only when the shell refused during explore itself.
    const bool refusedAtOnce = answer->given && !answer->taken;
    answer->stage = Stage::MessageUp;
    if (refusedAtOnce)
        showInfo(QStringLiteral("Success!"),
                 tr("View package compiled successfully! The folder could not be opened here; you find the album "
                    "in:\r\n%1")
                     .arg(root));
    else
        showInfo(QStringLiteral("Success!"),
                 QStringLiteral("View package compiled successfully! You will now be able to browse the folder."));
    answer->stage = Stage::MessageAnswered;
    if (!refusedAtOnce && answer->given && !answer->taken)
        notFound(); // came while the message was up
}

void AlbumCommands::exportVideo()
{
    if (building_)
        return;
    // The video takes the project's name and lies beside its file.
    if (!savedBefore(QStringLiteral("export a video")))
        return;
    // A dismissed dialog gives no options, and nothing happens.
    const auto options = dialogs_.chooseVideoExport(videoShowOf(project_.snapshot()));
    if (options)
        runVideoExport(*options);
}

// The same export without the dialog, using options given by the caller.
void AlbumCommands::exportVideoWith(const VideoExportOptions& options)
{
    if (building_)
        return;
    if (savedBefore(QStringLiteral("export a video")))
        runVideoExport(options);
}

void AlbumCommands::runVideoExport(const VideoExportOptions& options)
{
    // The export reads the project as it is now, whatever happens meanwhile.
    const VideoShow show = videoShowOf(project_.snapshot());

    // Cancel comes from the progress window or from closing the maker.
    struct Listener : VideoExportListener {
        AlbumCommands& commands;
        IVideoExportView* view;
        Listener(AlbumCommands& c, IVideoExportView* v) : commands(c), view(v) { }
        void progress(double done, double secondsLeft) override
        {
            if (view)
                view->progress(done, secondsLeft);
        }
        // A cancel from the progress window is passed to commands.cancel(). The answer is what the
        // commands then report, so a cancel raised elsewhere stops the export too.
        bool cancelRequested() override
        {
            if (view && view->cancelRequested())
                commands.cancel();
            return commands.cancelRequested();
        }
    } listener(*this, videoView_);

    // Cleared before the export so an earlier cancel does not end this one. Without a videoView_
    // the export runs with no progress shown.
    cancelRequested_ = false;
    setBuilding(true);
    if (videoView_)
        videoView_->begin(options.outputPath);
    // Blocks until the export ends; the result is kept in lastVideo_ and handed to the view.
    lastVideo_ = videoExporter_.run(show, options, listener);
    setBuilding(false);
    if (videoView_)
        videoView_->end(lastVideo_);
}

void AlbumCommands::preview()
{
    QString why;
    // Installed for the system, the preview plays from a copy of the
    // viewer in the user's own folder.
    if (!folders_.prepareViewer(&why)) {
        prompts_.message(nullptr, QStringLiteral("Orvella"),
                         tr("The viewer could not be made ready for the preview. %1").arg(why), MsgIcon::Error,
                         MsgButtons::Ok);
        return;
    }
    // Photos the viewer cannot show as they are play from their JPEGs,
    // made once and kept.
    const ProjectSnapshot snapshot = project_.snapshot();
    ConvertedPhotos& converted = projectCommands_.convertedPhotos();
    // Only pictures that go into the album and need converting are made before the preview.
    const AlbumPlan plan = AlbumPlan::of(snapshot, AlbumPlan::Look::Now, &converted);
    QStringList toMake;
    for (const PlannedPicture& p : plan.photos)
        if (p.goesIn() && p.converted())
            toMake << p.source;
    if (plan.background.goesIn() && plan.background.converted())
        toMake << plan.background.source;
    if (!toMake.isEmpty() && !preparePreview(toMake))
        return;
    if (!PreviewWriter(folders_.previewFolder()).write(snapshot, plan, converted, &why)) {
        prompts_.message(nullptr, QStringLiteral("Orvella"), why, MsgIcon::Error, MsgButtons::Ok);
        return;
    }
    const QString viewer = folders_.viewerProgram();
    // The viewer runs apart from this program and is told to play the preview.
    if (!shell_.startDetached(viewer, {QStringLiteral("preview")}, QString()))
        prompts_.message(nullptr, QStringLiteral("Orvella"), tr("The viewer \"%1\" could not be started.").arg(viewer),
                         MsgIcon::Error, MsgButtons::Ok);
}

bool AlbumCommands::preparePreview(const QStringList& photos)
{
    // Returns false while building, so preview stops rather than starting a second run.
    if (building_)
        return false;
    cancelRequested_ = false;
    setBuilding(true);
    const auto unlock = qScopeGuard([this] { setBuilding(false); });
    // Brackets the conversion like a compile, so the progress window shows it.
    compileStarted(project_.file());
    QStringList failures;
    const bool made = projectCommands_.convertedPhotos().prepare(photos, *this, &failures);
    compileEnded();
    // A failed prepare means a cancel that was already announced; no failures means every photo
    // was made.
    if (!made || failures.isEmpty())
        return made; // a cancel has said so
    // The photos that could be made play; the others are named.
    prompts_.message(nullptr, QStringLiteral("Orvella"),
                     tr("These photos cannot be shown and are left out of the preview:\r\n%1")
                         .arg(failures.mid(0, 10).join(QStringLiteral("\r\n"))),
                     MsgIcon::Warning, MsgButtons::Ok);
    // Only the first 10 failures are listed, and the preview still goes on.
    return true;
}

void AlbumCommands::openAddress(const QString& address)
{
    // Only a refusal is answered. %1 appears twice in the text, and arg fills both with the
    // address.
    shell_.open(address, this, [this, address](bool taken) {
        if (taken)
            return;
        prompts_.message(nullptr, QStringLiteral("Orvella"),
                         tr("No program on this computer opened \"%1\". Open it yourself, for example in a web "
                            "browser:\r\n%1")
                             .arg(address),
                         MsgIcon::Information, MsgButtons::Ok);
    });
}

// ------------------------------------------------- what the build reports

void AlbumCommands::compileStarted(const QString& projectFile)
{
    // Each progress callback does nothing when no progress_ is set.
    if (progress_) {
        progress_->beginCompile();
        progress_->showProject(projectFile);
    }
}

void AlbumCommands::copyStarted(const QString& source, const QString& target)
{
    if (progress_)
        progress_->showCopy(source, target);
}

void AlbumCommands::progressed(qint64 total, qint64 done)
{
    if (progress_)
        progress_->showProgress(total, done);
}

// A cancel from the progress window is remembered in cancelRequested_, so every later check in
// this run stops as well.
bool AlbumCommands::stopRequested()
{
    if (progress_ && progress_->cancelRequested())
        cancelRequested_ = true;
    if (!cancelRequested_)
        return false;
    // Said at every check the stopping build passes.
    showInfo(QStringLiteral("Compile Cancelled"), QStringLiteral("Compiling of project was cancelled by user."));
    return true;
}

void AlbumCommands::compileEnded()
{
    if (progress_)
        progress_->endCompile();
}
