#pragma once
// Disc writing on this system: a CD-R capable drive found through libcdio,
// a per-user staging folder, and the installed disc writing program.

#include <QStringList>

#include "CompileServices.h"

class IShell;

class DiscWriter : public IDiscWriter {
public:
    explicit DiscWriter(IShell& shell) : shell_(shell) {}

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
