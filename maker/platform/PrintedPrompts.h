#pragma once
// Prompts for a maker run without anyone at the screen (scripts, tests):
// message boxes are printed on the error stream and take their default
// answer; file dialogs count as cancelled.

#include <cstdio>

#include "platform/Prompts.h"

class PrintedPrompts : public IPrompts {
public:
    explicit PrintedPrompts(FILE* err = stderr) : err_(err) { }
    MsgAnswer message(QWidget* owner, const QString& caption, const QString& text, MsgIcon icon,
                      MsgButtons buttons) override;
    QStringList fileDialog(QWidget* owner, FileDialogSetup& setup) override;

private:
    FILE* err_;
};
