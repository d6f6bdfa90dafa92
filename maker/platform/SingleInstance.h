#pragma once
// One running maker per user. The first start holds a lock file and
// listens on a local socket; a later start finds the lock and asks the
// running one, through the socket, to bring its window to the front, or
// to open the project the later start was given (a double click).
// A lock left by a killed maker is stale (its process is gone) and is
// taken over; so is the socket it left behind.

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // folder: a private per-user folder for the lock and the socket.
    SingleInstance(const QString& name, const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // A folder only this user can write: $XDG_RUNTIME_DIR when it is
    // private, else "orvbuild" made private in the user's cache (or config)
    // folder; empty when there is none. The names also carry the user id.
    static QString defaultFolder();
    static QString userScopedName(const QString& name);

    // True when this process now holds the guard and listens for others.
    bool acquire();
    // Asks the running instance to raise its window; true when it answered
    // within timeoutMs.
    bool askRunningToRaise(int timeoutMs = 3000);
    // Hands a project file to the running instance; true when it took it
    // within timeoutMs.
    bool askRunningToOpen(const QString& project, int timeoutMs = 10000);
    void release();

    QString lockPath() const;
    QString socketPath() const;

signals:
    void raiseRequested();
    void openRequested(const QString& project);

private:
    void onConnection();
    bool ask(const QByteArray& request, const QByteArray& answer, int timeoutMs);

    QString name_, folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    bool held_ = false;
};
