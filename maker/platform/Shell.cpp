#include "platform/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// xdg-open answers with its exit status whether a program took the
// address (no browser or file manager: 3 or 4); one that is still busy
// after a moment has handed it over. Without xdg-open, Qt's own way.
bool openUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty())
        return QDesktopServices::openUrl(url);
    auto* process = new QProcess;
    process->setProgram(xdgOpen);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->start();
    if (!process->waitForStarted(3000))
        return false;
    if (!process->waitForFinished(1500))
        return true; // still handing over; it finishes on its own
    return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

} // namespace

bool DesktopShell::open(const QString& target)
{
    // A local file opens as a file, never as an address to interpret.
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target)
                                               : QUrl(target, QUrl::StrictMode);
    return openUrl(url);
}

bool DesktopShell::explore(const QString& folder)
{
    return openUrl(QUrl::fromLocalFile(folder));
}

bool DesktopShell::startDetached(const QString& program, const QStringList& args,
                                 const QString& workingDir)
{
    return QProcess::startDetached(program, args, workingDir);
}
