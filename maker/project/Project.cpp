/*
 * Keeps the open project: the photo list model as a member, the rest of the file's content, its
 * path and a saved flag. Each edit changes its part and calls edited, which clears saved_ and
 * emits changed once, adding Saved only when the flag flips. adopt and saveAs are the two ways to
 * become a file. Both leave content_.photos empty, because photos_ alone holds the photos.
 */
#include "project/Project.h"

Project::Project(QObject* parent) : QObject(parent), photos_(this)
{ }

QString Project::folder() const
{
    // With no '/' in file_, as before any save, lastIndexOf gives -1 and the folder is empty.
    return file_.left(file_.lastIndexOf(QLatin1Char('/')) + 1);
}

ProjectSnapshot Project::snapshot() const
{
    ProjectSnapshot s;
    s.projectFile = file_;
    s.photos = photos_.paths();
    s.background = content_.background;
    s.backgroundTiled = content_.backgroundTiled;
    s.music = content_.music;
    s.delay = content_.delay;
    s.albumFolder = content_.albumFolder;
    s.photoFolder = content_.photoFolder;
    s.musicFolder = content_.musicFolder;
    return s;
}

void Project::edited(Changes what)
{
    // Saved joins the flags only when the project goes from saved to unsaved, so the flip is heard
    // once.
    if (saved_) {
        saved_ = false;
        what |= Saved;
    }
    emit changed(what);
}

void Project::setSaved(bool saved)
{
    if (saved_ == saved)
        return;
    saved_ = saved;
    emit changed(Saved);
}

void Project::appendPhotos(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    photos_.append(paths);
    edited(Photos);
}

void Project::insertPhotos(int row, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    photos_.insert(row, paths);
    edited(Photos);
}

void Project::removePhotos(const QList<int>& rows)
{
    if (rows.isEmpty())
        return;
    photos_.removeRowsAt(rows);
    edited(Photos);
}

bool Project::movePhotoUp(int row)
{
    if (!photos_.moveUp(row))
        return false;
    edited(Photos);
    return true;
}

bool Project::movePhotoDown(int row)
{
    if (!photos_.moveDown(row))
        return false;
    edited(Photos);
    return true;
}

int Project::movePhotos(const QList<int>& rows, int before)
{
    const int landing = photos_.move(rows, before);
    if (landing >= 0)
        edited(Photos);
    return landing;
}

void Project::setBackground(const QString& path, bool tiled)
{
    // Nothing is compared with the old value: setting the same background still marks the project
    // unsaved.
    content_.background = path;
    content_.backgroundTiled = tiled;
    edited(Background);
}

void Project::setMusic(const QString& path)
{
    content_.music = path;
    edited(Music);
}

void Project::setDelay(int delay)
{
    content_.delay = delay;
    edited(Delay);
}

void Project::adopt(const QString& file, ProjectFile::Content content, const QStringList& photos)
{
    file_ = file;
    content_ = std::move(content);
    content_.photos.clear(); // the list model holds them
    photos_.clear();
    photos_.append(photos);
    saved_ = true;
    emit changed(Photos | Background | Music | Delay | File | Saved);
}

bool Project::saveAs(const QString& path, QString* error)
{
    // A copy is written, so a failed save leaves content_ and file_ as they were.
    // ProjectFile::save sets the copy's folders and document, which content_ takes on success.
    ProjectFile::Content written = content_;
    written.photos = photos_.paths();
    if (!ProjectFile::save(path, written, error))
        return false;
    written.photos.clear();
    content_ = std::move(written);
    file_ = path;
    // Every save names the file again, so whoever shows it stays true.
    Changes what = File;
    if (!saved_) {
        saved_ = true;
        what |= Saved;
    }
    emit changed(what);
    return true;
}
