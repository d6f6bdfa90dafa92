/*
 * Builds the background-music dialog: a read-only path field filled from the file dialog, a
 * playback device box bound to the sound preview, a Play/Stop toggle, and OK, Cancel and Help
 * buttons. Browse stores the chosen file and enables Play, Play previews that file through the
 * sound preview, and OK checks that the file exists before keeping it as the answer. A device
 * change is written into the sound preview at once. Every close passes through done(), which stops
 * the sound.
 */
#include "windows/MusicDialog.h"

#include "project/RegularFile.h"

#include "windows/DialogButtons.h"

#include "sound/SoundPreview.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

MusicDialog::MusicDialog(SoundPreview& sound, IPrompts& prompts, FileDialogSetup& musicDialog, QWidget* parent)
    : QDialog(parent), sound_(sound), prompts_(prompts), musicDialog_(musicDialog)
{
    setObjectName(QStringLiteral("musicDialog"));
    setWindowTitle(QStringLiteral("Set Background Music"));
    // Clearing this hint removes the title-bar "?" button, so help is offered only through the
    // Help button, whose visibility setHelp decides.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* label2 = new QLabel(QStringLiteral("Use this dialog to select a sound file for background music. This "
                                             "file will be played in the background while your photo album is "
                                             "played."));
    label2->setWordWrap(true);

    auto* label1 = new QLabel(QStringLiteral("Sound Filename:"));
    musicEdit_ = new QLineEdit;
    musicEdit_->setObjectName(QStringLiteral("musicEdit"));
    // Read-only, so the field changes only through browse and always shows musicFile_.
    musicEdit_->setReadOnly(true);
    label1->setBuddy(musicEdit_);
    QPushButton* browseButton =
        DialogButtons::browse(QStringLiteral("browseButton"), QStringLiteral("Choose the music file"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(musicEdit_, 1);
    fileRow->addWidget(browseButton);

    auto* label4 = new QLabel(QStringLiteral("To preview a file, select the playback device and use the Play "
                                             "button."));
    label4->setWordWrap(true);
    auto* label3 = new QLabel(QStringLiteral("Playback Device:"));
    auto* deviceCombo = new QComboBox;
    deviceCombo->setObjectName(QStringLiteral("deviceCombo"));
    deviceCombo->setEditable(false);
    deviceCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    deviceCombo->setMinimumContentsLength(16);
    label3->setBuddy(deviceCombo);
    playButton_ = new QPushButton(QStringLiteral("Play"));
    playButton_->setObjectName(QStringLiteral("playButton"));
    playButton_->setAutoDefault(false);
    // Play stays disabled until browse has picked a file.
    playButton_->setEnabled(false);
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(deviceCombo, 1);
    deviceRow->addWidget(playButton_);

    const DialogButtons::OkCancelHelp bottom = DialogButtons::okCancelHelp();
    helpButton_ = bottom.help;
    QHBoxLayout* buttons = bottom.row;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label2);
    layout->addSpacing(4);
    layout->addWidget(label1);
    layout->addLayout(fileRow);
    layout->addSpacing(6);
    layout->addWidget(label4);
    layout->addWidget(label3);
    layout->addLayout(deviceRow);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Laid out for 401 x 233; larger fonts may need more, never less.
    resize(401, 233);
    setFixedSize(size().expandedTo(sizeHint()));

    // The device box mirrors the sound preview; no selection on device 0.
    deviceCombo->addItems(sound_.deviceNames);
    // Combo index is device minus one: device 1 selects the first name, while device 0, or a
    // number past the end of the list, gives -1 and no selection. Setting the index before the
    // signals below are connected keeps it from writing back into sound_.device.
    deviceCombo->setCurrentIndex(sound_.device - 1 < deviceCombo->count() ? sound_.device - 1 : -1);

    connect(browseButton, &QPushButton::clicked, this, &MusicDialog::browse);
    connect(playButton_, &QPushButton::clicked, this, &MusicDialog::togglePreview);
    connect(deviceCombo, &QComboBox::currentIndexChanged, this, &MusicDialog::chooseDevice);
    connect(bottom.ok, &QPushButton::clicked, this, &MusicDialog::confirm);
    connect(bottom.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton_, &QPushButton::clicked, this, &MusicDialog::showHelp);
}

void MusicDialog::setHelp(std::function<void(const QString&, QWidget*)> showTopic)
{
    showTopic_ = std::move(showTopic);
    // The button is shown exactly when a non-empty callback was given, and hidden again if an
    // empty one replaces it.
    helpButton_->setVisible(bool(showTopic_));
}

void MusicDialog::browse()
{
    const QStringList files = prompts_.fileDialog(this, musicDialog_);
    // A cancelled dialog returns no files, leaving the earlier file, the field and the Play state
    // untouched.
    if (files.isEmpty())
        return;
    musicFile_ = files.first();
    musicEdit_->setText(musicFile_);
    playButton_->setEnabled(true);
}

void MusicDialog::togglePreview()
{
    // Existence is checked at each press, since a file chosen earlier may have gone since.
    if (!RegularFile::exists(musicFile_)) {
        prompts_.message(this, QStringLiteral("Invalid File"),
                         QStringLiteral("You must select a valid sound file to preview."), MsgIcon::Information,
                         MsgButtons::Ok);
        return;
    }
    // The caption follows the press, not the sound: a failed play has been
    // reported by the sound preview, and a preview that ended still reads
    // "Stop" until pressed.
    if (playButton_->text() == QLatin1String("Play")) {
        sound_.playFile(musicFile_);
        playButton_->setText(QStringLiteral("Stop"));
    } else {
        sound_.stopSound();
        playButton_->setText(QStringLiteral("Play"));
    }
}

void MusicDialog::chooseDevice(int index)
{
    // Combo index 0 is device 1, and a cleared box (-1) gives device 0; the value is stored in the
    // sound preview, so it outlasts this dialog.
    sound_.device = index + 1;
}

void MusicDialog::confirm()
{
    // The same check as the preview; on failure the dialog stays open and answer_ stays empty, so
    // only a valid file is ever returned.
    if (!RegularFile::exists(musicFile_)) {
        prompts_.message(this, QStringLiteral("Sound File Required"),
                         QStringLiteral("You must select a valid sound file."), MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    answer_ = musicFile_;
    accept();
}

void MusicDialog::showHelp()
{
    if (showTopic_)
        showTopic_(QStringLiteral("root/bgsound.html"), this);
}

void MusicDialog::done(int result)
{
    // Stops unconditionally, whether or not a preview was started, before the base class ends
    // exec().
    sound_.stopSound();
    QDialog::done(result);
}
