#include "commands/AlbumCommands.h"

#include "album/PreviewWriter.h"
#include "commands/CompileProgress.h"
#include "commands/ProjectCommands.h"
#include "common/PackageNames.h"
#include "platform/DiscWriter.h"
#include "platform/Prompts.h"
#include "platform/Shell.h"
#include "platform/WorkingFolders.h"
#include "project/Project.h"

#include <QScopeGuard>

AlbumCommands::AlbumCommands(Project& project, ProjectCommands& projectCommands, const WorkingFolders& folders,
                             IPrompts& prompts, IShell& shell, IDiscWriter& discWriter, QObject* parent)
    : QObject(parent),
      project_(project),
      projectCommands_(projectCommands),
      folders_(folders),
      prompts_(prompts),
      shell_(shell),
      discWriter_(discWriter)
{
}

void AlbumCommands::showInfo(const QString& caption, const QString& text)
{
    prompts_.message(nullptr, caption, text, MsgIcon::Information, MsgButtons::Ok);
}

void AlbumCommands::compile()
{
    if (building_)
        return;
    if (!projectCommands_.save()) {
        showInfo(QStringLiteral("Save Project"), QStringLiteral("You have to save the project before you can compile."));
        return;
    }
    const ProjectSnapshot snapshot = project_.snapshot();
    AlbumCompiler::clearEarlierAlbum(snapshot.albumFolder, snapshot);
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
    if (!projectCommands_.save()) {
        showInfo(QStringLiteral("Save Project"), QStringLiteral("You have to save the project before you can compile."));
        return;
    }
    const QString staging = canBurn() ? discWriter_.stagingFolder() : QString();
    if (staging.isEmpty()) {
        prompts_.message(nullptr, QStringLiteral("CD Writer Error"),
                         QStringLiteral("The system is not capable of burning the CD. You can compile to a folder "
                                        "and then use a third party\r\n        software to create the CD."),
                         MsgIcon::Error, MsgButtons::Ok);
        return;
    }
    const QString root = staging + QLatin1Char('/');
    if (!build({root, root + QLatin1String(orv::kImagesDir), root + QLatin1String(orv::kWavsDir)}))
        return;
    discWriter_.burn(staging, nullptr);
}

bool AlbumCommands::build(const AlbumTarget& target)
{
    cancelRequested_ = false;
    building_ = true;
    projectCommands_.setLocked(true);
    emit buildingChanged(true);
    const auto unlock = qScopeGuard([this] {
        building_ = false;
        projectCommands_.setLocked(false);
        emit buildingChanged(false);
    });

    AlbumCompiler compiler(folders_.programFolder());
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
    // The folder is offered only once the desktop has shown it; otherwise
    // the message says where the album is.
    if (shell_.explore(target.root))
        showInfo(QStringLiteral("Success!"),
                 QStringLiteral("View package compiled successfully! You will now be able to browse the folder."));
    else
        showInfo(QStringLiteral("Success!"),
                 tr("View package compiled successfully! The folder could not be opened here; you find the album "
                    "in:\r\n%1")
                     .arg(target.root));
    return true;
}

void AlbumCommands::preview()
{
    QString why;
    // Installed for the system, the preview plays from a copy of the
    // viewer in the user's own folder.
    if (!folders_.prepareViewer(&why)) {
        prompts_.message(nullptr, QStringLiteral("Orvella"), tr("The viewer could not be made ready for the preview. %1").arg(why),
                         MsgIcon::Error, MsgButtons::Ok);
        return;
    }
    if (!PreviewWriter(folders_.previewFolder()).write(project_.snapshot(), &why)) {
        prompts_.message(nullptr, QStringLiteral("Orvella"), why, MsgIcon::Error, MsgButtons::Ok);
        return;
    }
    const QString viewer = folders_.viewerProgram();
    if (!shell_.startDetached(viewer, {QStringLiteral("preview")}, QString()))
        prompts_.message(nullptr, QStringLiteral("Orvella"), tr("The viewer \"%1\" could not be started.").arg(viewer),
                         MsgIcon::Error, MsgButtons::Ok);
}

bool AlbumCommands::openAddress(const QString& address)
{
    if (shell_.open(address))
        return true;
    prompts_.message(nullptr, QStringLiteral("Orvella"),
                     tr("No program on this computer opened \"%1\". Open it yourself, for example in a web browser:"
                        "\r\n%1")
                         .arg(address),
                     MsgIcon::Information, MsgButtons::Ok);
    return false;
}

// ------------------------------------------------- what the build reports

void AlbumCommands::compileStarted(const QString& projectFile)
{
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
