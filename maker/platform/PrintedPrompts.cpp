/*
 * Answers prompts without a screen: each message is printed to err_ as "[caption] text" with a
 * fixed answer, and file dialogs return no files.
 */
#include "platform/PrintedPrompts.h"

#include <cstdio>

MsgAnswer PrintedPrompts::message(QWidget*, const QString& caption, const QString& text, MsgIcon, MsgButtons buttons)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fprintf(err_, "[%s] %s\n", qPrintable(caption), qPrintable(shown));
    std::fflush(err_);
    // Ok gives Ok, yes/no gives No, and any other button set gives Cancel.
    switch (buttons) {
    case MsgButtons::Ok: return MsgAnswer::Ok;
    case MsgButtons::YesNo: return MsgAnswer::No;
    default: return MsgAnswer::Cancel;
    }
}

QStringList PrintedPrompts::fileDialog(QWidget*, FileDialogSetup&)
{
    return {};
}
