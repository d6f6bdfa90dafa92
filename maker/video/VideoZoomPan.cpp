#include "video/VideoZoomPan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

VideoZoomPan::VideoZoomPan(QSizeF photo, QPointF interest, bool zoomIn)
    : photo_(photo), interest_(std::clamp(interest.x(), 0.0, 1.0), std::clamp(interest.y(), 0.0, 1.0)), zoomIn_(zoomIn)
{ }

QRectF VideoZoomPan::shown(double t) const
{
    const double closer = zoomIn_ ? std::clamp(t, 0.0, 1.0) : 1.0 - std::clamp(t, 0.0, 1.0);
    // Each moment closer by the same factor, so the speed looks even.
    const double zoom = std::pow(kZoom, closer);
    const double w = photo_.width() / zoom, h = photo_.height() / zoom;
    // The part shown drifts from the middle to the point of interest as it
    // narrows, and stays inside the photo.
    const double drift = (zoom - 1) / (kZoom - 1);
    const double cx = photo_.width() * (0.5 + (interest_.x() - 0.5) * drift);
    const double cy = photo_.height() * (0.5 + (interest_.y() - 0.5) * drift);
    const double x = std::clamp(cx - w / 2, 0.0, photo_.width() - w);
    const double y = std::clamp(cy - h / 2, 0.0, photo_.height() - h);
    return {x, y, w, h};
}

QPointF VideoZoomPan::interestOf(const QImage& picture)
{
    const QPointF centre(0.5, 0.5);
    if (picture.isNull())
        return centre;
    // A few thousand cells are enough to tell detail from smooth areas.
    const QImage small =
        picture.scaled(64, 64, Qt::KeepAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_Grayscale8);
    const int w = small.width(), h = small.height();
    if (w < 3 || h < 3)
        return centre;
    std::vector<int> detail(size_t(w * h), 0);
    double sum = 0;
    for (int y = 1; y < h - 1; ++y) {
        const uchar* up = small.constScanLine(y - 1);
        const uchar* row = small.constScanLine(y);
        const uchar* down = small.constScanLine(y + 1);
        for (int x = 1; x < w - 1; ++x) {
            const int d = std::abs(row[x + 1] - row[x - 1]) + std::abs(down[x] - up[x]);
            detail[size_t(y * w + x)] = d;
            sum += d;
        }
    }
    // Only what is more detailed than the average counts.
    const double mean = sum / double((w - 2) * (h - 2));
    double weight = 0, wx = 0, wy = 0;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const double above = detail[size_t(y * w + x)] - mean;
            if (above <= 0)
                continue;
            weight += above;
            wx += above * (x + 0.5);
            wy += above * (y + 0.5);
        }
    if (weight <= 0)
        return centre;
    const QPointF found(wx / weight / w, wy / weight / h);
    return (found + centre) / 2;
}
