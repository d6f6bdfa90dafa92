#pragma once
// What the desktop shell does for the maker: open an address or document,
// show a folder, start a program. Tests replace it.

#include <QString>
#include <QStringList>

class IShell {
public:
    virtual ~IShell() = default;
    virtual void open(const QString& target) = 0;
    virtual void explore(const QString& folder) = 0;
    virtual bool startDetached(const QString& program, const QStringList& args,
                               const QString& workingDir) = 0;
};

class DesktopShell : public IShell {
public:
    void open(const QString& target) override;
    void explore(const QString& folder) override;
    bool startDetached(const QString& program, const QStringList& args,
                       const QString& workingDir) override;
};
