/*
 * Builds the background dialog and collects its answer in ImageFile, Tiled and Cancelled. The
 * browse button fills a read-only path field through the prompts' file dialog. OK records the
 * answer only once the chosen path names an existing file. Every way out, whether OK, Cancel, Esc
 * or the close box, ends the dialog as Rejected, and only Cancelled tells them apart. Esc and the
 * close box go through QDialog's own reject and leave Cancelled unchanged. The Help button stays
 * hidden until setHelp supplies a callback.
 */
#include "BgSet.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// opd_ is held by reference and written to on each browse, so the caller's setup must outlive the
// dialog.
TfrmBgSet::TfrmBgSet(IPrompts& prompts, FileDialogSetup& opd, const QString& backgroundsFolder, QWidget* parent)
    : QDialog(parent), prompts_(prompts), opd_(opd), backgroundsFolder_(backgroundsFolder)
{
    setObjectName(QStringLiteral("frmBgSet"));
    setWindowTitle(QStringLiteral("Set Album Background"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* intro = new QLabel(QStringLiteral("Select an image file to use as a background for your Album. "
                                            "Select whether the background should be stretched or tiled."));
    intro->setWordWrap(true);

    auto* fileLabel = new QLabel(QStringLiteral("File:"));
    EditBg = new QLineEdit;
    EditBg->setObjectName(QStringLiteral("EditBg"));
    // The path changes only through browse, so the field always shows ImageFile.
    EditBg->setReadOnly(true);
    fileLabel->setBuddy(EditBg);
    Button1 = new QPushButton(QStringLiteral("..."));
    Button1->setObjectName(QStringLiteral("Button1"));
    // Enter goes to OK, the default button, and never opens the file dialog.
    Button1->setAutoDefault(false);
    // The width of four dots plus 16 pixels leaves a margin around the three-dot caption at any
    // font size.
    Button1->setFixedWidth(Button1->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    Button1->setToolTip(QStringLiteral("Choose the picture"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(EditBg, 1);
    fileRow->addWidget(Button1);

    RadioStretch = new QRadioButton(QStringLiteral("Stretch the background image to full screen."));
    RadioStretch->setObjectName(QStringLiteral("RadioStretch"));
    RadioTiled = new QRadioButton(QStringLiteral("Tile the background image across the screen."));
    RadioTiled->setObjectName(QStringLiteral("RadioTiled"));
    // The radio buttons share a parent and exclude each other; with Stretch preset, Tiled stays
    // false unless Tile is picked.
    RadioStretch->setChecked(true);

    Button2 = new QPushButton(QStringLiteral("OK"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setDefault(true);
    Button3 = new QPushButton(QStringLiteral("Cancel"));
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setAutoDefault(false);
    Button4 = new QPushButton(QStringLiteral("Help"));
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setAutoDefault(false);
    Button4->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addSpacing(4);
    layout->addLayout(fileRow);
    layout->addSpacing(4);
    layout->addWidget(RadioStretch);
    layout->addWidget(RadioTiled);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Laid out for 370 x 191; larger fonts may need more, never less.
    resize(370, 191);
    // Each dimension takes the larger of the two sizes: a 400 x 180 size hint gives a fixed 400 x
    // 191.
    setFixedSize(size().expandedTo(sizeHint()));

    connect(Button1, &QPushButton::clicked, this, &TfrmBgSet::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmBgSet::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmBgSet::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TfrmBgSet::Button4Click);
}

void TfrmBgSet::setHelp(std::function<void(const QString&, QWidget*)> showTopic)
{
    showTopic_ = std::move(showTopic);
    // An empty function hides the button again, even after a real one was set.
    Button4->setVisible(bool(showTopic_));
}

void TfrmBgSet::Button1Click()
{
    // The shared setup may still hold another folder from elsewhere, so each browse starts in the
    // backgrounds folder again.
    opd_.initialDir = backgroundsFolder_;
    const QStringList files = prompts_.fileDialog(this, opd_);
    // An empty list means the dialog was cancelled, and the earlier choice stays.
    if (files.isEmpty())
        return;
    ImageFile = files.first();
    EditBg->setText(ImageFile);
}

void TfrmBgSet::Button2Click()
{
    // The check runs at OK rather than at browse, so a file removed in between, or a folder, is
    // refused.
    if (ImageFile.isEmpty() || !QFileInfo(ImageFile).isFile()) {
        prompts_.message(this, QStringLiteral("Image Required"), QStringLiteral("You must select a valid image file."),
                         MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    // Tiled is read only here, so Cancel leaves its old value in place.
    Tiled = RadioTiled->isChecked();
    Cancelled = false;
    done(QDialog::Rejected); // callers read the answer fields, not the result
}

void TfrmBgSet::Button3Click()
{
    // Cancelled must be set again here, because the dialog may be shown again after an OK that
    // cleared it.
    Cancelled = true;
    done(QDialog::Rejected);
}

void TfrmBgSet::Button4Click()
{
    if (showTopic_)
        showTopic_(QStringLiteral("root/backdrop.html"), this);
}
