/*
 * Builds a small modal dialog for choosing the delay between photos with a spin box that can only
 * be stepped within a fixed range. setDelay seeds the box, OK copies the box's value into
 * ChosenDelay and clears Cancelled, and Cancel leaves both fields as they were. The dialog's
 * result code is Rejected on every path, so callers read those fields instead of the return value.
 * Help stays hidden until setHelp supplies a function that shows a topic.
 */
#include "PicTimer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

StepOnlySpinBox::StepOnlySpinBox(QWidget* parent) : QSpinBox(parent)
{
    // With the text read-only, nothing can be typed in, so the value changes only through the spin
    // box's own stepping.
    lineEdit()->setReadOnly(true);
}

TfrmPicDelay::TfrmPicDelay(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPicDelay"));
    setWindowTitle(QStringLiteral("Set Photo Timer"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* intro = new QLabel(QStringLiteral("Use the up and down arrows to set the time delay between photos. "
                                            "The setting is in milliseconds. 1000 = 1 second."));
    intro->setWordWrap(true);

    auto* label = new QLabel(QStringLiteral("Timer Setting:"));
    UpDown = new StepOnlySpinBox;
    UpDown->setObjectName(QStringLiteral("UpDown"));
    // Any value set later is held inside kMinDelay..kMaxDelay, and with wrapping off, stepping
    // stops at either end instead of jumping to the other.
    UpDown->setRange(kMinDelay, kMaxDelay);
    UpDown->setSingleStep(kStep);
    UpDown->setWrapping(false);
    UpDown->setGroupSeparatorShown(false);
    UpDown->setValue(ChosenDelay);
    // Wide enough for a six-digit value, plus about 40 pixels for the arrows and frame.
    UpDown->setMinimumWidth(UpDown->fontMetrics().horizontalAdvance(QStringLiteral("100000")) + 40);
    label->setBuddy(UpDown);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(UpDown);
    row->addStretch(1);

    Button1 = new QPushButton(QStringLiteral("OK"));
    Button1->setObjectName(QStringLiteral("Button1"));
    // Enter presses OK; Cancel and Help have auto-default turned off so that focus on them does
    // not take Enter away from OK.
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    Button3 = new QPushButton(QStringLiteral("Help"));
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setAutoDefault(false);
    Button3->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addLayout(buttons);

    resize(337, 144);
    // The size is fixed, but it is never smaller than the layout needs, for example with larger
    // fonts.
    setFixedSize(size().expandedTo(sizeHint()));
    UpDown->setFocus();

    connect(Button1, &QPushButton::clicked, this, &TfrmPicDelay::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmPicDelay::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmPicDelay::Button3Click);
}

void TfrmPicDelay::setDelay(int delay)
{
    // ChosenDelay keeps the value exactly as given, even if the box clamps it, until OK reads the
    // box back.
    ChosenDelay = delay;
    UpDown->setValue(delay); // the spin box keeps it within its range
}

void TfrmPicDelay::setHelp(std::function<void(const QString&, QWidget*)> showTopic)
{
    showTopic_ = std::move(showTopic);
    // An empty function hides the Help button again.
    Button3->setVisible(bool(showTopic_));
}

void TfrmPicDelay::Button1Click()
{
    Cancelled = false;
    ChosenDelay = UpDown->value();
    done(QDialog::Rejected); // callers read the answer fields, not the result
}

void TfrmPicDelay::Button2Click()
{
    // Cancel leaves both ChosenDelay and Cancelled untouched.
    done(QDialog::Rejected);
}

void TfrmPicDelay::Button3Click()
{
    if (showTopic_)
        showTopic_(QStringLiteral("root/timer.html"), this);
}
