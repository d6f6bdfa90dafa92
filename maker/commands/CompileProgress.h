#pragma once
// The compile progress window as the album commands see it. Each call may
// let the program handle pending events, which is how a press of Cancel
// is heard during a build.

#include <QString>

class ICompileProgress {
public:
    virtual ~ICompileProgress() = default;
    virtual void beginCompile() = 0;
    virtual void showProject(const QString& projectFile) = 0;
    virtual void showCopy(const QString& source, const QString& target) = 0;
    virtual void showProgress(qint64 total, qint64 done) = 0;
    virtual void endCompile() = 0;
    // Cancel was pressed since beginCompile.
    virtual bool cancelRequested() const = 0;
};
