#pragma once
// Disc writing on this system: a CD-R capable drive found through libcdio,
// a per-user staging folder, and the installed disc writing program.

#include <QString>
#include <QStringList>

class IShell;
class QWidget;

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

class SystemDiscWriter : public IDiscWriter {
public:
    explicit SystemDiscWriter(IShell& shell) : shell_(shell) { }

    bool hasRecordableDrive() override;
    QString stagingFolder() override;
    bool burn(const QString& folder, QWidget* owner) override;

    // The first installed disc writing program with its data-disc option,
    // or an empty list.
    static QStringList writerCommand();
    static bool driveCanWriteCd();

private:
    IShell& shell_;
};
