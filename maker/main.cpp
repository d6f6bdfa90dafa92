// orvbuild: one maker per user. Builds the maker's long-lived parts, wires
// them together and runs until the main window closes.

#include <QApplication>
#include <QFile>
#include <QUrl>
#include <exception>
#include <memory>
#include <optional>

#include "commands/AlbumCommands.h"
#include "commands/CommandLine.h"
#include "commands/FileDialogs.h"
#include "commands/ProjectCommands.h"
#include "platform/DiscWriter.h"
#include "platform/MakerSettings.h"
#include "platform/PrintedPrompts.h"
#include "platform/Prompts.h"
#include "platform/Shell.h"
#include "platform/SingleInstance.h"
#include "platform/WorkingFolders.h"
#include "project/Project.h"
#include "sound/SoundPreview.h"
#include "windows/Artwork.h"
#include "windows/CompileProgressWindow.h"
#include "windows/HelpTopics.h"
#include "windows/MainWindow.h"
#include "windows/MakerDialogs.h"
#include "windows/ProjectOpenRequests.h"
#include "windows/StartupProbe.h"
#include "windows/VideoExportProgress.h"

namespace {

void bringToFront(MainWindow& window)
{
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
    // A modal dialog open at the time stays on top of its window.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Work without a window needs no display either.
    if (CommandLine::wanted(argc, argv))
        return CommandLine::run(argc, argv);

    QApplication app(argc, argv);
    const QString startupProject = CommandLine::projectToOpen(QApplication::arguments().mid(1));
    // ORVBUILD_MESSAGES=stderr: nobody is at the screen (scripts, tests).
    const bool printing = qEnvironmentVariable("ORVBUILD_MESSAGES") == QLatin1String("stderr");
    std::unique_ptr<IPrompts> prompts;
    if (printing)
        prompts = std::make_unique<PrintedPrompts>();
    else
        prompts = std::make_unique<QtPrompts>();

    // A second start says so, brings the running maker forward and ends;
    // it reads no setting and creates no folder. (Without any private
    // folder to keep it in, the maker runs unguarded rather than claim that
    // another one runs.)
    const QString guardFolder = SingleInstance::defaultFolder();
    SingleInstance guard(QStringLiteral("orvbuild"), guardFolder);
    if (!guardFolder.isEmpty() && !guard.acquire()) {
        // A project double-clicked while the maker runs opens in that one.
        if (!startupProject.isEmpty() && guard.askRunningToOpen(startupProject))
            return 0;
        prompts->message(nullptr, QStringLiteral("Orvella"), QStringLiteral("Orvella is already running!"),
                         MsgIcon::Information, MsgButtons::Ok);
        guard.askRunningToRaise();
        return 0;
    }

    // The title is also the name the settings are kept under.
    QApplication::setApplicationName(QStringLiteral("Orvella"));
    QApplication::setWindowIcon(Artwork::programIcon());

    // Whatever ends the start says so in the exit status, for scripts and
    // desktop launchers; the box has told the person.
    int status = 0;
    try {
        DesktopShell shell;
        MakerSettings settings;
        WorkingFolders folders(QApplication::applicationDirPath());
        FileDialogs fileDialogs;
        Project project;
        // The sound output opens when first needed (it takes a while).
        std::optional<SoundPreview> soundSlot;
        const auto sound = [&]() -> SoundPreview& {
            if (!soundSlot)
                soundSlot.emplace(*prompts, settings);
            return *soundSlot;
        };
        MakerDialogs dialogs(*prompts, fileDialogs, folders, settings, sound);
        ProjectCommands projectCommands(project, folders, settings, *prompts, dialogs, fileDialogs);
        SystemDiscWriter discWriter(shell);
        AlbumCommands albumCommands(project, projectCommands, folders, *prompts, shell, discWriter, dialogs);
        MainWindow window(project, projectCommands, albumCommands, settings, folders, *prompts);
        window.setStartupProject(startupProject);
        if (!window.isReady())
            return 1; // the default background cannot be shown; its error was shown
        albumCommands.setProgress(new CompileProgressWindow(&window));
        albumCommands.setVideoView(new VideoExportProgress(
            [&albumCommands](const QString& video) {
                albumCommands.openAddress(QUrl::fromLocalFile(video).toString());
            },
            &window));
        dialogs.setOwner(&window);

        HelpTopics help(folders.programFolder(), *prompts);
        const auto showTopic = [&help](const QString& topic, QWidget* owner) { help.showTopic(topic, owner); };
        dialogs.setHelp(showTopic);
        QObject::connect(&window, &MainWindow::helpRequested, &help, &HelpTopics::showTopic);

        QObject::connect(&guard, &SingleInstance::raiseRequested, &window, [&window, printing] {
            bringToFront(window);
            if (printing) {
                std::fprintf(stderr, "orvbuild: brought to the front for another start\n");
                std::fflush(stderr);
            }
        });
        ProjectOpenRequests openRequests(projectCommands, albumCommands);
        QObject::connect(&guard, &SingleInstance::openRequested, &window,
                         [&window, &openRequests, printing](const QString& projectFile) {
                             bringToFront(window);
                             openRequests.open(projectFile);
                             if (printing) {
                                 std::fprintf(stderr, "orvbuild: asked to open %s\n",
                                              QFile::encodeName(projectFile).constData());
                                 std::fflush(stderr);
                             }
                         });
        // Once the main window has closed (its settings are written by then)
        // another maker may start; the teardown below (audio output, help)
        // must not make it report "already running".
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &guard, [&guard] { guard.release(); });

        std::unique_ptr<StartupProbe> probe;
        if (qEnvironmentVariableIsSet("ORVBUILD_STARTUP_PROBE"))
            probe = std::make_unique<StartupProbe>(&window);
        window.show();
        app.exec();
    } catch (const std::exception& e) {
        prompts->message(nullptr, QStringLiteral("Orvella"), QString::fromLocal8Bit(e.what()), MsgIcon::Error,
                         MsgButtons::Ok);
        status = 1;
    } catch (...) {
        prompts->message(nullptr, QStringLiteral("Orvella"), QString(), MsgIcon::Error, MsgButtons::Ok);
        status = 1;
    }
    guard.release();
    return status;
}
