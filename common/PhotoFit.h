#pragma once
// The screen geometry every player of an album shares: sizes, rectangles,
// and the one rule that fits a photo into its box. The viewer, the maker's
// preview, the video export and the web page all place a photo by it, so a
// photo lands on the same pixels wherever the album plays.

namespace orv {

struct Size {
    int w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool operator==(const Size& o) const { return w == o.w && h == o.h; }
    bool operator!=(const Size& o) const { return !(*this == o); }
};

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
    Rect translated(int dx, int dy) const { return {x + dx, y + dy, w, h}; }
    Rect united(const Rect& o) const;
    Rect intersected(const Rect& o) const;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

// Size and place of a photo inside a box (box coordinates): centred, shrunk
// to fit with its aspect ratio as a floating-point ratio and each side cut
// toward zero, never enlarged; a side that would round to 0 keeps 1 pixel.
// Empty when the photo or the box is.
Rect fitPhoto(Size photo, Size box);

} // namespace orv
