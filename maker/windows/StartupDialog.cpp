/*
 * Builds the start-up choice window: a banner above a raised panel of three radio buttons and OK,
 * on a coloured background. OK records the checked button in choice and closes the dialog with
 * Rejected, so callers read choice, not exec's result; closing it any other way leaves choice as
 * it was. Reopening the last project starts disabled until setCanOpenLast enables it, and the
 * wizard starts checked. When shown, the window moves to the centre of the primary screen's free
 * area.
 */
#include "windows/StartupDialog.h"

#include "windows/Artwork.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

// CustomizeWindowHint drops the default decorations, so only the title bar and close button listed
// here are asked for.
StartupDialog::StartupDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("startupDialog"));
    setWindowTitle(QStringLiteral("Orvella"));

    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(119, 136, 153));
    setPalette(pal);
    // Without auto-fill the palette's Window colour would not be painted behind the dialog.
    setAutoFillBackground(true);

    banner = new QLabel;
    banner->setObjectName(QStringLiteral("banner"));
    banner->setPixmap(QPixmap::fromImage(Artwork::banner(400, 60)));
    // The label matches the 400 by 60 picture, so it is neither scaled nor cropped; 400 is also
    // the dialog's least width below.
    banner->setFixedSize(400, 60);

    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("choicePanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
    QPalette cream = panel->palette();
    cream.setColor(QPalette::Window, QColor(0xff, 0xfb, 0xf0));
    cream.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(cream);
    panel->setAutoFillBackground(true);

    QFont choiceFont(QStringLiteral("Verdana"));
    choiceFont.setPixelSize(13);
    // The lambda holds choiceFont by reference; it is only called within this constructor, while
    // the font still exists.
    auto radio = [&](const char* name, const QString& text) {
        auto* r = new QRadioButton(text);
        r->setObjectName(QLatin1String(name));
        r->setFont(choiceFont);
        return r;
    };
    openLastRadio = radio("openLastRadio", QStringLiteral("Open last Orvella project file."));
    wizardRadio = radio("wizardRadio", QStringLiteral("Use the Wizard to create a new Orvella."));
    blankRadio = radio("blankRadio", QStringLiteral("Open Orvella with blank project."));
    // One button is always checked, so confirm always maps to a real choice; the disabled first
    // button can't be picked until setCanOpenLast(true).
    openLastRadio->setEnabled(false);
    wizardRadio->setChecked(true);

    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);

    okButton = new QPushButton(QStringLiteral("OK"));
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    okButton->setMinimumWidth(90);

    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(24, 18, 24, 14);
    inner->setSpacing(12);
    inner->addWidget(openLastRadio);
    inner->addWidget(wizardRadio);
    inner->addWidget(blankRadio);
    inner->addStretch(1);
    inner->addWidget(rule);
    inner->addWidget(okButton, 0, Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(banner);
    auto* pad = new QVBoxLayout;
    pad->setContentsMargins(10, 10, 10, 10);
    pad->addWidget(panel);
    layout->addLayout(pad, 1);

    // At least 400 by 296, larger when the layout needs it: a size hint of 420 by 300 gives 420 by
    // 300.
    setFixedSize(QSize(400, 296).expandedTo(sizeHint()));

    connect(okButton, &QPushButton::clicked, this, &StartupDialog::confirm);
}

void StartupDialog::setCanOpenLast(bool can)
{
    openLastRadio->setEnabled(can);
}

void StartupDialog::confirm()
{
    if (openLastRadio->isChecked())
        choice = StartChoice::OpenLast;
    else if (wizardRadio->isChecked())
        choice = StartChoice::Wizard;
    else
        choice = StartChoice::Blank;
    // Closing through done skips exec's accept path; choice is already set above.
    done(QDialog::Rejected); // the caller reads choice, not the result
}

void StartupDialog::showEvent(QShowEvent* event)
{
    // The base showEvent runs first; moving subtracts the dialog's own centre so its centre lands
    // on the screen's, and nothing moves without a primary screen.
    QDialog::showEvent(event);
    // Centred on the desktop, not on the main window.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
