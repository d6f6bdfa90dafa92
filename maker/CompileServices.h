#pragma once
// What a package build reports to, and what a burn hands over to.

#include <QString>

class QWidget;

// The compile progress window as the build sees it. Each call lets the
// program handle pending events, which is how Cancel is heard.
class ICompileProgress {
public:
    virtual ~ICompileProgress() = default;
    virtual void BeginCompile() = 0;
    virtual void ShowProject(const QString& projectFile) = 0;
    virtual void ShowCopy(const QString& source, const QString& target) = 0;
    virtual void ShowProgress(qint64 total, qint64 done) = 0;
    virtual void EndCompile() = 0;
};

// The system's disc writing: is there a recordable drive and a program to
// write with, where files wait for the disc, and starting the writer.
class IDiscWriter {
public:
    virtual ~IDiscWriter() = default;
    virtual bool hasRecordableDrive() = 0;
    // Without a trailing "/"; empty when it cannot be named.
    virtual QString stagingFolder() = 0;
    virtual bool burn(const QString& folder, QWidget* owner) = 0;
};
