#pragma once
// The top-level windows on an X display and a mouse click, from outside the
// program that shows them (a test looks at a program in another root).
// Plain C++ on Xlib: its header's macros stay out of Qt code.

#include <string>
#include <vector>

namespace XWindows {

struct Shown {
    std::string title;
    int x = 0, y = 0, width = 0, height = 0; // on the screen
};

// The mapped top-level windows of `display` (":N"), bottom-most first;
// empty when the display cannot be opened. Without a window manager the
// programs' own windows are the root's children.
std::vector<Shown> shown(const std::string& display);

// Moves the pointer to x, y and clicks the left button there (XTest).
bool click(const std::string& display, int x, int y);

} // namespace XWindows
