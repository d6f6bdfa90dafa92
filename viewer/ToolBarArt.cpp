/*
 * Paints each tool bar picture at run time into a transparent kWidth by kHeight pixmap. It draws a
 * dark translucent rounded plate with a light border, then the symbol in light grey, centred. Each
 * call draws a new pixmap.
 */
#include "ToolBarArt.h"

#include <QPainter>
#include <QPainterPath>

namespace ToolBarArt {

QPixmap pixmap(Picture picture)
{
    QPixmap pm(kWidth, kHeight);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A rounded plate with a light symbol, readable on any background.
    p.setPen(QPen(QColor(200, 200, 200), 1.2));
    p.setBrush(QColor(30, 30, 30, 220));
    p.drawRoundedRect(QRectF(1.5, 1.5, kWidth - 3, kHeight - 3), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 235, 235));
    const qreal cx = kWidth / 2.0, cy = kHeight / 2.0;
    // A filled triangle 14 pixels high with its back edge at x and its tip 11 pixels away; dir 1
    // points right, -1 left. Play's triangle at cx - 5 spans cx - 5 to cx + 6, roughly centred.
    auto triangle = [&](qreal x, qreal dir) {
        QPainterPath path;
        path.moveTo(x, cy - 7);
        path.lineTo(x + dir * 11, cy);
        path.lineTo(x, cy + 7);
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (picture) {
    case Pause:
        p.drawRect(QRectF(cx - 7, cy - 7, 5, 14));
        p.drawRect(QRectF(cx + 2, cy - 7, 5, 14));
        break;
    case Play:
        triangle(cx - 5, 1);
        break;
    // Two left-pointing triangles with a bar to their left; Forward mirrors this.
    case Back:
        triangle(cx + 1, -1);
        triangle(cx + 11, -1);
        p.drawRect(QRectF(cx - 13, cy - 7, 3, 14));
        break;
    case Forward:
        triangle(cx - 11, 1);
        triangle(cx - 1, 1);
        p.drawRect(QRectF(cx + 10, cy - 7, 3, 14));
        break;
    case Exit:
        p.setPen(QPen(QColor(235, 235, 235), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(cx - 6, cy - 6), QPointF(cx + 6, cy + 6));
        p.drawLine(QPointF(cx + 6, cy - 6), QPointF(cx - 6, cy + 6));
        break;
    }
    return pm;
}

} // namespace ToolBarArt
