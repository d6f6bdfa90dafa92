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

int ScreenLayout::buttonAt(Point p) const
{
    for (int i = 0; i < layout::kButtonCount; ++i)
        if (buttons[i].contains(p))
            return i;
    return -1;
}

namespace {

bool overlap(const Rect& a, const Rect& b)
{
    return !a.intersected(b).empty();
}

ScreenLayout fixedLayout(Size s)
{
    ScreenLayout l;
    l.screen = s;
    l.photoBox = layout::photoBox(s);
    l.panel = layout::messagePanel(s);
    l.escLabel = layout::escLabel(s);
    l.webLabel = layout::webLabel(s);
    l.toolBar = layout::toolBar(s);
    for (int i = 0; i < layout::kButtonCount; ++i) {
        l.buttons[i] = layout::toolButton(s, i);
        l.pictures[i] = layout::buttonPicture(s, i);
    }
    return l;
}

} // namespace

ScreenLayout screenLayout(Size s, LayoutStyle style)
{
    ScreenLayout l = fixedLayout(s);
    if (style == LayoutStyle::Fixed)
        return l;
    // A screen narrower than the tool bar gets narrower buttons, their
    // pictures shrunk alike.
    const int bw = std::max(1, std::min(layout::kButton.w, s.w / layout::kButtonCount));
    if (bw < layout::kButton.w) {
        const int pw = std::max(1, std::min(layout::kButtonPicture.w, bw - 4));
        const int ph = std::max(1, pw * layout::kButtonPicture.h / layout::kButtonPicture.w);
        const Point at = layout::toolBarPos(s, {bw * layout::kButtonCount, layout::kButton.h});
        l.toolBar = {at.x, at.y, bw * layout::kButtonCount, layout::kButton.h};
        for (int i = 0; i < layout::kButtonCount; ++i) {
            l.buttons[i] = {at.x + i * bw, at.y, bw, layout::kButton.h};
            l.pictures[i] = {at.x + i * bw + (bw - pw) / 2, at.y + (layout::kButton.h - ph) / 2, pw, ph};
        }
    }
    // The viewer's labels reach a pixel below its screen; nothing may lie
    // below a page's edge (it would make the page scroll).
    for (Rect* label : {&l.escLabel, &l.webLabel})
        label->h = std::min(label->h, s.h - label->y);
    // A label that does not fit beside the tool bar is left out.
    if (overlap(l.escLabel, l.toolBar))
        l.escLabel = {};
    if (overlap(l.webLabel, l.toolBar) || overlap(l.webLabel, l.escLabel))
        l.webLabel = {};
    // The photo box ends above the bottom row, centred in the room above it.
    int rowTop = l.toolBar.y;
    for (const Rect& label : {l.escLabel, l.webLabel})
        if (!label.empty() && label.x < l.photoBox.x + l.photoBox.w && l.photoBox.x < label.x + label.w)
            rowTop = std::min(rowTop, label.y);
    if (l.photoBox.y + l.photoBox.h > rowTop) {
        const int h = std::max(1, std::min(l.photoBox.h, rowTop - 2 * (s.h / 20)));
        l.photoBox.h = h;
        l.photoBox.y = std::max(0, (rowTop - h) / 2);
    }
    // The message panel is a part of the screen's middle; where that part
    // is narrower than half the photo box, it is the photo box.
    if (l.panel.w < l.photoBox.w / 2 || l.panel.h <= 0)
        l.panel = l.photoBox;
    return l;
}

} // namespace orv
