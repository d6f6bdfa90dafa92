/*
 * Turns the program's prompt requests into Qt dialogs. message maps the icon and button enums onto
 * a QMessageBox and maps the result back to a MsgAnswer. fileDialog builds a QFileDialog from a
 * FileDialogSetup, using qtNameFilters to turn the setup's filter into Qt's form. Both dialogs are
 * parented on the given owner or, when it is null, on the active window. fileDialog writes the
 * chosen file's folder back into the setup, so the next use of that setup opens there.
 */
#include "platform/Prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

QString qtNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are read in description/patterns pairs, and an odd last part is dropped. For example,
    // "Pictures (*.jpg)|*.jpg;*.png" becomes "Pictures (*.jpg *.png)". An empty filter splits into
    // one part, so it yields an empty string.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the last parenthesised group, so a
        // description that already shows them keeps its own words.
        const int open = description.lastIndexOf(QLatin1Char('('));
        // For "Pictures (*.jpg)", open is 9, so the description is cut to "Pictures" before the
        // full pattern list is appended.
        if (description.endsWith(QLatin1Char(')')) && open >= 0)
            description = description.left(open).trimmed();
        out << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return out.join(QStringLiteral(";;"));
}

static QWidget* ownerOrMain(QWidget* owner)
{
    return owner ? owner : QApplication::activeWindow();
}

MsgAnswer QtPrompts::message(QWidget* owner, const QString& caption, const QString& text, MsgIcon icon,
                             MsgButtons buttons)
{
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
    case MsgIcon::None: break;
    case MsgIcon::Information: qicon = QMessageBox::Information; break;
    case MsgIcon::Question: qicon = QMessageBox::Question; break;
    case MsgIcon::Warning: qicon = QMessageBox::Warning; break;
    case MsgIcon::Error: qicon = QMessageBox::Critical; break;
    }
    QMessageBox::StandardButtons qb = QMessageBox::Ok;
    switch (buttons) {
    case MsgButtons::Ok: qb = QMessageBox::Ok; break;
    case MsgButtons::OkCancel: qb = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::YesNo: qb = QMessageBox::Yes | QMessageBox::No; break;
    case MsgButtons::YesNoCancel: qb = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    QString shown = text;
    // Windows-style line ends become plain line breaks before the text is shown.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(qicon, caption, shown, qb, ownerOrMain(owner));
    // Only boxes that have a Cancel button map Escape to it.
    if (buttons == MsgButtons::YesNoCancel || buttons == MsgButtons::OkCancel)
        box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Ok: return MsgAnswer::Ok;
    // Any other result, such as a closed box, counts as No for Yes/No boxes and as Cancel for all
    // the others.
    default: return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
    }
}

QStringList QtPrompts::fileDialog(QWidget* owner, FileDialogSetup& setup)
{
    QFileDialog dlg(ownerOrMain(owner), setup.title, setup.initialDir, qtNameFilters(setup.filter));
    dlg.setDefaultSuffix(setup.defaultSuffix);
    switch (setup.kind) {
    case FileDialogSetup::OpenOne:
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogSetup::OpenMany:
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileDialogSetup::Save:
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // Qt's option is the inverse of confirmOverwrite.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !setup.confirmOverwrite);
        if (!setup.fileName.isEmpty())
            dlg.selectFile(setup.fileName);
        break;
    }
    // On cancel the setup is left untouched, initialDir included.
    if (dlg.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dlg.selectedFiles();
    if (!files.isEmpty())
        setup.initialDir = QFileInfo(files.first()).absolutePath();
    return files;
}
