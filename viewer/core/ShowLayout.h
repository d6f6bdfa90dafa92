#pragma once
// Geometry of the viewer's screen: the photo box, how a photo fits into it,
// the background tiles, the message panel, the two labels and the tool bar.
// Plain C++ so every platform layer places things the same way.

#include <vector>

#include "PhotoFit.h"

namespace orv {

namespace layout {

inline constexpr int kButtonCount = 5;
inline constexpr Size kButton{77, 34};
inline constexpr Size kButtonPicture{70, 28};
inline constexpr Size kToolBar{kButtonCount * 77, 34};
inline constexpr int kPanelTextPx = 29;
inline constexpr int kLabelTextPx = 11;

// The fixed box the photos are shown in, for a screen of the given size.
Rect photoBox(Size screen);
// The one fit rule (common/PhotoFit.h).
using orv::fitPhoto;
// Top-left corners of the background tiles, rows top to bottom.
std::vector<Point> tileOrigins(Size tile, Size screen);
Point toolBarPos(Size screen, Size toolBar = kToolBar);
Rect toolBar(Size screen);
// Button i (0 pause .. 4 exit) on the screen; its picture centred in it.
Rect toolButton(Size screen, int i);
Rect buttonPicture(Size screen, int i);
// The button under a point, or -1.
int buttonAt(Size screen, Point p);
Rect messagePanel(Size screen);
Rect escLabel(Size screen);
Rect webLabel(Size screen);

} // namespace layout
} // namespace orv
