// The X11 backend: shows a frame's framebuffer in a child window of the
// host's X11 window and reports the pointer, the buttons, the modifiers, the
// arrow keys and the keyboard focus.
//
// It talks to the X server over a display connection of its own, opened with
// the frame and closed with it, so that it never reads or writes the host's
// connection. Its calls happen on the thread that opens, idles and closes the
// editor (the host's GUI thread), or, in a host that does not idle the editor,
// on the backend's fallback thread (startSelfIdle), which waits on that
// connection and runs the editor's idle passes; the passes take turns with
// the host's idle calls, so the connection is used by one thread at a time.
// Errors on its own connection (a parent window that the host destroyed
// first, say) are ignored; errors on any other connection go to the handler
// that was installed before.
//
// The parent window is the host's X11 Window id, passed as the pointer value
// of effEditOpen. A null parent, or a display that cannot be opened, gives no
// backend (the frame is then not open).
#pragma once

#include "toolkit/backend.h"

#include <cstdint>
#include <memory>

namespace x11 {

// The factory for toolkit::setFrameBackendFactory.
std::unique_ptr<FrameBackend> createBackend(CFrame& frame, void* parentWindow, int32_t width, int32_t height);

// The X11 Window id of a frame's own window (0 if the frame has no X11 backend).
unsigned long windowOf(CFrame& frame);

// The file descriptor of the frame's own display connection, for a host's
// event loop to watch (-1 if the frame has no X11 backend).
int connectionOf(CFrame& frame);

// Whether the frame's window has been destroyed (with the host's parent
// window, say), as far as the events handled so far show; true without an
// X11 backend.
bool windowGone(CFrame& frame);

// The desktop's scale, for our own windows and for hosts that tell the panel
// none: GDK_SCALE when it is set to a whole number of 1 or more, else 2 when
// the X resources (the root window's RESOURCE_MANAGER, where desktops put
// their font settings) say Xft.dpi 192 or more, else 1.
double desktopScale();
// The same rule over given texts (either may be null): GDK_SCALE's value and
// the resource database text.
double desktopScaleFrom(const char* gdkScale, const char* resources);

} // namespace x11
