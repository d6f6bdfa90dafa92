#pragma once
// The photo list's thumbnails as the window shows them. Rows on screen ask
// for theirs and are made first; the whole list is surveyed behind them,
// when photos are added or a project opens, so what each look finds (size,
// or why nothing can show the photo) reaches the project. The thumbnails of
// the rows seen lately are kept in memory; the rest wait in the disk cache.

#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "album/ThumbnailLoader.h"
#include "project/PhotoListModel.h"

class PhotoIcons : public QObject {
    Q_OBJECT
public:
    PhotoIcons(const PhotoListModel& photos, const QString& cacheFolder, QObject* parent = nullptr);

    // The side of the square an icon fits into, in the window's pixels, and
    // the screen's device pixels per pixel. A new size starts over.
    void setIconSize(int side, qreal devicePixelRatio);

    // The thumbnail of a photo on screen, or null while it is made (it is
    // asked for, before everything else) or when none can be made. A
    // stand-in shown meanwhile has its decode asked for before all others.
    QPixmap icon(const QString& path);
    // Whether the thumbnail is at hand, without asking for it.
    bool hasIcon(const QString& path) const { return pixmaps_.contains(path); }
    // The icon shown is a stand-in (a camera's EXIF thumbnail) until the
    // real thumbnail comes.
    bool isStandIn(const QString& path) const { return standIns_.contains(path) && pixmaps_.contains(path); }

    // Every photo of the list has been looked at and every answer is in.
    bool surveyed() const;
    ThumbnailLoader& loader() { return loader_; }

signals:
    // Thumbnails that rows on screen waited for arrived: paint them again.
    void iconsArrived();
    // What the last looks found, photo by photo, for the project.
    void looked(const QHash<QString, PhotoLook>& looks);

private:
    void made(const QString& path, const Thumbnail& thumbnail);
    void flush();
    void restart();

    const PhotoListModel& photos_;
    ThumbnailLoader loader_;
    int side_ = 0;
    qreal ratio_ = 1.0;
    QCache<QString, QPixmap> pixmaps_; // cost: kilobytes
    QSet<QString> failed_;             // nothing to show; not asked again
    QSet<QString> standIns_;           // kept pixmaps that are stand-ins
    QSet<QString> awaited_;            // painted without their real thumbnail
    QStringList wanted_;               // asked for while painting
    QStringList showingStandIns_;      // painted with a stand-in: their decodes first
    QSet<QString> wantedSet_;
    QHash<QString, PhotoLook> looks_; // not yet handed on
    bool arrived_ = false;
    QTimer flushTimer_;
};
