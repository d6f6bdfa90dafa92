#pragma once
// The buttons along the bottom of the maker's dialogs and wizards.

#include <initializer_list>

class QHBoxLayout;
class QPushButton;
class QString;

namespace DialogButtons {

// A button with its object name; only the default one answers Return.
QPushButton* make(const QString& caption, const QString& objectName, bool isDefault = false);
// The small "..." button beside a path, with its hint.
QPushButton* browse(const QString& objectName, const QString& hint);
// The buttons at the right of a row, in this order; a null entry is a small gap.
QHBoxLayout* row(std::initializer_list<QPushButton*> buttons);

struct OkCancelHelp {
    QPushButton* ok;
    QPushButton* cancel;
    QPushButton* help; // hidden: shown by a dialog that has a help topic
    QHBoxLayout* row;
};
OkCancelHelp okCancelHelp();

} // namespace DialogButtons
