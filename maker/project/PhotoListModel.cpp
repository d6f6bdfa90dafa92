#include "project/PhotoListModel.h"

#include <algorithm>

int PhotoListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : paths_.size();
}

QVariant PhotoListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= paths_.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return paths_.at(index.row());
    case Qt::DecorationRole:
        return icon_.isNull() ? QVariant() : QVariant(icon_);
    default:
        return {};
    }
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
