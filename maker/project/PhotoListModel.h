#pragma once
// The project's photos in album order: full paths, duplicates allowed.
// The document owns it; the main window's list view shows it. A photo
// whose file is not there (a drive unplugged) stays in the list, marked
// missing: greyed, with a tool tip that says so. A photo that nothing can
// show (an empty file, a text file, a broken HEIC) stays too, marked with
// its own icon and a tool tip that says why.

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QSize>
#include <QStringList>

// What a look at a photo's file found (the thumbnail pass reads them all).
struct PhotoLook {
    QSize pixels;       // upright; empty when not known
    qint64 bytes = -1;  // -1 when not known
    QString unreadable; // why nothing can show it; empty when it can be shown
    bool operator==(const PhotoLook& o) const
    {
        return pixels == o.pixels && bytes == o.bytes && unreadable == o.unreadable;
    }
    bool operator!=(const PhotoLook& o) const { return !(*this == o); }
};

class PhotoListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { MissingRole = Qt::UserRole + 1, UnreadableRole };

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
    void setUnreadableIcon(const QIcon& icon) { unreadableIcon_ = icon; }

    // The marks are what was last found: whoever looks at the files says.
    bool isMissing(int row) const { return missing_.contains(paths_.at(row)); }
    // Rows marked missing.
    int missingCount() const;
    // Marks exactly these photos missing (every row of each).
    void setMissing(const QSet<QString>& paths);
    void setMissing(const QString& path, bool missing);

    // What the last look at each of these files found; the rows of those
    // photos are announced once. Looks are kept until the list is cleared.
    void setLooks(const QHash<QString, PhotoLook>& looks);
    PhotoLook look(int row) const { return looks_.value(paths_.at(row)); }
    bool isUnreadable(int row) const { return !looks_.value(paths_.at(row)).unreadable.isEmpty(); }
    // The tool tip's size line: "6000 x 4000 pixels, 7.3 MB (7,654,321 bytes)".
    static QString sizeText(const PhotoLook& look);

    void clear();
    void append(const QStringList& paths);
    void insert(int row, const QStringList& paths);
    // Removes the given rows (any order, duplicates ignored).
    void removeRowsAt(QList<int> rows);
    // Swaps the photo at row with its neighbour; false at either end.
    bool moveUp(int row);
    bool moveDown(int row);
    // Moves the given rows (any order, duplicates ignored), keeping their
    // order, to stand before the photo now at row before (count: the end).
    // The row the first of them lands on, or -1 when nothing moved.
    int move(QList<int> rows, int before);

private:
    void marksChanged(const QSet<QString>& paths);

    QStringList paths_;
    QSet<QString> missing_;
    QHash<QString, PhotoLook> looks_;
    QIcon icon_;
    mutable QIcon missingIcon_;
    QIcon unreadableIcon_;
};
