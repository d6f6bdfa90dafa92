#pragma once
// The maker's one open project: its photos in album order, the background
// and whether it is tiled, the music, the delay, its file and whether it
// is saved. Every edit marks it unsaved and is announced once, with what
// changed. It never asks the user anything: commands do that.

#include <QObject>
#include <QString>
#include <QStringList>

#include "project/PhotoListModel.h"
#include "project/ProjectFile.h"
#include "project/ProjectSnapshot.h"

class Project : public QObject {
    Q_OBJECT
public:
    enum Change {
        Photos = 0x01,
        Background = 0x02,
        Music = 0x04,
        Delay = 0x08,
        File = 0x10,
        Saved = 0x20,
    };
    Q_DECLARE_FLAGS(Changes, Change)
    Q_FLAG(Changes)

    explicit Project(QObject* parent = nullptr);

    PhotoListModel* photos() { return &photos_; }
    const PhotoListModel* photos() const { return &photos_; }
    // Empty until the project is saved or opened.
    const QString& file() const { return file_; }
    // The project file's folder, ending in "/".
    QString folder() const;
    const QString& albumFolder() const { return content_.albumFolder; }
    const QString& photoFolder() const { return content_.photoFolder; }
    const QString& musicFolder() const { return content_.musicFolder; }
    const QString& background() const { return content_.background; }
    bool backgroundTiled() const { return content_.backgroundTiled; }
    const QString& music() const { return content_.music; }
    int delay() const { return content_.delay; }
    bool isSaved() const { return saved_; }
    ProjectSnapshot snapshot() const;

    void appendPhotos(const QStringList& paths);
    void insertPhotos(int row, const QStringList& paths);
    void removePhotos(const QList<int>& rows);
    bool movePhotoUp(int row);
    bool movePhotoDown(int row);
    // See PhotoListModel::move: the row the first moved photo lands on, or -1.
    int movePhotos(const QList<int>& rows, int before);
    void setBackground(const QString& path, bool tiled);
    void setMusic(const QString& path);
    void setDelay(int delay);
    void setSaved(bool saved);

    // Becomes what a project file holds, with these photos, saved.
    void adopt(const QString& file, ProjectFile::Content content, const QStringList& photos);
    // Writes the project to path and becomes that file; on failure it stays
    // as it was and error says why.
    bool saveAs(const QString& path, QString* error);

signals:
    void changed(Project::Changes what);

private:
    // Marks the project changed and announces it.
    void edited(Changes what);

    PhotoListModel photos_;
    QString file_;
    ProjectFile::Content content_;
    bool saved_ = true;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Project::Changes)
