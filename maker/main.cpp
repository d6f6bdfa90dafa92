// orvbuild: one maker per user; creates the long-lived modules in their
// order and runs until the main window closes.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "Artwork.h"
#include "CDimport.h"
#include "CompileProgress.h"
#include "DiscWriter.h"
#include "FileMgr.h"
#include "MkrSoundMgr.h"
#include "OrvSound.h"
#include "ProjectWiz.h"
#include "Prompts.h"
#include "RegData.h"
#include "Shell.h"
#include "SingleInstance.h"
#include "about.h"
#include "hlpMod.h"
#include "opener.h"
#include "soundSet.h"
#include "vmMain.h"

namespace {

// ORVBUILD_MESSAGES=stderr: message boxes are printed instead of shown and
// take their default answer, so scripts and tests can run the program
// without anyone at the screen. File dialogs count as cancelled.
class PrintedPrompts : public IPrompts {
public:
    MsgAnswer message(QWidget*, const QString& caption, const QString& text, MsgIcon, MsgButtons buttons) override
    {
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(shown));
        std::fflush(stderr);
        switch (buttons) {
        case MsgButtons::Ok: return MsgAnswer::Ok;
        case MsgButtons::YesNo: return MsgAnswer::No;
        default: return MsgAnswer::Cancel;
        }
    }
    QStringList fileDialog(QWidget*, FileDialogSetup&) override { return {}; }
};

bool printMessages()
{
    return qEnvironmentVariable("ORVBUILD_MESSAGES") == QLatin1String("stderr");
}

// ORVBUILD_STARTUP_PROBE=1: once the main window and the opener have both
// painted, "painted" is printed and the maker ends as if Blank were chosen
// and the window closed. The start-up benchmark times processes by it.
class StartupProbe : public QObject {
public:
    explicit StartupProbe(QWidget* mainWindow) : mainWindow_(mainWindow) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && !done_) {
            QWidget* top = static_cast<QWidget*>(watched)->window();
            if (top == mainWindow_)
                main_ = true;
            else if (top->objectName() == QLatin1String("frmOpener"))
                opener_ = top;
            if (main_ && opener_) {
                done_ = true;
                std::printf("painted\n");
                std::fflush(stdout);
                QTimer::singleShot(0, this, [this] {
                    if (auto* d = qobject_cast<TfrmOpener*>(opener_)) {
                        d->Choice = TfrmOpener::Blank;
                        d->done(QDialog::Rejected);
                    }
                    QTimer::singleShot(0, mainWindow_, &QWidget::close);
                });
            }
        }
        return false;
    }

private:
    QWidget* mainWindow_;
    QWidget* opener_ = nullptr;
    bool main_ = false, done_ = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const bool printing = printMessages();
    std::unique_ptr<IPrompts> prompts;
    if (printing)
        prompts = std::make_unique<PrintedPrompts>();
    else
        prompts = std::make_unique<QtPrompts>();

    // A second start says so, brings the running maker forward and ends;
    // it reads no setting and creates no folder.
    // (Without any private folder to keep it in, the maker runs unguarded
    // rather than claim that another one runs.)
    const QString guardFolder = SingleInstance::defaultFolder();
    SingleInstance guard(QStringLiteral("orvbuild"), guardFolder);
    if (!guardFolder.isEmpty() && !guard.acquire()) {
        prompts->message(nullptr, QStringLiteral("Orvella"), QStringLiteral("Orvella is already running!"),
                         MsgIcon::Information, MsgButtons::Ok);
        guard.askRunningToRaise();
        return 0;
    }

    // The title is also the name the settings are kept under.
    QApplication::setApplicationName(QStringLiteral("Orvella"));
    QApplication::setWindowIcon(Artwork::programIcon());
    DesktopShell shell;

    try {
        // The long-lived modules, in this order.
        TReg Reg;                                                                                // 1
        TFileManager FileManager(QApplication::applicationDirPath(), Reg, *prompts, shell);     // 2
        TfrmMain frmMain(Reg, FileManager, *prompts);                                           // 3
        if (!frmMain.isReady())
            return 0; // the default background is missing; its error was shown
        // 4: the sound manager opens the audio output, which takes a while;
        // it is made when the opener has been answered, or at first use.
        std::optional<TSndMgr> SndMgrSlot;
        const auto sound = [&]() -> TSndMgr& {
            if (!SndMgrSlot)
                SndMgrSlot.emplace(*prompts, Reg);
            return *SndMgrSlot;
        };
        TfrmCompiler frmCompiler(FileManager, &frmMain);                                        // 5
        DiscWriter discWriter(shell);
        FileManager.setCompileProgress(&frmCompiler);
        FileManager.setDiscWriter(&discWriter);
        frmMain.provideCommand(frmMain.ActionCompile, [&] { FileManager.CompileProject(false); });
        frmMain.provideCommand(frmMain.ActionBurnProject, [&] { FileManager.CompileProject(true); });
        frmMain.setCanBurnCd([&] { return FileManager.CanBurnCd(); });
        frmMain.provideCommand(frmMain.ActionPreview, [&] { FileManager.StartPreview(); });
        THelpMod HelpMod(FileManager.ProgramFolder(), *prompts);                                 // 6
        const auto showTopic = [&HelpMod](const QString& topic, QWidget* owner) { HelpMod.ShowTopic(topic, owner); };
        frmMain.setHelp(showTopic);
        frmMain.setBgSoundChooser([&, showTopic]() -> std::optional<QString> {
            TfrmSoundSet dialog(sound(), *prompts, FileManager.OWD(), &frmMain);
            dialog.setHelp(showTopic);
            dialog.exec();
            if (dialog.Cancelled)
                return std::nullopt;
            return dialog.SoundFile;
        });
        frmMain.provideCommand(frmMain.ActionNewWiz, [&, showTopic] {
            TfrmProjectWiz wizard(FileManager, sound(), *prompts, &frmMain);
            wizard.setHelp(showTopic);
            wizard.exec();
        });
        frmMain.provideCommand(frmMain.ActionCDRipper, [&, showTopic] {
            // Disc images in this folder are offered beside the CD drives.
            const QString images = Reg.ReadSetting(QStringLiteral("Settings"), QStringLiteral("DiscImageFolder"), {});
            orvsound_cd_set_image_folder(images.toUtf8().constData());
            ImportServices services;
            services.playTrack = [&](const QString& track) { sound().PlayCDTrack(track); };
            services.stopSound = [&] { sound().StopSound(); };
            services.showTopic = showTopic;
            TfrmImport wizard(*prompts, FileManager.ImportsFolder(), services, &frmMain);
            wizard.exec();
            wizard.ApplyTo(FileManager);
        });
        frmMain.provideCommand(frmMain.ActionAbout, [&] {
            TfrmAbout about(QString::fromLatin1(TfrmMain::webAddress()),
                            [&](const QString& address) { FileManager.ShellOpen(address); }, &frmMain);
            about.exec();
        });

        QObject::connect(&guard, &SingleInstance::raiseRequested, &frmMain, [&frmMain, printing] {
            if (frmMain.isMinimized())
                frmMain.showNormal();
            else
                frmMain.show();
            frmMain.raise();
            frmMain.activateWindow();
            // A modal dialog open at the time stays on top of its window.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->raise();
                modal->activateWindow();
            }
            if (printing) {
                std::fprintf(stderr, "orvbuild: brought to the front for another start\n");
                std::fflush(stderr);
            }
        });

        // Once the main window has closed (its settings are written by then)
        // another maker may start; the teardown below (audio output, help)
        // must not make it report "already running".
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &guard, [&guard] { guard.release(); });

        frmMain.setStartupChooser([&](bool canOpenLast, bool wizardAvailable) {
            TfrmOpener opener(&frmMain);
            opener.setCanOpenLast(canOpenLast);
            opener.setWizardAvailable(wizardAvailable);
            opener.exec();
            QTimer::singleShot(0, &frmMain, [&] { sound(); });
            return opener.Choice;
        });

        std::unique_ptr<StartupProbe> probe;
        if (qEnvironmentVariableIsSet("ORVBUILD_STARTUP_PROBE"))
            probe = std::make_unique<StartupProbe>(&frmMain);
        frmMain.show();
        app.exec();
    } catch (const std::exception& e) {
        prompts->message(nullptr, QStringLiteral("Orvella"), QString::fromLocal8Bit(e.what()), MsgIcon::Error,
                         MsgButtons::Ok);
    } catch (...) {
        prompts->message(nullptr, QStringLiteral("Orvella"), QString(), MsgIcon::Error, MsgButtons::Ok);
    }
    guard.release();
    return 0;
}
