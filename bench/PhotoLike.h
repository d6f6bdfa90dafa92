#pragma once
// Pictures for the benchmarks that decode and compress like photos.

#include <QImage>

#include <algorithm>

// Pixels that compress like a photo: smooth shading with fine grain.
inline QImage photoLike(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    quint32 s = quint32(seed) * 2654435761u;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            const int grain = int(s >> 28) - 8;
            line[x] = qRgb(std::clamp(x * 255 / w + grain, 0, 255), std::clamp(y * 255 / h + grain, 0, 255),
                           std::clamp((x + y + seed * 300) % 256 + grain, 0, 255));
        }
    }
    return img;
}
