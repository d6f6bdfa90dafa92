#include "platform/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray kRaise = "raise\n";
const QByteArray kDone = "raised\n";
// "open " and the project's path, UTF-8 and percent-encoded, so that a
// name with a line break stays one line.
const QByteArray kOpen = "open ";
const QByteArray kOpening = "opening\n";
// Long enough for any path, percent-encoded.
constexpr qint64 kMaxLine = 64 * 1024;
} // namespace

SingleInstance::SingleInstance(const QString& name, const QString& folder, QObject* parent)
    : QObject(parent), name_(name), folder_(folder)
{ }

SingleInstance::~SingleInstance()
{
    release();
}

namespace {

// A folder only this user can write into: owned by the user, and neither
// group nor others may write (or may write only with the sticky bit's
// protection missing, which a private folder never needs).
bool isPrivateFolder(const QString& folder)
{
    struct stat st;
    return !folder.isEmpty() && ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)
           && st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// base/orvbuild, made private to the user; the base itself may be shared.
QString privateFolderBelow(const QString& base)
{
    const QString folder = QDir(base).filePath(QStringLiteral("orvbuild"));
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return isPrivateFolder(folder) ? folder : QString();
}

} // namespace

QString SingleInstance::defaultFolder()
{
    // The runtime folder is private to the user. Without one, a folder of
    // our own in the user's cache (else config) folder, never a shared one
    // where another user could take the name first.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime))
        return runtime;
    const QString home = QDir::homePath();
    for (QString base : {qEnvironmentVariable("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"),
                         qEnvironmentVariable("XDG_CONFIG_HOME"), home + QStringLiteral("/.config")}) {
        if (base.isEmpty() || !QDir::isAbsolutePath(base))
            continue;
        QDir().mkpath(base);
        const QString folder = privateFolderBelow(base);
        if (!folder.isEmpty())
            return folder;
    }
    return QString();
}

QString SingleInstance::userScopedName(const QString& name)
{
    return QStringLiteral("%1-%2").arg(name).arg(::getuid());
}

QString SingleInstance::lockPath() const
{
    return QDir(folder_).filePath(userScopedName(name_) + QStringLiteral(".lock"));
}

QString SingleInstance::socketPath() const
{
    return QDir(folder_).filePath(userScopedName(name_) + QStringLiteral(".sock"));
}

bool SingleInstance::acquire()
{
    if (held_)
        return true;
    lock_ = std::make_unique<QLockFile>(lockPath());
    // Held for the whole run: never stale by age, only when its owner died.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    held_ = true;

    // Whoever holds the lock owns the socket name; one left by a killed
    // maker is in the way and goes.
    QLocalServer::removeServer(socketPath());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    // Without the socket the guard still holds; a second start then only
    // shows its message.
    server_->listen(socketPath());
    return true;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto handle = [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine(kMaxLine);
            if (line == kRaise) {
                emit raiseRequested();
                socket->write(kDone);
                socket->flush();
            } else if (line.startsWith(kOpen) && line.endsWith('\n') && line.size() > kOpen.size() + 1) {
                const QByteArray encoded = line.mid(kOpen.size(), line.size() - kOpen.size() - 1);
                socket->write(kOpening);
                socket->flush();
                emit openRequested(QString::fromUtf8(QByteArray::fromPercentEncoding(encoded)));
            }
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, handle);
        handle();
    }
}

bool SingleInstance::askRunningToRaise(int timeoutMs)
{
    return ask(kRaise, kDone, timeoutMs);
}

bool SingleInstance::askRunningToOpen(const QString& project, int timeoutMs)
{
    return ask(kOpen + project.toUtf8().toPercentEncoding() + '\n', kOpening, timeoutMs);
}

bool SingleInstance::ask(const QByteArray& request, const QByteArray& answer, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(request);
    if (!socket.waitForBytesWritten(int(std::max<qint64>(1, timeoutMs - clock.elapsed()))))
        return false;
    while (!socket.canReadLine()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0 || !socket.waitForReadyRead(int(left)))
            return false;
    }
    return socket.readLine(64) == answer;
}

void SingleInstance::release()
{
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
    held_ = false;
}
