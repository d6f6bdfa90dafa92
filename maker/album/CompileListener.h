#pragma once
// What an album build reports to while it runs, and asks whether to stop;
// and what it came to.

#include <QString>
#include <QStringList>

struct CompileResult {
    bool completed = false; // every file is written as the album needs it
    bool cancelled = false;
    QStringList failures; // what could not be written, in words
    QStringList notes;    // what was left out on purpose (skipUnreadable)
    qint64 total = 0;     // bytes the build was to copy
    qint64 done = 0;      // bytes it copied
};

class CompileListener {
public:
    virtual ~CompileListener() = default;
    virtual void compileStarted(const QString& projectFile) = 0;
    virtual void copyStarted(const QString& source, const QString& target) = 0;
    // Bytes written so far of all the build copies; after every chunk.
    virtual void progressed(qint64 total, qint64 done) = 0;
    // Asked between the steps of the build and after every chunk: true
    // stops the build where it is.
    virtual bool stopRequested() = 0;
    // Once, however the build ends.
    virtual void compileEnded() = 0;
};
