#include "platform/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Hands the answer over from the event loop, as if the desktop had given
// it, so that it never arrives inside the call that asked.
void answerLater(QObject* context, IShell::Answer answer, bool taken)
{
    QMetaObject::invokeMethod(
        context, [answer = std::move(answer), taken] { answer(taken); }, Qt::QueuedConnection);
}

// xdg-open says with its exit status whether a program took the address
// (no browser or file manager: 3 or 4). It can take seconds to answer, so
// it runs on its own and the answer comes when it ends. Without xdg-open,
// Qt's own way.
void openUrl(const QUrl& url, QObject* context, IShell::Answer answer)
{
    if (!url.isValid()) {
        answerLater(context, std::move(answer), false);
        return;
    }
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        answerLater(context, std::move(answer), QDesktopServices::openUrl(url));
        return;
    }
    // Not a child of context: the request goes on when the asker is gone.
    auto* process = new QProcess;
    process->setProgram(xdgOpen);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, context, [answer](int code, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && code == 0);
    });
    // Queued: a start that fails is told from within start().
    QObject::connect(
        process, &QProcess::errorOccurred, context,
        [answer](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                answer(false);
        },
        Qt::QueuedConnection);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->start();
}

} // namespace

void DesktopShell::open(const QString& target, QObject* context, Answer answer)
{
    // A local file opens as a file, never as an address to interpret.
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl(target, QUrl::StrictMode);
    openUrl(url, context, std::move(answer));
}

void DesktopShell::explore(const QString& folder, QObject* context, Answer answer)
{
    openUrl(QUrl::fromLocalFile(folder), context, std::move(answer));
}

bool DesktopShell::startDetached(const QString& program, const QStringList& args, const QString& workingDir)
{
    return QProcess::startDetached(program, args, workingDir);
}
