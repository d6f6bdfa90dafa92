#pragma once
// What the desktop shell does for the maker: open an address or document,
// show a folder, start a program. Tests replace it.

#include <QString>
#include <QStringList>

class IShell {
public:
    virtual ~IShell() = default;
    // Both answer whether the desktop took the request.
    virtual bool open(const QString& target) = 0;
    virtual bool explore(const QString& folder) = 0;
    virtual bool startDetached(const QString& program, const QStringList& args,
                               const QString& workingDir) = 0;
};

class DesktopShell : public IShell {
public:
    bool open(const QString& target) override;
    bool explore(const QString& folder) override;
    bool startDetached(const QString& program, const QStringList& args,
                       const QString& workingDir) override;
};
