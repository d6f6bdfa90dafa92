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

// The viewer's places are fixed for a full screen of a desktop; the web
// page also plays on phones and in browser windows of any size, where
// those places would overlap.
enum class LayoutStyle {
    Fixed, // the viewer's: every place as above
    Apart, // the page's: the same wherever they fit; else the labels go first, then the tool bar's buttons
           // narrow, and the photo box ends above the bottom row, so none overlaps another from 320 x 480 up
};

// Everything on the screen, in one place. A label that is not shown has an empty rectangle.
struct ScreenLayout {
    Size screen;
    Rect photoBox, panel, escLabel, webLabel, toolBar;
    Rect buttons[layout::kButtonCount];
    Rect pictures[layout::kButtonCount]; // of the buttons, centred in them
    // The button under a point, or -1.
    int buttonAt(Point p) const;
};

ScreenLayout screenLayout(Size screen, LayoutStyle style = LayoutStyle::Fixed);
} // namespace orv
