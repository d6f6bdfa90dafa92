#include "project/PhotoListModel.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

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
    case Qt::DisplayRole: return path;
    case Qt::ToolTipRole:
        if (!missing)
            return path;
        return path + QLatin1Char('\n')
               + tr("This photo is missing: there is no file of this name now. It stays in the project and goes "
                    "into the album once it is back.");
    case Qt::ForegroundRole:
        // Greyed as the platform greys what cannot be used now.
        if (!missing)
            return {};
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return QBrush(Qt::gray);
    case Qt::DecorationRole:
        if (icon_.isNull())
            return {};
        if (!missing)
            return icon_;
        if (missingIcon_.isNull() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            for (const QSize& size : icon_.availableSizes())
                missingIcon_.addPixmap(icon_.pixmap(size, QIcon::Disabled));
            if (missingIcon_.isNull())
                missingIcon_.addPixmap(icon_.pixmap(QSize(16, 16), QIcon::Disabled));
        }
        return missingIcon_;
    case MissingRole: return missing;
    default: return {};
    }
}

int PhotoListModel::missingCount() const
{
    if (missing_.isEmpty())
        return 0;
    return int(std::count_if(paths_.begin(), paths_.end(), [this](const QString& p) { return missing_.contains(p); }));
}

void PhotoListModel::setMissing(const QSet<QString>& paths)
{
    if (paths == missing_)
        return;
    // Only the rows whose mark changes are redrawn.
    QSet<QString> changed = paths;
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
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, 0),
                         {Qt::ToolTipRole, Qt::ForegroundRole, Qt::DecorationRole, MissingRole});
}

Qt::ItemFlags PhotoListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void PhotoListModel::clear()
{
    if (paths_.isEmpty())
        return;
    beginResetModel();
    paths_.clear();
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
