#pragma once
// The album's size as the project stands, for the gauge and the status
// bar: counted after each change from what is known (the window never
// waits for a decode), made exact once the photos not looked at yet have
// been looked at in the background, and the user told when it is more
// than a CD holds.

#include <QObject>
#include <QString>

#include "project/ProjectSnapshot.h"

class ConvertedPhotos;
class IPrompts;

class ProjectSizeCount : public QObject {
    Q_OBJECT
public:
    // programFolder ends in "/"; the JPEGs the album gets for photos its
    // players cannot show come from converted, which looks at new photos in
    // the background.
    ProjectSizeCount(const QString& programFolder, ConvertedPhotos& converted, IPrompts& prompts,
                     QObject* parent = nullptr);

    // Counts the project now and tells it (counted); photos not looked at
    // yet count their file's bytes, or a guess for a JPEG still to be made,
    // until the look in the background refines the count.
    void count(const ProjectSnapshot& project);
    qint64 bytes() const { return bytes_; }
    // Whether photos are still being looked at for the count.
    bool refining() const;

    enum class Kind {
        Count,     // after an edit: over the capacity warns every time
        Refinement // the same project, counted exactly: warns only on going over
    };
    // What a count found: kept, told, and over the capacity said in a message.
    void report(qint64 bytes, Kind kind);

    static bool overCapacity(qint64 bytes);

signals:
    void counted(qint64 bytes, bool overCapacity);
    // The same count made exact by what the background look found (no
    // edit happened).
    void refined(qint64 bytes, bool overCapacity);

private:
    void refine();

    QString programFolder_;
    ConvertedPhotos& converted_;
    IPrompts& prompts_;
    ProjectSnapshot counted_; // the project as last counted
    qint64 bytes_ = 0;
    bool over_ = false; // the size last told is over the capacity
};
