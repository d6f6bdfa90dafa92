#include "windows/PhotoIcons.h"

#include <cmath>

namespace {
// A few thousand thumbnails at the large size; every small one of a large
// project.
constexpr int kMemoryKilobytes = 64 * 1024;
// Answers are handed on in bursts: a repaint and one announcement for many
// thumbnails, not one each.
constexpr int kFlushMs = 25;
} // namespace

PhotoIcons::PhotoIcons(const PhotoListModel& photos, const QString& cacheFolder, QObject* parent)
    : QObject(parent), photos_(photos), loader_(cacheFolder, 16)
{
    pixmaps_.setMaxCost(kMemoryKilobytes);
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushMs);
    connect(&flushTimer_, &QTimer::timeout, this, &PhotoIcons::flush);
    connect(&loader_, &ThumbnailLoader::made, this, &PhotoIcons::made);
    connect(&loader_, &ThumbnailLoader::finished, this, &PhotoIcons::flush);

    connect(&photos_, &QAbstractItemModel::modelReset, this, &PhotoIcons::restart);
    connect(&photos_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        loader_.survey(photos_.paths().mid(first, last - first + 1));
    });
    // A photo found again (its drive is back) gets its thumbnail.
    connect(&photos_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                if (!roles.isEmpty() && !roles.contains(PhotoListModel::MissingRole))
                    return;
                for (int row = from.row(); row <= to.row() && row < photos_.count(); ++row)
                    if (!photos_.isMissing(row))
                        failed_.remove(photos_.at(row));
            });
}

void PhotoIcons::setIconSize(int side, qreal devicePixelRatio)
{
    if (side == side_ && qFuzzyCompare(devicePixelRatio, ratio_))
        return;
    side_ = side;
    ratio_ = devicePixelRatio;
    loader_.setBox(int(std::lround(side * devicePixelRatio)));
    restart();
}

void PhotoIcons::restart()
{
    loader_.clear();
    pixmaps_.clear();
    standIns_.clear();
    awaited_.clear();
    failed_.clear();
    wanted_.clear();
    showingStandIns_.clear();
    wantedSet_.clear();
    loader_.survey(photos_.paths());
}

QPixmap PhotoIcons::icon(const QString& path)
{
    const QPixmap* kept = pixmaps_.object(path);
    const bool standIn = kept && standIns_.contains(path);
    if (kept && !standIn)
        return *kept;
    awaited_.insert(path);
    if (!failed_.contains(path) && !wantedSet_.contains(path)) {
        // Without any thumbnail: its quick look; with a stand-in: its decode.
        (standIn ? showingStandIns_ : wanted_) << path;
        wantedSet_.insert(path);
        // Once the paint that asked is over, in the order it asked.
        if (wantedSet_.size() == 1)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    loader_.prefer(wanted_, showingStandIns_);
                    wanted_.clear();
                    showingStandIns_.clear();
                    wantedSet_.clear();
                },
                Qt::QueuedConnection);
    }
    return kept ? *kept : QPixmap();
}

void PhotoIcons::made(const QString& path, const Thumbnail& thumbnail)
{
    if (thumbnail.standIn && pixmaps_.contains(path) && !standIns_.contains(path))
        return; // the real one came first
    // Only what a row on screen waits for is worth a repaint: the pass
    // brings thumbnails of rows far from it all the time.
    const bool awaited = awaited_.remove(path);
    if (thumbnail.image.isNull()) {
        failed_.insert(path);
        // A stand-in shown meanwhile goes too.
        pixmaps_.remove(path);
        standIns_.remove(path);
        arrived_ = arrived_ || awaited;
    } else {
        QPixmap pixmap = QPixmap::fromImage(thumbnail.image);
        pixmap.setDevicePixelRatio(ratio_);
        const int cost = std::max(1, int(qint64(pixmap.width()) * pixmap.height() * 4 / 1024));
        pixmaps_.insert(path, new QPixmap(std::move(pixmap)), cost);
        if (thumbnail.standIn)
            standIns_.insert(path);
        else
            standIns_.remove(path);
        arrived_ = arrived_ || awaited;
    }
    // What a stand-in says is the photo's headers only; the real look
    // follows. A missing file is the project's own mark, found by its own
    // look.
    if (!thumbnail.standIn && !thumbnail.missing)
        looks_.insert(path, PhotoLook{thumbnail.natural, thumbnail.bytes, thumbnail.error});
    if (!flushTimer_.isActive())
        flushTimer_.start();
}

void PhotoIcons::flush()
{
    flushTimer_.stop();
    if (!looks_.isEmpty()) {
        const QHash<QString, PhotoLook> looks = std::move(looks_);
        looks_.clear();
        emit looked(looks);
    }
    if (arrived_) {
        arrived_ = false;
        emit iconsArrived();
    }
}

bool PhotoIcons::surveyed() const
{
    return loader_.idle() && looks_.isEmpty() && !arrived_;
}
