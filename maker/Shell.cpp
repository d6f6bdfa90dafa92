/*
 * Passes the shell service calls on to Qt: documents and addresses go to their default desktop
 * handlers, and programs start detached from the maker.
 */
#include "Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

// An existing path becomes a file URL; anything else is parsed strictly, and a target that does
// not parse opens nothing.
void DesktopShell::open(const QString& target)
{
    // A local file opens as a file, never as an address to interpret.
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target)
                                               : QUrl(target, QUrl::StrictMode);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void DesktopShell::explore(const QString& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool DesktopShell::startDetached(const QString& program, const QStringList& args,
                                 const QString& workingDir)
{
    return QProcess::startDetached(program, args, workingDir);
}
