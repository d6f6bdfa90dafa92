#pragma once

namespace orv {

// SDL wakes its waiting event loop by sending an X event to the newest
// window from the thread that posts (here the decode worker). A box window
// closed just then can be gone before that event reaches the server, and
// Xlib's default answer to the error ends the program. From this call on
// that error is let pass; every other goes on to SDL's handler. For SDL's
// X11 video driver only.
void letWakeupsToClosedWindowsPass();

} // namespace orv
