#pragma once
// The project's photos in album order: full paths, duplicates allowed.
// The document owns it; the main window's list view shows it.

#include <QAbstractListModel>
#include <QIcon>
#include <QStringList>

class PhotoListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int count() const { return paths_.size(); }
    const QString& at(int row) const { return paths_.at(row); }
    const QStringList& paths() const { return paths_; }

    void setPhotoIcon(const QIcon& icon) { icon_ = icon; }

    void clear();
    void append(const QStringList& paths);
    void insert(int row, const QStringList& paths);
    // Removes the given rows (any order, duplicates ignored).
    void removeRowsAt(QList<int> rows);
    // Swaps the photo at row with its neighbour; false at either end.
    bool moveUp(int row);
    bool moveDown(int row);

private:
    QStringList paths_;
    QIcon icon_;
};
