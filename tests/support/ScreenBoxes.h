#pragma once
// Message boxes as a person meets them on an X display: a top-level window
// with the box's caption as its title, smaller than the screen, its text
// drawn inside, answered from the keyboard. The text is found in a
// screenshot by the shapes of its letters: coverage masks of the expected
// lines (one QImage per line, alpha = ink) are looked for in the box's
// pixels, line under line.
//
// Xlib and XTest are loaded at run time: their headers' macros clash with
// Qt's, and the tests need only a few of their calls.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <dlfcn.h>

#include <vector>

namespace ScreenBoxes {

// Presses and releases a key (an X keysym name such as "Escape" or
// "Return") on the display through the XTest extension. libXtst is loaded at
// run time: the tests need only its one call, not its headers.
inline bool pressKey(const char* keysymName, const QString& display = QString())
{
    // Xlib's own types, declared here: its header's macros clash with Qt's.
    struct Display;
    using KeySym = unsigned long;
    using KeyCode = unsigned char;
    using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!xtst)
        return false;
    auto fake = reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    bool ok = false;
    if (fake && x11) {
        auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
        auto close = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
        auto keysym = reinterpret_cast<KeySym (*)(const char*)>(dlsym(x11, "XStringToKeysym"));
        auto keycode = reinterpret_cast<KeyCode (*)(Display*, KeySym)>(dlsym(x11, "XKeysymToKeycode"));
        auto sync = reinterpret_cast<int (*)(Display*, int)>(dlsym(x11, "XSync"));
        const QByteArray name = display.toLocal8Bit();
        if (Display* d = open(display.isEmpty() ? nullptr : name.constData())) {
            const KeyCode code = keycode(d, keysym(keysymName));
            ok = code && fake(d, code, 1, 0) && fake(d, code, 0, 0);
            sync(d, 0);
            close(d);
        }
    }
    if (x11)
        dlclose(x11);
    dlclose(xtst);
    return ok;
}

// Top-level windows of the display (DISPLAY when empty) titled `caption`
// that do not cover the whole screen, in stacking order (lowest first).
inline QList<QRect> windowsTitled(const QString& caption, const QString& display = QString())
{
    struct Display;
    using Window = unsigned long;
    QList<QRect> out;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11)
        return out;
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto close = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    auto defaultRoot = reinterpret_cast<Window (*)(Display*)>(dlsym(x11, "XDefaultRootWindow"));
    auto query =
        reinterpret_cast<int (*)(Display*, Window, Window*, Window*, Window**, unsigned*)>(dlsym(x11, "XQueryTree"));
    auto fetchName = reinterpret_cast<int (*)(Display*, Window, char**)>(dlsym(x11, "XFetchName"));
    auto geometry =
        reinterpret_cast<int (*)(Display*, Window, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*)>(
            dlsym(x11, "XGetGeometry"));
    auto xfree = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFree"));
    const QByteArray name = display.toLocal8Bit();
    Display* d = open ? open(display.isEmpty() ? nullptr : name.constData()) : nullptr;
    if (d) {
        Window root = defaultRoot(d), parent = 0, *kids = nullptr;
        unsigned n = 0, rw = 0, rh = 0, border = 0, depth = 0;
        int rx = 0, ry = 0;
        Window r = 0;
        geometry(d, root, &r, &rx, &ry, &rw, &rh, &border, &depth);
        if (query(d, root, &root, &parent, &kids, &n)) {
            for (unsigned i = 0; i < n; ++i) {
                char* title = nullptr;
                if (!fetchName(d, kids[i], &title) || !title)
                    continue;
                const bool named = QString::fromUtf8(title) == caption;
                xfree(title);
                int x = 0, y = 0;
                unsigned w = 0, h = 0;
                if (named && geometry(d, kids[i], &r, &x, &y, &w, &h, &border, &depth) && (w < rw || h < rh))
                    out << QRect(x, y, int(w), int(h));
            }
            if (kids)
                xfree(kids);
        }
        close(d);
    }
    dlclose(x11);
    return out;
}

// Whether `lines` (coverage masks, alpha = ink) stand in `box` one under
// the other, each left-aligned with the first. Pixels the letters cover
// well must differ from the box's background; pixels they leave bare must
// be the background. Tolerant of how the colours were blended, strict about
// the shapes.
inline bool showsLines(const QImage& box, const std::vector<QImage>& lines)
{
    if (box.isNull() || lines.empty() || lines.front().isNull())
        return false;
    const QImage img = box.convertToFormat(QImage::Format_RGB32);
    const QRgb background = img.pixel(2, 2);
    auto ink = [&](int x, int y) {
        const QRgb p = img.pixel(x, y);
        return std::abs(qGray(p) - qGray(background)) > 40;
    };
    auto bare = [&](int x, int y) {
        const QRgb p = img.pixel(x, y);
        return std::abs(qGray(p) - qGray(background)) < 12;
    };
    auto lineAt = [&](const QImage& line, int ox, int oy) {
        if (ox < 0 || oy < 0 || ox + line.width() > img.width() || oy + line.height() > img.height())
            return false;
        for (int y = 0; y < line.height(); ++y)
            for (int x = 0; x < line.width(); ++x) {
                const int a = qAlpha(line.pixel(x, y));
                if ((a > 200 && !ink(ox + x, oy + y)) || (a == 0 && !bare(ox + x, oy + y)))
                    return false;
            }
        return true;
    };
    const QImage& first = lines.front();
    for (int oy = 0; oy + first.height() <= img.height(); ++oy)
        for (int ox = 0; ox + first.width() <= img.width(); ++ox) {
            if (!lineAt(first, ox, oy))
                continue;
            int y = oy + first.height();
            bool all = true;
            for (size_t i = 1; i < lines.size() && all; ++i) {
                // The next line starts below this one, within a line's height.
                bool found = false;
                for (int dy = 0; dy <= first.height() && !found; ++dy)
                    found = lineAt(lines[i], ox, y + dy - 2);
                all = found;
                y += lines[i].height();
            }
            if (all)
                return true;
        }
    return false;
}

} // namespace ScreenBoxes
