#pragma once
// Prompts for a maker run without anyone at the screen (scripts, tests):
// message boxes are printed on stderr and take their default answer; file
// dialogs count as cancelled.

#include "platform/Prompts.h"

class PrintedPrompts : public IPrompts {
public:
    MsgAnswer message(QWidget* owner, const QString& caption, const QString& text, MsgIcon icon,
                      MsgButtons buttons) override;
    QStringList fileDialog(QWidget* owner, FileDialogSetup& setup) override;
};
