#include "XErrors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

namespace orv {
namespace {

XErrorHandler gPrevious = nullptr;

int onXError(Display* display, XErrorEvent* e)
{
    if (e->error_code == BadWindow && e->request_code == X_SendEvent)
        return 0;
    return gPrevious ? gPrevious(display, e) : 0;
}

} // namespace

void letWakeupsToClosedWindowsPass()
{
    // libX11 is SDL's, loaded at run time: the viewer does not link it.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11)
        return;
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler")))
        gPrevious = set(onXError);
    dlclose(x11);
}

} // namespace orv
