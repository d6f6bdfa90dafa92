/*
 * Shows the photo list with thumbnails that a delegate takes from PhotoIcons, which learns the
 * icon size whenever small or large icons are chosen. A drag of selected rows carries their
 * numbers, comma-separated, under rowsMimeType. A drop of those rows, or of any local file URL, is
 * turned into rowsDropped or filesDropped at the row dropRow works out. While a drag is over the
 * list, a highlight line painted on top marks that row; leaving or dropping clears it.
 */
#include "windows/PhotoListView.h"

#include "project/PhotoListModel.h"
#include "windows/PhotoIcons.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Draws a row's thumbnail where the list shows its icon; rows as wide as the
// list, so a long path is cut at its front instead of scrolled.
class PhotoRowDelegate : public QStyledItemDelegate {
public:
    PhotoRowDelegate(PhotoListView& view) : QStyledItemDelegate(&view), view_(view) { }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only the standard height is kept: the text's width is left out, so a long path does not
        // widen the row.
        return QSize(1, QStyledItemDelegate::sizeHint(option, index).height());
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The side follows the view's current mode and matches the size setLargeIcons gave
        // PhotoIcons, so thumbnails arrive at the size drawn.
        const int side = view_.largeIcons() ? PhotoListView::kLargeIcon : PhotoListView::kSmallIcon;
        option->decorationSize = QSize(side, side);
        if (view_.largeIcons()) {
            // Large icons: the thumbnail above, the path centred beneath it.
            option->decorationPosition = QStyleOptionViewItem::Top;
            option->displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
        }
        // A marked photo keeps the mark's icon; the others show their
        // thumbnail once it is made, the photo symbol until then.
        if (index.data(PhotoListModel::MissingRole).toBool() || index.data(PhotoListModel::UnreadableRole).toBool())
            return;
        const auto* photos = qobject_cast<const PhotoListModel*>(index.model());
        if (!photos)
            return;
        // Asking for the icon while painting is what puts this row's photo among those made first;
        // a null pixmap leaves the default decoration.
        const QPixmap thumbnail = view_.icons().icon(photos->at(index.row()));
        if (!thumbnail.isNull()) {
            option->icon = QIcon(thumbnail);
            option->features |= QStyleOptionViewItem::HasDecoration;
        }
    }

private:
    PhotoListView& view_;
};

} // namespace

const char* PhotoListView::rowsMimeType()
{
    return "application/x-orvella-photo-rows";
}

PhotoListView::PhotoListView(PhotoIcons& icons, QWidget* parent) : QListView(parent), icons_(icons)
{
    setItemDelegate(new PhotoRowDelegate(*this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Every row has the same height here, so one row's measure serves for all.
    setUniformItemSizes(true);
    setLargeIcons(false);
    connect(&icons_, &PhotoIcons::iconsArrived, viewport(), qOverload<>(&QWidget::update));
}

void PhotoListView::setLargeIcons(bool large)
{
    large_ = large;
    const int side = large ? kLargeIcon : kSmallIcon;
    setIconSize(QSize(side, side));
    // screen() can be null before the widget is placed on a screen; the application's ratio is
    // used then.
    const qreal ratio = screen() ? screen()->devicePixelRatio() : qApp->devicePixelRatio();
    // PhotoIcons starts over when the side or ratio differs, dropping the thumbnails it kept.
    icons_.setIconSize(side, ratio);
    // Uniform rows are measured once: measure them again.
    setUniformItemSizes(false);
    setUniformItemSizes(true);
    // The queued scroll runs after this delayed layout, so centring uses the new row heights.
    scheduleDelayedItemsLayout();
    viewport()->update();
    // The photo the user was at stays in sight.
    if (currentIndex().isValid())
        QMetaObject::invokeMethod(
            this, [this] { scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter); }, Qt::QueuedConnection);
}

QList<int> PhotoListView::selectedRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows << i.row();
    // Selection order is the order of clicks; sorting sends rows top to bottom, so rows picked as
    // 5, 0, 4 travel as "0,4,5".
    std::sort(rows.begin(), rows.end());
    return rows;
}

int PhotoListView::dropRow(const QPoint& pos) const
{
    const int count = model() ? model()->rowCount() : 0;
    const QModelIndex at = indexAt(pos);
    // A point on no row, such as below the last, goes to the end: with 3 rows it gives 3.
    if (!at.isValid())
        return count;
    const QRect r = visualRect(at);
    // The upper half of a row drops before it, the lower half after it: on row 2, above its centre
    // gives 2, below gives 3.
    return pos.y() < r.center().y() ? at.row() : at.row() + 1;
}

void PhotoListView::startDrag(Qt::DropActions)
{
    // The rows go only to a new place in this list: nothing is dropped into
    // another program, and nothing is removed once the drag ends.
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    QStringList numbers;
    for (int r : rows)
        numbers << QString::number(r);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(rowsMimeType()), numbers.join(QLatin1Char(',')).toLatin1());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The first row as the drag's picture, when it is on screen.
    const QRect face = visualRect(model()->index(rows.first(), 0)).intersected(viewport()->rect());
    // The rect is empty when the first row is scrolled out of view; the drag then has no picture.
    if (!face.isEmpty())
        drag->setPixmap(viewport()->grab(face));
    // Move is the only action offered and the default one.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

bool PhotoListView::accepts(QDropEvent* event) const
{
    const QMimeData* mime = event->mimeData();
    if (!mime)
        return false;
    if (mime->hasFormat(QString::fromLatin1(rowsMimeType())))
        return true;
    if (!mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    // One local file is enough to take the drop; filesDropped still hands on every URL the drag
    // carried.
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

void PhotoListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!accepts(event)) {
        event->ignore();
        return;
    }
    // Own rows are moved, files from outside are copied.
    event->setDropAction(event->mimeData()->hasFormat(QString::fromLatin1(rowsMimeType())) ? Qt::MoveAction
                                                                                           : Qt::CopyAction);
    event->accept();
    // The line shows on entry, before the first move event.
    showDropLine(dropRow(event->position().toPoint()));
}

void PhotoListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!accepts(event)) {
        event->ignore();
        // A refused position leaves no line behind.
        showDropLine(-1);
        return;
    }
    const QPoint pos = event->position().toPoint();
    event->setDropAction(event->mimeData()->hasFormat(QString::fromLatin1(rowsMimeType())) ? Qt::MoveAction
                                                                                           : Qt::CopyAction);
    event->accept();
    showDropLine(dropRow(pos));
    // Near the top or bottom edge the list scrolls, so a drop can reach
    // any place of a long list.
    const QRect area = viewport()->rect();
    const int margin = autoScrollMargin();
    if (hasAutoScroll() && (pos.y() < area.top() + margin || pos.y() > area.bottom() - margin))
        startAutoScroll();
}

void PhotoListView::dragLeaveEvent(QDragLeaveEvent* event)
{
    stopAutoScroll();
    showDropLine(-1);
    event->accept();
}

void PhotoListView::dropEvent(QDropEvent* event)
{
    // The line and scrolling end before the check, so a refused drop also leaves nothing behind.
    stopAutoScroll();
    showDropLine(-1);
    if (!accepts(event)) {
        event->ignore();
        return;
    }
    const int row = dropRow(event->position().toPoint());
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(QString::fromLatin1(rowsMimeType()))) {
        QList<int> rows;
        // Each piece that parses as a number is kept and any other is skipped; the receiver gets
        // the rows and the row they go before.
        for (const QByteArray& n : mime->data(QString::fromLatin1(rowsMimeType())).split(',')) {
            bool ok = false;
            const int r = n.toInt(&ok);
            if (ok)
                rows << r;
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        emit rowsDropped(rows, row);
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit filesDropped(row, mime->urls());
}

void PhotoListView::showDropLine(int row)
{
    // dragMoveEvent calls this on every move; the viewport is repainted only when the line changes
    // row.
    if (row == dropLine_)
        return;
    dropLine_ = row;
    viewport()->update();
}

void PhotoListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (dropLine_ < 0 || !model())
        return;
    const int count = model()->rowCount();
    int y = 0;
    if (count > 0) {
        // The line sits at the top of the row the drop goes before, or just below the last row at
        // the end: with 3 rows, 3 gives the bottom of row 2 plus 1.
        y = dropLine_ < count ? visualRect(model()->index(dropLine_, 0)).top()
                              : visualRect(model()->index(count - 1, 0)).bottom() + 1;
    }
    QPainter p(viewport());
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // Keeping y at least 1 stops the 2-pixel pen being cut in half at the viewport's top edge; the
    // line is inset 2 pixels from each side.
    p.drawLine(QPoint(2, std::max(1, y)), QPoint(viewport()->width() - 3, std::max(1, y)));
}
