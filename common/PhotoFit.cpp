/*
 * Computes the union and intersection of rectangles, and the fit rule that centres a photo in a
 * box, shrinking it only when a side exceeds the box.
 */
#include "PhotoFit.h"

#include <algorithm>

namespace orv {

Rect Rect::united(const Rect& o) const
{
    // An empty rectangle adds nothing to a union, whatever its x and y.
    if (empty())
        return o;
    if (o.empty())
        return *this;
    const int l = std::min(x, o.x), t = std::min(y, o.y);
    const int r = std::max(x + w, o.x + o.w), b = std::max(y + h, o.y + o.h);
    return {l, t, r - l, b - t};
}

Rect Rect::intersected(const Rect& o) const
{
    const int l = std::max(x, o.x), t = std::max(y, o.y);
    const int r = std::min(x + w, o.x + o.w), b = std::min(y + h, o.y + o.h);
    // Rectangles that only touch at an edge, or do not overlap, give the default all-zero
    // rectangle.
    if (r <= l || b <= t)
        return {};
    return {l, t, r - l, b - t};
}

Rect fitPhoto(Size photo, Size box)
{
    const int w = photo.w, h = photo.h;
    const int bw = box.w, bh = box.h;
    if (w <= 0 || h <= 0 || bw <= 0 || bh <= 0)
        return {};
    int fw = w, fh = h;
    if (w > bw || h > bh) {
        const double a = double(w) / double(h);
        // A wide photo first fills the box width: 4000 x 3000 in 800 x 800 gives a = 1.333, 800 x
        // 600, placed at (0, 100); if the height still overflows, the height is filled instead.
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
        // A sliver of a photo stays visible, and inside the box.
        fw = std::clamp(fw, 1, bw);
        fh = std::clamp(fh, 1, bh);
    }
    // Integer division rounds the centring offset down, so an odd leftover pixel goes to the right
    // or bottom.
    return {(bw - fw) / 2, (bh - fh) / 2, fw, fh};
}

} // namespace orv
