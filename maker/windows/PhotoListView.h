#pragma once
// The photo list as the user handles it: each photo's thumbnail beside its
// full path (small icons) or above it (large); files and folders dropped
// from a file manager and rows dragged to a new place, shown by a line
// where they will go. It changes nothing itself: it says what was dropped
// where, and the window hands that to the commands.

#include <QList>
#include <QListView>
#include <QUrl>

class PhotoIcons;

class PhotoListView : public QListView {
    Q_OBJECT
public:
    // The sides of the squares the icons fit into.
    static constexpr int kSmallIcon = 32;
    static constexpr int kLargeIcon = 96;
    // What a drag of rows carries: their numbers, "0,4,5".
    static const char* rowsMimeType();

    explicit PhotoListView(PhotoIcons& icons, QWidget* parent = nullptr);

    void setLargeIcons(bool large);
    bool largeIcons() const { return large_; }
    PhotoIcons& icons() const { return icons_; }

    // The selected rows, top to bottom.
    QList<int> selectedRows() const;
    // Where a drop at this point of the viewport goes: the row it lands
    // before (the count: the end).
    int dropRow(const QPoint& pos) const;

signals:
    void filesDropped(int row, const QList<QUrl>& urls);
    void rowsDropped(const QList<int>& rows, int before);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The drop this event would make; false for one the list does not take.
    bool accepts(QDropEvent* event) const;
    void showDropLine(int row);

    PhotoIcons& icons_;
    bool large_ = false;
    int dropLine_ = -1; // the row the line is drawn above, -1: none
};
