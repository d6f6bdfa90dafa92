/*
 * Pure geometry for the viewer's screen, computed from sizes alone with integer arithmetic. The
 * functions share no state and can be called in any order.
 */
#include "ViewerLayout.h"

#include <algorithm>

namespace ViewerLayout {

QRect photoBox(const QSize& screen)
{
    const int W = screen.width(), H = screen.height();
    // On 1920x1080 the margin is 96 and the width 1728. A 4:3 box would be 1296 high, so the
    // height is capped at 1080 - 2*54 = 972 and the box starts at y 54.
    const int margin = W / 20;
    const int width = W - 2 * margin;
    // A 4:3 box, but never taller than the screen less the same margin, so
    // wide screens do not cut photos off at the top and bottom.
    const int height = std::min(int(width * 0.75), H - 2 * (H / 20));
    return QRect(margin, (H - height) / 2, width, height);
}

QRect fitPhoto(const QSize& photo, const QSize& box)
{
    const int w = photo.width(), h = photo.height();
    const int bw = box.width(), bh = box.height();
    if (w <= 0 || h <= 0)
        return QRect();
    int fw = w, fh = h;
    // A photo that fits keeps its size. A larger one is scaled on its long side, then on the other
    // side if it still overflows. 4000x3000 into 1728x972 first gives 1728x1296, which is too
    // tall, so it becomes 1296x972.
    if (w > bw || h > bh) {
        const double a = double(w) / double(h);
        if (w > h) {
            fw = bw;
            fh = int(bw / a);
            if (fh > bh) {
                fh = bh;
                fw = int(bh * a);
            }
        } else {
            fh = bh;
            fw = int(bh * a);
            if (fw > bw) {
                fw = bw;
                fh = int(bw / a);
            }
        }
    }
    return QRect((bw - fw) / 2, (bh - fh) / 2, fw, fh);
}

QList<QPoint> tileOrigins(const QSize& tile, const QSize& screen)
{
    QList<QPoint> origins;
    if (tile.width() <= 0 || tile.height() <= 0)
        return origins;
    // Tiles step by the tile size from 0,0; the last row and column may reach past the screen's
    // edge. A zero-size tile would never advance, hence the guard above.
    for (int y = 0; y < screen.height(); y += tile.height())
        for (int x = 0; x < screen.width(); x += tile.width())
            origins << QPoint(x, y);
    return origins;
}

QPoint toolBarPos(const QSize& screen, const QSize& toolBar)
{
    return QPoint((screen.width() - toolBar.width()) / 2, screen.height() - 36);
}

QRect messagePanel(const QSize& screen)
{
    return QRect(120, 104, screen.width() - 239, screen.height() - 207);
}

} // namespace ViewerLayout
