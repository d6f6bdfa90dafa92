#pragma once
// Screenshots a test takes for a person to look at, in a folder of its own
// below the system's temporary folder: no fixed name there that another
// run overwrites or that someone else made first. The folder stays only
// when a test function failed (call keepIfFailed() from cleanup()); the
// failure message names the file.

#include <QDir>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class ShotFolder {
public:
    explicit ShotFolder(const QString& test) : test_(test) { }

    // Saves the picture as <name>.png; its path, or why it was not saved.
    QString save(const QImage& shot, QString name)
    {
        if (!dir_)
            dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/" + test_ + "-shots-XXXXXX");
        if (!dir_->isValid())
            return "(no folder for the screenshot: " + dir_->errorString() + ")";
        const QString path = dir_->filePath(name.replace(' ', '_').replace('/', '_') + ".png");
        return shot.save(path) ? path : "(the screenshot could not be saved as " + path + ")";
    }

    void keepIfFailed()
    {
        if (dir_ && QTest::currentTestFailed())
            dir_->setAutoRemove(false);
    }

private:
    QString test_;
    std::unique_ptr<QTemporaryDir> dir_;
};
