#pragma once
// Geometry of the viewer's screen: the photo box, how a photo fits into
// it, the background tiles and the tool bar's place.

#include <QList>
#include <QRect>
#include <QSize>

namespace ViewerLayout {

// The fixed box the photos are shown in, for a screen of the given size.
QRect photoBox(const QSize& screen);
// Size and place of a w x h photo inside a box of the given size (box
// coordinates): centred, shrunk to fit, never enlarged.
QRect fitPhoto(const QSize& photo, const QSize& box);
// Top-left corners of the background tiles, rows top to bottom.
QList<QPoint> tileOrigins(const QSize& tile, const QSize& screen);
QPoint toolBarPos(const QSize& screen, const QSize& toolBar);
// The message panel's rectangle.
QRect messagePanel(const QSize& screen);

} // namespace ViewerLayout
