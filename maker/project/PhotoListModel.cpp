/*
 * Serves paths_, the photos in album order, to views, with two marks kept beside it by path rather
 * than by row: missing_ and looks_. Every row holding a path shares its marks, and moves leave
 * them alone. setMissing and setLooks find the rows of the paths that changed and announce that
 * span once. Row edits go through the begin/end insert, remove, move and layout calls so that
 * views and persistent indexes follow.
 */
#include "project/PhotoListModel.h"

#include "project/NativePath.h"

#include <QBrush>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>

#include <algorithm>
#include <vector>

int PhotoListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : paths_.size();
}

QVariant PhotoListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= paths_.size())
        return {};
    const QString& path = paths_.at(index.row());
    const bool missing = missing_.contains(path);
    switch (role) {
    case Qt::DisplayRole: return NativePath::readable(path);
    case Qt::ToolTipRole: {
        const QString name = NativePath::readable(path);
        // Missing outranks unreadable: a missing photo's look is not read.
        if (missing)
            return name + QLatin1Char('\n')
                   + tr("This photo is missing: there is no file of this name now. It stays in the project and "
                        "goes into the album once it is back.");
        // A path never looked at gets a default PhotoLook with bytes -1, so sizeText gives nothing
        // and the tip is the name alone.
        const PhotoLook look = looks_.value(path);
        if (!look.unreadable.isEmpty())
            return name + QLatin1Char('\n') + tr("This photo cannot be shown: %1").arg(look.unreadable)
                   + QLatin1Char('\n')
                   + tr("It stays in the project, but no album can be made with it until its file can be shown "
                        "or it is removed.");
        const QString size = sizeText(look);
        return size.isEmpty() ? name : name + QLatin1Char('\n') + size;
    }
    case Qt::ForegroundRole:
        // Greyed as the platform greys what cannot be used now.
        if (!missing)
            return {};
        // Without a QGuiApplication there is no palette to ask, so plain grey is used.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return QBrush(Qt::gray);
    case Qt::DecorationRole:
        if (icon_.isNull())
            return {};
        // A present, unreadable photo gets unreadableIcon_ when one is set, else icon_ like any
        // other.
        if (!missing && !unreadableIcon_.isNull() && isUnreadable(index.row()))
            return unreadableIcon_;
        if (!missing)
            return icon_;
        // missingIcon_ is built on first request from icon_'s disabled pixmaps at each size icon_
        // lists, or as one 16×16 pixmap when it lists none. setPhotoIcon empties it so it is built
        // again. Without a QGuiApplication it stays null.
        if (missingIcon_.isNull() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            for (const QSize& size : icon_.availableSizes())
                missingIcon_.addPixmap(icon_.pixmap(size, QIcon::Disabled));
            if (missingIcon_.isNull())
                missingIcon_.addPixmap(icon_.pixmap(QSize(16, 16), QIcon::Disabled));
        }
        return missingIcon_;
    case MissingRole: return missing;
    case UnreadableRole: return !missing && isUnreadable(index.row());
    default: return {};
    }
}

int PhotoListModel::missingCount() const
{
    if (missing_.isEmpty())
        return 0;
    // Counted per row: a missing path listed three times counts three, and a marked path that no
    // row holds counts nothing.
    return int(std::count_if(paths_.begin(), paths_.end(), [this](const QString& p) { return missing_.contains(p); }));
}

void PhotoListModel::setMissing(const QSet<QString>& paths)
{
    if (paths == missing_)
        return;
    // Only the rows whose mark changes are redrawn.
    QSet<QString> changed = paths;
    // changed is the symmetric difference: old {a, b} and new {b, c} give {a, c}, the only paths
    // whose mark flips.
    changed.unite(missing_).subtract(QSet<QString>(paths).intersect(missing_));
    missing_ = paths;
    marksChanged(changed);
}

void PhotoListModel::setMissing(const QString& path, bool missing)
{
    if (missing_.contains(path) == missing)
        return;
    if (missing)
        missing_.insert(path);
    else
        missing_.remove(path);
    marksChanged({path});
}

void PhotoListModel::setLooks(const QHash<QString, PhotoLook>& looks)
{
    QSet<QString> changed;
    // Only looks that differ from the kept one are stored and counted, so an equal look announces
    // nothing.
    for (auto it = looks.begin(); it != looks.end(); ++it) {
        auto kept = looks_.find(it.key());
        if (kept != looks_.end() && *kept == it.value())
            continue;
        looks_.insert(it.key(), it.value());
        changed.insert(it.key());
    }
    if (changed.isEmpty())
        return;
    // One dataChanged runs from the first changed row to the last, with unchanged rows between
    // included. Looks of paths that no row holds are kept but not announced.
    int first = -1, last = -1;
    for (int row = 0; row < paths_.size(); ++row)
        if (changed.contains(paths_.at(row))) {
            if (first < 0)
                first = row;
            last = row;
        }
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, 0), {Qt::ToolTipRole, Qt::DecorationRole, UnreadableRole});
}

QString PhotoListModel::sizeText(const PhotoLook& look)
{
    // bytes -1 means the size is unknown; then no line is given, even when pixels are known.
    if (look.bytes < 0)
        return {};
    const QLocale locale;
    const QString bytes = tr("%1 (%2 bytes)")
                              .arg(locale.formattedDataSize(look.bytes, 1, QLocale::DataSizeTraditionalFormat),
                                   locale.toString(look.bytes));
    if (look.pixels.isEmpty())
        return bytes;
    return tr("%1 \u00d7 %2 pixels, %3")
        .arg(locale.toString(look.pixels.width()), locale.toString(look.pixels.height()), bytes);
}

void PhotoListModel::marksChanged(const QSet<QString>& paths)
{
    // One announcement over the rows from the first changed to the last.
    int first = -1, last = -1;
    for (int row = 0; row < paths_.size(); ++row)
        if (paths.contains(paths_.at(row))) {
            if (first < 0)
                first = row;
            last = row;
        }
    // These are the roles that depend on the missing mark. A path that no row holds leaves first
    // at -1, and nothing is emitted.
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, 0),
                         {Qt::ToolTipRole, Qt::ForegroundRole, Qt::DecorationRole, MissingRole});
}

Qt::ItemFlags PhotoListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

void PhotoListModel::clear()
{
    if (paths_.isEmpty())
        return;
    // missing_ survives a clear, so a path appended again comes back with its mark. looks_ goes
    // with the rows, but only when there were rows.
    beginResetModel();
    paths_.clear();
    looks_.clear();
    endResetModel();
}

void PhotoListModel::append(const QStringList& paths)
{
    insert(paths_.size(), paths);
}

void PhotoListModel::insert(int row, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    row = std::clamp(row, 0, int(paths_.size()));
    beginInsertRows(QModelIndex(), row, row + paths.size() - 1);
    if (row == paths_.size())
        paths_.append(paths);
    else
        for (int i = 0; i < paths.size(); ++i)
            paths_.insert(row + i, paths.at(i));
    endInsertRows();
}

void PhotoListModel::removeRowsAt(QList<int> rows)
{
    // Removing the highest row first keeps the lower rows' numbers valid as rows go. Sorting also
    // puts duplicates together for unique, so [1, 3, 1] becomes [3, 1].
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        if (row < 0 || row >= paths_.size())
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        paths_.removeAt(row);
        endRemoveRows();
    }
}

bool PhotoListModel::moveUp(int row)
{
    if (row <= 0 || row >= paths_.size())
        return false;
    beginMoveRows(QModelIndex(), row, row, QModelIndex(), row - 1);
    paths_.move(row, row - 1);
    endMoveRows();
    return true;
}

bool PhotoListModel::moveDown(int row)
{
    if (row < 0 || row + 1 >= paths_.size())
        return false;
    // Moving row below its neighbour means inserting before row + 2.
    beginMoveRows(QModelIndex(), row, row, QModelIndex(), row + 2);
    paths_.move(row, row + 1);
    endMoveRows();
    return true;
}

int PhotoListModel::move(QList<int> rows, int before)
{
    const int n = int(paths_.size());
    // Rows are sorted, deduplicated and limited to real rows; the moved photos keep this ascending
    // order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [n](int r) { return r < 0 || r >= n; }), rows.end());
    if (rows.isEmpty())
        return -1;
    before = std::clamp(before, 0, n);

    // order[new row] = old row
    std::vector<bool> moving(static_cast<size_t>(n), false);
    for (int r : std::as_const(rows))
        moving[size_t(r)] = true;
    std::vector<int> order;
    order.reserve(size_t(n));
    // order lists the staying rows before 'before', then the moved rows, then the staying rows
    // after. With 5 rows, rows {1, 3} and before 1, order is 0, 1, 3, 2, 4 and landing is 1.
    for (int r = 0; r < before; ++r)
        if (!moving[size_t(r)])
            order.push_back(r);
    const int landing = int(order.size());
    order.insert(order.end(), rows.begin(), rows.end());
    for (int r = before; r < n; ++r)
        if (!moving[size_t(r)])
            order.push_back(r);
    // Moving rows onto where they stand, such as rows {1, 2} before 1, leaves order as the
    // identity: no signal, and -1.
    bool same = true;
    for (int i = 0; i < n && same; ++i)
        same = order[size_t(i)] == i;
    if (same)
        return -1;

    // One announcement however many rows move, and every view keeps its
    // selection on the photos it was on.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // newRowOf inverts order, so each persistent index is carried from its old row to the row its
    // photo now has.
    std::vector<int> newRowOf(static_cast<size_t>(n));
    QStringList moved;
    moved.reserve(n);
    for (int i = 0; i < n; ++i) {
        newRowOf[size_t(order[size_t(i)])] = i;
        moved << paths_.at(order[size_t(i)]);
    }
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
        to << (i.row() < n ? index(newRowOf[size_t(i.row())], 0) : QModelIndex());
    // The list and the persistent indexes change between the two layout signals, so a view reads
    // again only once both are in place.
    paths_ = std::move(moved);
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return landing;
}
