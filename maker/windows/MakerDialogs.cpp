/*
 * Implements the project dialogs interface by building each dialog or wizard on the stack,
 * parented to owner_, running it modally with exec() and handing back what it gathered once exec()
 * returns. The prompts, file dialog setups, folders and settings are held by reference and passed
 * on to the dialogs. The sound preview is reached only through the stored factory, which is called
 * when a dialog needs it. owner_ and showTopic_ are read at each call, so setOwner and setHelp
 * take effect for every dialog opened after them.
 */
#include "windows/MakerDialogs.h"

#include "audio/OrvSound.h"
#include "commands/FileDialogs.h"
#include "platform/MakerSettings.h"
#include "platform/WorkingFolders.h"
#include "sound/SoundPreview.h"
#include "video/VideoShowCheck.h"
#include "windows/BackgroundDialog.h"
#include "windows/CdImportWizard.h"
#include "windows/MusicDialog.h"
#include "windows/NewProjectWizard.h"
#include "windows/PhotoDelayDialog.h"
#include "windows/StartupDialog.h"
#include "windows/VideoExportDialog.h"

#include <QTimer>

// Only stores its arguments; the sound factory is kept and is not called here.
MakerDialogs::MakerDialogs(IPrompts& prompts, FileDialogs& fileDialogs, const WorkingFolders& folders,
                           const MakerSettings& settings, std::function<SoundPreview&()> sound, QObject* parent)
    : QObject(parent), prompts_(prompts), fileDialogs_(fileDialogs), folders_(folders), settings_(settings),
      sound_(std::move(sound))
{ }

// Like every chooser here, the dialog lives only for this call, so its answer is read after exec()
// returns and before it is destroyed.
std::optional<BackgroundChoice> MakerDialogs::chooseBackground()
{
    // Help is passed on only when a callback was set, so without one the dialog keeps its own
    // default help state.
    BackgroundDialog dialog(prompts_, fileDialogs_.pictures(), folders_.backgrounds(), owner_);
    if (showTopic_)
        dialog.setHelp(showTopic_);
    dialog.exec();
    return dialog.answer();
}

std::optional<QString> MakerDialogs::chooseMusic()
{
    // Calling sound_() here is what brings the sound preview into being when music is first
    // chosen.
    MusicDialog dialog(sound_(), prompts_, fileDialogs_.music(), owner_);
    if (showTopic_)
        dialog.setHelp(showTopic_);
    dialog.exec();
    return dialog.answer();
}

std::optional<int> MakerDialogs::choosePhotoDelay(int current)
{
    PhotoDelayDialog dialog(owner_);
    dialog.setDelay(current);
    if (showTopic_)
        dialog.setHelp(showTopic_);
    dialog.exec();
    return dialog.answer();
}

std::optional<NewProjectAnswers> MakerDialogs::runNewProjectWizard()
{
    NewProjectWizard wizard(sound_(), prompts_, fileDialogs_, folders_, owner_);
    if (showTopic_)
        wizard.setHelp(showTopic_);
    wizard.exec();
    return wizard.answers();
}

std::optional<QString> MakerDialogs::runCdImport()
{
    // Disc images in this folder are offered beside the CD drives.
    const QString images = settings_.readSetting(QStringLiteral("Settings"), QStringLiteral("DiscImageFolder"), {});
    // The temporary UTF-8 byte array lives until the end of this statement, which is long enough
    // for the call; an unset setting passes an empty folder.
    orvsound_cd_set_image_folder(images.toUtf8().constData());
    ImportServices services;
    // The lambdas call sound_() each time they run rather than holding a reference taken now.
    services.playTrack = [this](const QString& track) { sound_().playCdTrack(track); };
    services.stopSound = [this] { sound_().stopSound(); };
    // The wizard takes its help callback through the services rather than through setHelp.
    services.showTopic = showTopic_;
    CdImportWizard wizard(prompts_, folders_.imports(), services, owner_);
    wizard.exec();
    return wizard.musicChosen();
}

StartChoice MakerDialogs::chooseStart(bool canOpenLast)
{
    StartupDialog dialog(owner_);
    dialog.setCanOpenLast(canOpenLast);
    dialog.exec();
    // The sound output opens now, while the user looks at the main window.
    QTimer::singleShot(0, this, [this] { sound_(); });
    return dialog.choice;
}

std::optional<VideoExportOptions> MakerDialogs::chooseVideoExport(const VideoShow& show)
{
    FileDialogSetup& saveVideo = fileDialogs_.saveVideo();
    // Each call presets the shared save-video setup to the current name and returns the first file
    // picked, or an empty string when the user cancels.
    const auto chooseFile = [this, &saveVideo](const QString& current) {
        saveVideo.fileName = current;
        const QStringList files = prompts_.fileDialog(owner_, saveVideo);
        return files.isEmpty() ? QString() : files.first();
    };
    // The video never takes the place of a file the show is made of.
    const auto acceptFile = [this, &show](QWidget* owner, const QString& path) {
        // An empty result means no clash; otherwise that text is shown as a warning and the path
        // is refused.
        const QString clash = VideoShowCheck::outputClash(show, path);
        if (clash.isEmpty())
            return true;
        prompts_.message(owner, QStringLiteral("Export Video"), clash, MsgIcon::Warning, MsgButtons::Ok);
        return false;
    };
    VideoExportDialog dialog(show.projectFile, !show.music.isEmpty(), chooseFile, acceptFile, owner_);
    // Only Accepted yields options; any other way of closing gives no answer.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.options();
}
