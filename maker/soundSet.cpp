/*
 * A fixed-size dialog for choosing the background music file and previewing it on an output device
 * through the sound manager. The chosen path is kept in SoundFile and the answer in Cancelled, and
 * callers read both after the dialog closes; OK and Cancel both end it with Rejected. Play is
 * enabled only once a file has been picked, and the device box writes straight into the manager's
 * Device. Every close passes through done, which stops any preview.
 */
#include "soundSet.h"

#include "MkrSoundMgr.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
bool fileExists(const QString& path)
{
    // The empty check skips the file lookup. QFileInfo follows links, so a link to a file passes
    // while a folder does not.
    return !path.isEmpty() && QFileInfo(path).isFile();
}
} // namespace

TfrmSoundSet::TfrmSoundSet(TSndMgr& sndMgr, IPrompts& prompts, FileDialogSetup& owd, QWidget* parent)
    : QDialog(parent), snd_(sndMgr), prompts_(prompts), owd_(owd)
{
    setObjectName(QStringLiteral("frmSoundSet"));
    setWindowTitle(QStringLiteral("Set Background Music"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* label2 = new QLabel(QStringLiteral("Use this dialog to select a sound file for background music. This "
                                             "file will be played in the background while your photo album is "
                                             "played."));
    label2->setWordWrap(true);

    auto* label1 = new QLabel(QStringLiteral("Sound Filename:"));
    EditWav = new QLineEdit;
    EditWav->setObjectName(QStringLiteral("EditWav"));
    EditWav->setReadOnly(true);
    label1->setBuddy(EditWav);
    Button1 = new QPushButton(QStringLiteral("..."));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    // Sized from the font, so the "..." caption fits at any font size.
    Button1->setFixedWidth(Button1->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    Button1->setToolTip(QStringLiteral("Choose the music file"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(EditWav, 1);
    fileRow->addWidget(Button1);

    auto* label4 = new QLabel(QStringLiteral("To preview a file, select the playback device and use the Play "
                                             "button."));
    label4->setWordWrap(true);
    auto* label3 = new QLabel(QStringLiteral("Playback Device:"));
    ComboDevices = new QComboBox;
    ComboDevices->setObjectName(QStringLiteral("ComboDevices"));
    ComboDevices->setEditable(false);
    ComboDevices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboDevices->setMinimumContentsLength(16);
    label3->setBuddy(ComboDevices);
    ButPreview = new QPushButton(QStringLiteral("Play"));
    ButPreview->setObjectName(QStringLiteral("ButPreview"));
    ButPreview->setAutoDefault(false);
    ButPreview->setEnabled(false);
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(ComboDevices, 1);
    deviceRow->addWidget(ButPreview);

    Button2 = new QPushButton(QStringLiteral("OK"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setDefault(true);
    Button3 = new QPushButton(QStringLiteral("Cancel"));
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setAutoDefault(false);
    Button4 = new QPushButton(QStringLiteral("Help"));
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setAutoDefault(false);
    // Stays hidden until setHelp supplies a topic viewer.
    Button4->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);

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
    // Each dimension takes the larger of the designed size and the layout's hint.
    setFixedSize(size().expandedTo(sizeHint()));

    // The device box mirrors the sound manager; no selection on device 0.
    ComboDevices->addItems(snd_.DeviceNames);
    // Box index i stands for device i + 1. Device 0, or a device number past the list, leaves
    // nothing selected.
    ComboDevices->setCurrentIndex(snd_.Device - 1 < ComboDevices->count() ? snd_.Device - 1 : -1);

    // The signals are connected only after the box is filled. Filling an empty box makes index 0
    // current, and a handler already connected would then overwrite the manager's Device with 1.
    connect(Button1, &QPushButton::clicked, this, &TfrmSoundSet::Button1Click);
    connect(ButPreview, &QPushButton::clicked, this, &TfrmSoundSet::ButPreviewClick);
    connect(ComboDevices, &QComboBox::currentIndexChanged, this, &TfrmSoundSet::ComboDevicesChange);
    connect(Button2, &QPushButton::clicked, this, &TfrmSoundSet::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmSoundSet::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TfrmSoundSet::Button4Click);
}

void TfrmSoundSet::setHelp(std::function<void(const QString&, QWidget*)> showTopic)
{
    showTopic_ = std::move(showTopic);
    // The Help button shows only while a viewer is set; an empty function hides it again.
    Button4->setVisible(bool(showTopic_));
}

void TfrmSoundSet::Button1Click()
{
    const QStringList files = prompts_.fileDialog(this, owd_);
    // If the file dialog is dismissed, the previous choice stays; if several files are picked,
    // only the first is used.
    if (files.isEmpty())
        return;
    SoundFile = files.first();
    EditWav->setText(SoundFile);
    ButPreview->setEnabled(true);
}

void TfrmSoundSet::ButPreviewClick()
{
    // Checked at every press, since the file may have gone since it was chosen.
    if (!fileExists(SoundFile)) {
        prompts_.message(this, QStringLiteral("Invalid File"),
                         QStringLiteral("You must select a valid sound file to preview."), MsgIcon::Information,
                         MsgButtons::Ok);
        return;
    }
    // The caption follows the press, not the sound: a failed play has been
    // reported by the sound manager, and a preview that ended still reads
    // "Stop" until pressed.
    if (ButPreview->text() == QLatin1String("Play")) {
        snd_.PlayFile(SoundFile);
        ButPreview->setText(QStringLiteral("Stop"));
    } else {
        snd_.StopSound();
        ButPreview->setText(QStringLiteral("Play"));
    }
}

void TfrmSoundSet::ComboDevicesChange(int index)
{
    // A cleared box gives index -1, and so device 0; index 0 is device 1.
    snd_.Device = index + 1;
}

void TfrmSoundSet::Button2Click()
{
    // OK does not close the dialog until the chosen path names an existing file.
    if (!fileExists(SoundFile)) {
        prompts_.message(this, QStringLiteral("Sound File Required"), QStringLiteral("You must select a valid sound file."),
                         MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    Cancelled = false;
    done(QDialog::Rejected); // callers read the answer fields, not the result
}

void TfrmSoundSet::Button3Click()
{
    // Cancelled is how callers tell this from OK, since both end with the same result.
    Cancelled = true;
    done(QDialog::Rejected);
}

void TfrmSoundSet::Button4Click()
{
    if (showTopic_)
        showTopic_(QStringLiteral("root/bgsound.html"), this);
}

void TfrmSoundSet::done(int)
{
    // Every way of closing comes here, Escape and the title bar included, so no preview keeps
    // playing after the dialog is gone. The code passed in is dropped, and Rejected is always
    // used.
    snd_.StopSound();
    QDialog::done(QDialog::Rejected);
}
