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
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* label2 = new QLabel(QStringLiteral("Use this dialog to select a sound file for background music. This "
                                             "file will be played in the background while your photo album is "
                                             "played."));
    label2->setWordWrap(true);

    auto* label1 = new QLabel(QStringLiteral("Sound Filename:"));
    musicEdit = new QLineEdit;
    musicEdit->setObjectName(QStringLiteral("musicEdit"));
    musicEdit->setReadOnly(true);
    label1->setBuddy(musicEdit);
    browseButton = DialogButtons::browse(QStringLiteral("browseButton"), QStringLiteral("Choose the music file"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(musicEdit, 1);
    fileRow->addWidget(browseButton);

    auto* label4 = new QLabel(QStringLiteral("To preview a file, select the playback device and use the Play "
                                             "button."));
    label4->setWordWrap(true);
    auto* label3 = new QLabel(QStringLiteral("Playback Device:"));
    deviceCombo = new QComboBox;
    deviceCombo->setObjectName(QStringLiteral("deviceCombo"));
    deviceCombo->setEditable(false);
    deviceCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    deviceCombo->setMinimumContentsLength(16);
    label3->setBuddy(deviceCombo);
    playButton = new QPushButton(QStringLiteral("Play"));
    playButton->setObjectName(QStringLiteral("playButton"));
    playButton->setAutoDefault(false);
    playButton->setEnabled(false);
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(deviceCombo, 1);
    deviceRow->addWidget(playButton);

    const DialogButtons::OkCancelHelp bottom = DialogButtons::okCancelHelp();
    okButton = bottom.ok;
    cancelButton = bottom.cancel;
    helpButton = bottom.help;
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
    deviceCombo->setCurrentIndex(sound_.device - 1 < deviceCombo->count() ? sound_.device - 1 : -1);

    connect(browseButton, &QPushButton::clicked, this, &MusicDialog::browse);
    connect(playButton, &QPushButton::clicked, this, &MusicDialog::togglePreview);
    connect(deviceCombo, &QComboBox::currentIndexChanged, this, &MusicDialog::chooseDevice);
    connect(okButton, &QPushButton::clicked, this, &MusicDialog::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &MusicDialog::cancel);
    connect(helpButton, &QPushButton::clicked, this, &MusicDialog::showHelp);
}

void MusicDialog::setHelp(std::function<void(const QString&, QWidget*)> showTopic)
{
    showTopic_ = std::move(showTopic);
    helpButton->setVisible(bool(showTopic_));
}

void MusicDialog::browse()
{
    const QStringList files = prompts_.fileDialog(this, musicDialog_);
    if (files.isEmpty())
        return;
    musicFile = files.first();
    musicEdit->setText(musicFile);
    playButton->setEnabled(true);
}

void MusicDialog::togglePreview()
{
    if (!RegularFile::exists(musicFile)) {
        prompts_.message(this, QStringLiteral("Invalid File"),
                         QStringLiteral("You must select a valid sound file to preview."), MsgIcon::Information,
                         MsgButtons::Ok);
        return;
    }
    // The caption follows the press, not the sound: a failed play has been
    // reported by the sound preview, and a preview that ended still reads
    // "Stop" until pressed.
    if (playButton->text() == QLatin1String("Play")) {
        sound_.playFile(musicFile);
        playButton->setText(QStringLiteral("Stop"));
    } else {
        sound_.stopSound();
        playButton->setText(QStringLiteral("Play"));
    }
}

void MusicDialog::chooseDevice(int index)
{
    sound_.device = index + 1;
}

void MusicDialog::confirm()
{
    if (!RegularFile::exists(musicFile)) {
        prompts_.message(this, QStringLiteral("Sound File Required"),
                         QStringLiteral("You must select a valid sound file."), MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    cancelled = false;
    done(QDialog::Rejected); // callers read the answer fields, not the result
}

void MusicDialog::cancel()
{
    cancelled = true;
    done(QDialog::Rejected);
}

void MusicDialog::showHelp()
{
    if (showTopic_)
        showTopic_(QStringLiteral("root/bgsound.html"), this);
}

void MusicDialog::done(int)
{
    sound_.stopSound();
    QDialog::done(QDialog::Rejected);
}
