/*
 * Collects a background picture and whether it is stretched or tiled, and leaves applying it to
 * the caller. The constructor builds the widgets and wires them up. Browse opens the caller's
 * picture dialog, writes its starting folder into the caller's setup through the shared reference,
 * and keeps the chosen path. OK checks that path before it stores the answer and closes the
 * dialog. Help runs the topic function from setHelp, if one was given.
 */
#include "windows/BackgroundDialog.h"

#include "project/RegularFile.h"

#include "windows/DialogButtons.h"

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
    pictureEdit_ = new QLineEdit;
    pictureEdit_->setObjectName(QStringLiteral("pictureEdit"));
    // Read-only, so the only way to fill it is through browse; the text shown and pictureFile_
    // therefore always match.
    pictureEdit_->setReadOnly(true);
    fileLabel->setBuddy(pictureEdit_);
    QPushButton* browseButton =
        DialogButtons::browse(QStringLiteral("browseButton"), QStringLiteral("Choose the picture"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(pictureEdit_, 1);
    fileRow->addWidget(browseButton);

    auto* stretchRadio = new QRadioButton(QStringLiteral("Stretch the background image to full screen."));
    stretchRadio->setObjectName(QStringLiteral("stretchRadio"));
    tiledRadio_ = new QRadioButton(QStringLiteral("Tile the background image across the screen."));
    tiledRadio_->setObjectName(QStringLiteral("tiledRadio"));
    // Stretch is the default. Only the tiled button is kept as a member, because the answer
    // records tiled when it is checked and stretch otherwise.
    stretchRadio->setChecked(true);

    const DialogButtons::OkCancelHelp bottom = DialogButtons::okCancelHelp();
    helpButton_ = bottom.help;
    QHBoxLayout* buttons = bottom.row;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addSpacing(4);
    layout->addLayout(fileRow);
    layout->addSpacing(4);
    layout->addWidget(stretchRadio);
    layout->addWidget(tiledRadio_);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Laid out for 370 x 191; larger fonts may need more, never less.
    resize(370, 191);
    setFixedSize(size().expandedTo(sizeHint()));

    connect(browseButton, &QPushButton::clicked, this, &BackgroundDialog::browse);
    connect(bottom.ok, &QPushButton::clicked, this, &BackgroundDialog::confirm);
    connect(bottom.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton_, &QPushButton::clicked, this, &BackgroundDialog::showHelp);
}

void BackgroundDialog::setHelp(std::function<void(const QString&, QWidget*)> showTopic)
{
    showTopic_ = std::move(showTopic);
    helpButton_->setVisible(bool(showTopic_));
}

void BackgroundDialog::browse()
{
    // Written on every browse, so the dialog opens in the backgrounds folder even if the shared
    // setup last pointed somewhere else.
    pictures_.initialDir = backgroundsFolder_;
    const QStringList files = prompts_.fileDialog(this, pictures_);
    // A cancelled dialog keeps any earlier pick.
    if (files.isEmpty())
        return;
    pictureFile_ = files.first();
    pictureEdit_->setText(pictureFile_);
}

void BackgroundDialog::confirm()
{
    // The file is checked when OK is pressed, not when it was picked, so a file removed after
    // browsing is also refused and the dialog stays open.
    if (!RegularFile::exists(pictureFile_)) {
        prompts_.message(this, QStringLiteral("Image Required"), QStringLiteral("You must select a valid image file."),
                         MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    // This is the only place answer_ is set, so Cancel, Esc or the close box leave answer() empty.
    answer_ = BackgroundChoice{pictureFile_, tiledRadio_->isChecked()};
    accept();
}

void BackgroundDialog::showHelp()
{
    if (showTopic_)
        showTopic_(QStringLiteral("root/backdrop.html"), this);
}
