/*
 * Builds the start-up choice dialog: a banner over a cream panel holding three radio choices and
 * an OK button. The dialog has a fixed size and is centred on the primary screen when shown.
 * Before showing it, the caller may enable the reopen choice and disable the wizard choice.
 * Pressing OK turns the checked radio into Choice and closes the dialog, and the caller reads
 * Choice afterwards.
 */
#include "opener.h"

#include "Artwork.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

// With CustomizeWindowHint only the listed hints apply, so the frame has a title and a close
// button but no minimise or maximise buttons.
TfrmOpener::TfrmOpener(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmOpener"));
    setWindowTitle(QStringLiteral("Orvella"));

    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(119, 136, 153));
    setPalette(pal);
    // Without auto-fill, the Window colour set in the palette is not painted behind the dialog.
    setAutoFillBackground(true);

    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap::fromImage(Artwork::banner(400, 60)));
    Image1->setFixedSize(400, 60);

    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
    QPalette cream = panel->palette();
    cream.setColor(QPalette::Window, QColor(0xff, 0xfb, 0xf0));
    cream.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(cream);
    panel->setAutoFillBackground(true);

    QFont choiceFont(QStringLiteral("Verdana"));
    choiceFont.setPixelSize(13);
    auto radio = [&](const char* name, const QString& text) {
        auto* r = new QRadioButton(text);
        r->setObjectName(QLatin1String(name));
        r->setFont(choiceFont);
        return r;
    };
    RadioOpen = radio("RadioOpen", QStringLiteral("Open last Orvella project file."));
    RadioWiz = radio("RadioWiz", QStringLiteral("Use the Wizard to create a new Orvella."));
    RadioBlank = radio("RadioBlank", QStringLiteral("Open Orvella with blank project."));
    // The reopen choice starts disabled until setCanOpenLast enables it, and the wizard starts
    // checked, which matches Choice's default.
    RadioOpen->setEnabled(false);
    RadioWiz->setChecked(true);

    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);

    Button1 = new QPushButton(QStringLiteral("OK"));
    Button1->setObjectName(QStringLiteral("Button1"));
    // As the default button, OK is pressed by Enter from anywhere in the dialog.
    Button1->setDefault(true);
    Button1->setMinimumWidth(90);

    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(24, 18, 24, 14);
    inner->setSpacing(12);
    inner->addWidget(RadioOpen);
    inner->addWidget(RadioWiz);
    inner->addWidget(RadioBlank);
    inner->addStretch(1);
    inner->addWidget(rule);
    inner->addWidget(Button1, 0, Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Image1);
    auto* pad = new QVBoxLayout;
    pad->setContentsMargins(10, 10, 10, 10);
    pad->addWidget(panel);
    layout->addLayout(pad, 1);

    // 400 by 296 is a floor: any dimension in which the layout's size hint is larger wins. The
    // result is then fixed, so the dialog cannot be resized.
    setFixedSize(QSize(400, 296).expandedTo(sizeHint()));

    connect(Button1, &QPushButton::clicked, this, &TfrmOpener::Button1Click);
}

void TfrmOpener::setCanOpenLast(bool can)
{
    RadioOpen->setEnabled(can);
}

void TfrmOpener::setWizardAvailable(bool available)
{
    RadioWiz->setEnabled(available);
    // The check moves only when the wizard held it, so a reopen choice already picked stays
    // picked.
    if (!available && RadioWiz->isChecked())
        RadioBlank->setChecked(true);
}

void TfrmOpener::Button1Click()
{
    // Radios sharing a parent are auto-exclusive, so at most one is checked. Anything other than
    // the first two maps to Blank.
    if (RadioOpen->isChecked())
        Choice = OpenLast;
    else if (RadioWiz->isChecked())
        Choice = Wizard;
    else
        Choice = Blank;
    done(QDialog::Rejected); // the caller reads Choice, not the result
}

void TfrmOpener::showEvent(QShowEvent* event)
{
    // The base runs first so the size is settled before rect() is used. The offset puts the
    // dialog's centre on the centre of the screen's available area, which excludes reserved areas
    // such as panels.
    QDialog::showEvent(event);
    // Centred on the desktop, not on the main window.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
