#include "ShowLayout.h"

#include <algorithm>

namespace orv {

namespace layout {

Rect photoBox(Size screen)
{
    const int W = screen.w, H = screen.h;
    const int margin = W / 20;
    const int width = W - 2 * margin;
    // A 4:3 box, but never taller than the screen less the same margin, so
    // wide screens do not cut photos off at the top and bottom.
    const int height = std::min(int(width * 0.75), H - 2 * (H / 20));
    return {margin, (H - height) / 2, width, height};
}

std::vector<Point> tileOrigins(Size tile, Size screen)
{
    std::vector<Point> origins;
    if (tile.empty())
        return origins;
    for (int y = 0; y < screen.h; y += tile.h)
        for (int x = 0; x < screen.w; x += tile.w)
            origins.push_back({x, y});
    return origins;
}

Point toolBarPos(Size screen, Size bar)
{
    return {(screen.w - bar.w) / 2, screen.h - 36};
}

Rect toolBar(Size screen)
{
    const Point p = toolBarPos(screen);
    return {p.x, p.y, kToolBar.w, kToolBar.h};
}

Rect toolButton(Size screen, int i)
{
    const Point p = toolBarPos(screen);
    return {p.x + i * kButton.w, p.y, kButton.w, kButton.h};
}

Rect buttonPicture(Size screen, int i)
{
    const Rect b = toolButton(screen, i);
    return {b.x + (b.w - kButtonPicture.w) / 2, b.y + (b.h - kButtonPicture.h) / 2, kButtonPicture.w, kButtonPicture.h};
}

int buttonAt(Size screen, Point p)
{
    for (int i = 0; i < kButtonCount; ++i)
        if (toolButton(screen, i).contains(p))
            return i;
    return -1;
}

Rect messagePanel(Size screen)
{
    return {120, 104, screen.w - 239, screen.h - 207};
}

Rect escLabel(Size screen)
{
    return {0, screen.h - 16, 129, 17};
}

Rect webLabel(Size screen)
{
    return {screen.w - 112, screen.h - 16, 112, 17};
}

} // namespace layout
} // namespace orv
