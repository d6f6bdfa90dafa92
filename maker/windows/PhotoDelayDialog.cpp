/*
 * Lets the user pick how long each photo stays on screen by stepping a spin box that cannot be
 * typed into, within kMinDelay to kMaxDelay. OK goes through confirm, which copies the spin box's
 * value into answer_ and accepts; Cancel rejects and leaves answer_ empty. The Help button calls
 * whatever function setHelp stored.
 */
#include "windows/PhotoDelayDialog.h"

#include "windows/DialogButtons.h"

#include "common/AlbumFileNames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

StepOnlySpinBox::StepOnlySpinBox(QWidget* parent) : QSpinBox(parent)
{
    // Only the text is made read-only, so typing is refused while the arrows and arrow keys still
    // step the value.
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
    delaySpin_ = new StepOnlySpinBox;
    delaySpin_->setObjectName(QStringLiteral("delaySpin"));
    delaySpin_->setRange(kMinDelay, kMaxDelay);
    delaySpin_->setSingleStep(kStep);
    // Without wrapping, stepping up at 10000 stays at 10000 instead of jumping to 2000.
    delaySpin_->setWrapping(false);
    // The value shows as 10000, not with a thousands separator, in any locale.
    delaySpin_->setGroupSeparatorShown(false);
    delaySpin_->setValue(orv::kDefaultDelay);
    // Room for a six-digit number plus the arrow buttons, so 10000 is never cut off.
    delaySpin_->setMinimumWidth(delaySpin_->fontMetrics().horizontalAdvance(QStringLiteral("100000")) + 40);
    label->setBuddy(delaySpin_);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(delaySpin_);
    row->addStretch(1);

    const DialogButtons::OkCancelHelp bottom = DialogButtons::okCancelHelp();
    helpButton_ = bottom.help;
    QHBoxLayout* buttons = bottom.row;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addLayout(buttons);

    resize(337, 144);
    // At least 337 by 144, grown to the size hint when the contents need more; fixed from then on.
    setFixedSize(size().expandedTo(sizeHint()));
    delaySpin_->setFocus();

    // OK goes through confirm so answer_ is set before the dialog closes.
    connect(bottom.ok, &QPushButton::clicked, this, &PhotoDelayDialog::confirm);
    connect(bottom.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton_, &QPushButton::clicked, this, &PhotoDelayDialog::showHelp);
}

void PhotoDelayDialog::setDelay(int delay)
{
    delaySpin_->setValue(delay); // the spin box keeps it within its range
}

void PhotoDelayDialog::setHelp(std::function<void(const QString&, QWidget*)> showTopic)
{
    showTopic_ = std::move(showTopic);
    // An empty function hides the button; showHelp checks the function again as well.
    helpButton_->setVisible(bool(showTopic_));
}

void PhotoDelayDialog::confirm()
{
    // The spin box already holds the value within its range, so no check is needed here.
    answer_ = delaySpin_->value();
    accept();
}

void PhotoDelayDialog::showHelp()
{
    if (showTopic_)
        showTopic_(QStringLiteral("root/timer.html"), this);
}
