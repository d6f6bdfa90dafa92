#include "windows/BackgroundDialog.h"

#include "windows/DialogButtons.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

BackgroundDialog::BackgroundDialog(IPrompts& prompts, FileDialogSetup& pictures, const QString& backgroundsFolder,
                                   QWidget* parent)
    : QDialog(parent), prompts_(prompts), pictures_(pictures), backgroundsFolder_(backgroundsFolder)
{
    setObjectName(QStringLiteral("backgroundDialog"));
    setWindowTitle(QStringLiteral("Set Album Background"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* intro = new QLabel(QStringLiteral("Select an image file to use as a background for your Album. "
                                            "Select whether the background should be stretched or tiled."));
    intro->setWordWrap(true);

    auto* fileLabel = new QLabel(QStringLiteral("File:"));
    pictureEdit = new QLineEdit;
    pictureEdit->setObjectName(QStringLiteral("pictureEdit"));
    pictureEdit->setReadOnly(true);
    fileLabel->setBuddy(pictureEdit);
    browseButton = DialogButtons::browse(QStringLiteral("browseButton"), QStringLiteral("Choose the picture"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(pictureEdit, 1);
    fileRow->addWidget(browseButton);

    stretchRadio = new QRadioButton(QStringLiteral("Stretch the background image to full screen."));
    stretchRadio->setObjectName(QStringLiteral("stretchRadio"));
    tiledRadio = new QRadioButton(QStringLiteral("Tile the background image across the screen."));
    tiledRadio->setObjectName(QStringLiteral("tiledRadio"));
    stretchRadio->setChecked(true);

    const DialogButtons::OkCancelHelp bottom = DialogButtons::okCancelHelp();
    okButton = bottom.ok;
    cancelButton = bottom.cancel;
    helpButton = bottom.help;
    QHBoxLayout* buttons = bottom.row;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addSpacing(4);
    layout->addLayout(fileRow);
    layout->addSpacing(4);
    layout->addWidget(stretchRadio);
    layout->addWidget(tiledRadio);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Laid out for 370 x 191; larger fonts may need more, never less.
    resize(370, 191);
    setFixedSize(size().expandedTo(sizeHint()));

    connect(browseButton, &QPushButton::clicked, this, &BackgroundDialog::browse);
    connect(okButton, &QPushButton::clicked, this, &BackgroundDialog::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &BackgroundDialog::cancel);
    connect(helpButton, &QPushButton::clicked, this, &BackgroundDialog::showHelp);
}

void BackgroundDialog::setHelp(std::function<void(const QString&, QWidget*)> showTopic)
{
    showTopic_ = std::move(showTopic);
    helpButton->setVisible(bool(showTopic_));
}

void BackgroundDialog::browse()
{
    pictures_.initialDir = backgroundsFolder_;
    const QStringList files = prompts_.fileDialog(this, pictures_);
    if (files.isEmpty())
        return;
    pictureFile = files.first();
    pictureEdit->setText(pictureFile);
}

void BackgroundDialog::confirm()
{
    if (pictureFile.isEmpty() || !QFileInfo(pictureFile).isFile()) {
        prompts_.message(this, QStringLiteral("Image Required"), QStringLiteral("You must select a valid image file."),
                         MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    tiled = tiledRadio->isChecked();
    cancelled = false;
    done(QDialog::Rejected); // callers read the answer fields, not the result
}

void BackgroundDialog::cancel()
{
    cancelled = true;
    done(QDialog::Rejected);
}

void BackgroundDialog::showHelp()
{
    if (showTopic_)
        showTopic_(QStringLiteral("root/backdrop.html"), this);
}
