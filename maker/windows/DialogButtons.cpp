/*
 * Builds the push buttons and the right-aligned button row used at the foot of the maker's
 * dialogs; okCancelHelp combines make and row into the usual OK, Cancel and Help set.
 */
#include "DialogButtons.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace DialogButtons {

QPushButton* make(const QString& caption, const QString& objectName, bool isDefault)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(objectName);
    // Non-default buttons lose auto-default, so Return in a dialog goes to the default button
    // rather than to whichever button has focus.
    if (isDefault)
        b->setDefault(true);
    else
        b->setAutoDefault(false);
    return b;
}

QPushButton* browse(const QString& objectName, const QString& hint)
{
    QPushButton* b = make(QStringLiteral("..."), objectName);
    // Four dots' width plus 16 pixels keeps the button narrow beside a path field.
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    b->setToolTip(hint);
    return b;
}

QHBoxLayout* row(std::initializer_list<QPushButton*> buttons)
{
    auto* r = new QHBoxLayout;
    // The leading stretch pushes every button to the right end.
    r->addStretch(1);
    for (QPushButton* b : buttons) {
        if (b)
            r->addWidget(b);
        else
            r->addSpacing(8);
    }
    return r;
}

OkCancelHelp okCancelHelp()
{
    OkCancelHelp b;
    b.ok = make(QStringLiteral("OK"), QStringLiteral("okButton"), true);
    b.cancel = make(QStringLiteral("Cancel"), QStringLiteral("cancelButton"));
    b.help = make(QStringLiteral("Help"), QStringLiteral("helpButton"));
    b.help->hide();
    b.row = row({b.ok, b.cancel, b.help});
    return b;
}

} // namespace DialogButtons
