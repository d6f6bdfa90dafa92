#pragma once
// The project's photos in album order: full paths, duplicates allowed.
// The document owns it; the main window's list view shows it. A photo
// whose file is not there (a drive unplugged) stays in the list, marked
// missing: greyed, with a tool tip that says so.

#include <QAbstractListModel>
#include <QIcon>
#include <QSet>
#include <QStringList>

class PhotoListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { MissingRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int count() const { return paths_.size(); }
    const QString& at(int row) const { return paths_.at(row); }
    const QStringList& paths() const { return paths_; }

    void setPhotoIcon(const QIcon& icon)
    {
        icon_ = icon;
        missingIcon_ = QIcon();
    }

    // The marks are what was last found: whoever looks at the files says.
    bool isMissing(int row) const { return missing_.contains(paths_.at(row)); }
    // Rows marked missing.
    int missingCount() const;
    // Marks exactly these photos missing (every row of each).
    void setMissing(const QSet<QString>& paths);
    void setMissing(const QString& path, bool missing);

    void clear();
    void append(const QStringList& paths);
    void insert(int row, const QStringList& paths);
    // Removes the given rows (any order, duplicates ignored).
    void removeRowsAt(QList<int> rows);
    // Swaps the photo at row with its neighbour; false at either end.
    bool moveUp(int row);
    bool moveDown(int row);

private:
    void marksChanged(const QSet<QString>& paths);

    QStringList paths_;
    QSet<QString> missing_;
    QIcon icon_;
    mutable QIcon missingIcon_;
};
