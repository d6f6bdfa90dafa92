#pragma once
// The five tool bar pictures, drawn rather than shipped as files.

#include <QPixmap>

namespace ToolBarArt {
inline constexpr int kWidth = 70;
inline constexpr int kHeight = 28;
enum Picture { Pause, Play, Back, Forward, Exit };
QPixmap pixmap(Picture picture);
} // namespace ToolBarArt
