#include "windows/PhotoDelayDialog.h"

#include "windows/DialogButtons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

StepOnlySpinBox::StepOnlySpinBox(QWidget* parent) : QSpinBox(parent)
{
    lineEdit()->setReadOnly(true);
}

PhotoDelayDialog::PhotoDelayDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("photoDelayDialog"));
    setWindowTitle(QStringLiteral("Set Photo Timer"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* intro = new QLabel(QStringLiteral("Use the up and down arrows to set the time delay between photos. "
                                            "The setting is in milliseconds. 1000 = 1 second."));
    intro->setWordWrap(true);

    auto* label = new QLabel(QStringLiteral("Timer Setting:"));
    delaySpin = new StepOnlySpinBox;
    delaySpin->setObjectName(QStringLiteral("delaySpin"));
    delaySpin->setRange(kMinDelay, kMaxDelay);
    delaySpin->setSingleStep(kStep);
    delaySpin->setWrapping(false);
    delaySpin->setGroupSeparatorShown(false);
    delaySpin->setValue(chosenDelay);
    delaySpin->setMinimumWidth(delaySpin->fontMetrics().horizontalAdvance(QStringLiteral("100000")) + 40);
    label->setBuddy(delaySpin);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(delaySpin);
    row->addStretch(1);

    const DialogButtons::OkCancelHelp bottom = DialogButtons::okCancelHelp();
    okButton = bottom.ok;
    cancelButton = bottom.cancel;
    helpButton = bottom.help;
    QHBoxLayout* buttons = bottom.row;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addLayout(buttons);

    resize(337, 144);
    setFixedSize(size().expandedTo(sizeHint()));
    delaySpin->setFocus();

    connect(okButton, &QPushButton::clicked, this, &PhotoDelayDialog::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &PhotoDelayDialog::cancel);
    connect(helpButton, &QPushButton::clicked, this, &PhotoDelayDialog::showHelp);
}

void PhotoDelayDialog::setDelay(int delay)
{
    chosenDelay = delay;
    delaySpin->setValue(delay); // the spin box keeps it within its range
}

void PhotoDelayDialog::setHelp(std::function<void(const QString&, QWidget*)> showTopic)
{
    showTopic_ = std::move(showTopic);
    helpButton->setVisible(bool(showTopic_));
}

void PhotoDelayDialog::confirm()
{
    cancelled = false;
    chosenDelay = delaySpin->value();
    done(QDialog::Rejected); // callers read the answer fields, not the result
}

void PhotoDelayDialog::cancel()
{
    done(QDialog::Rejected);
}

void PhotoDelayDialog::showHelp()
{
    if (showTopic_)
        showTopic_(QStringLiteral("root/timer.html"), this);
}
