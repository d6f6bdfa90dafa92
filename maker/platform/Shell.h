#pragma once
// What the desktop shell does for the maker: open an address or document,
// show a folder, start a program. Tests replace it.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class IShell {
public:
    // Whether the desktop took a request. It comes once, on the thread
    // that asked, either at once or when the desktop has answered (which
    // may take seconds); never once context is gone.
    using Answer = std::function<void(bool taken)>;

    virtual ~IShell() = default;
    // Both return at once; the answer follows.
    virtual void open(const QString& target, QObject* context, Answer answer) = 0;
    virtual void explore(const QString& folder, QObject* context, Answer answer) = 0;
    virtual bool startDetached(const QString& program, const QStringList& args, const QString& workingDir) = 0;
};

class DesktopShell : public IShell {
public:
    void open(const QString& target, QObject* context, Answer answer) override;
    void explore(const QString& folder, QObject* context, Answer answer) override;
    bool startDetached(const QString& program, const QStringList& args, const QString& workingDir) override;
};
