/*
 * Lists the viewable top-level windows of an X display with their titles and positions, and clicks
 * the left button at a point through XTest loaded at run time. Each call opens its own display
 * connection and closes it before it returns, so no Xlib state outlasts a call.
 */
#include "XWindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <unistd.h>

namespace XWindows {

namespace {
// A window may close between the listing and the question about it; Xlib's
// own handler would end the test for that.
int ignoreVanishedWindow(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

std::vector<Shown> shown(const std::string& display)
{
    std::vector<Shown> out;
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return out;
    // The handler is set before any per-window query and restored only after XSync has received
    // every pending error, so a window closing mid-loop makes its query fail instead of ending the
    // process.
    const auto previousHandler = XSetErrorHandler(ignoreVanishedWindow);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            // Unmapped windows, and windows narrower or lower than 2 pixels, are left out of the
            // list.
            if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.width < 2 || a.height < 2)
                continue;
            Shown s;
            XTextProperty name;
            if (XGetWMName(d, children[i], &name) && name.value) {
                // Only 8-bit text properties give a title, and nitems bounds the copy because the
                // value need not end in a null; any other format leaves the title empty.
                if (name.format == 8)
                    s.title.assign(reinterpret_cast<const char*>(name.value), name.nitems);
                XFree(name.value);
            }
            s.x = a.x;
            s.y = a.y;
            s.width = a.width;
            s.height = a.height;
            out.push_back(s);
        }
        if (children)
            XFree(children);
    }
    XSync(d, False);
    XSetErrorHandler(previousHandler);
    XCloseDisplay(d);
    return out;
}

bool click(const std::string& display, int x, int y)
{
    // libXtst is loaded when needed: its development files are not needed
    // for this one call.
    using Motion = int (*)(Display*, int, int, int, unsigned long);
    using Button = int (*)(Display*, unsigned int, Bool, unsigned long);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!xtst)
        return false;
    auto motion = reinterpret_cast<Motion>(dlsym(xtst, "XTestFakeMotionEvent"));
    auto button = reinterpret_cast<Button>(dlsym(xtst, "XTestFakeButtonEvent"));
    bool ok = false;
    if (motion && button) {
        if (Display* d = XOpenDisplay(display.c_str())) {
            ok = motion(d, -1, x, y, 0);
            XSync(d, False);
            usleep(80000);
            ok = ok && button(d, 1, True, 0) && button(d, 1, False, 0);
            XSync(d, False);
            XCloseDisplay(d);
        }
    }
    dlclose(xtst);
    return ok;
}

} // namespace XWindows
