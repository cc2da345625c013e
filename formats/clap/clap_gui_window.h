// The window system under the CLAP panel, one source per platform
// (clap_gui_x11.cpp, clap_gui_win32.cpp): which clap_window API the panel
// embeds into, the toolkit backend that shows it, and the host's parent
// window inside a clap_window.
#pragma once

#include "formats/clap/clap_abi.h"

class CFrame;

namespace clapgui {

// CLAP_WINDOW_API_X11 or CLAP_WINDOW_API_WIN32: the one API offered.
extern const char* const kWindowApi;

// Whether the panel may drive itself when the host offers no timers. On
// Windows the panel's own window timer runs on the host's GUI thread,
// through the host's message loop; on X11 it is a thread of the backend's
// own, which calls nothing of the host's but request_flush (callable from
// any thread but the audio thread): without it the panel would never be
// driven.
extern const bool kSelfIdleWithoutHostTimers;

// Installs the toolkit backend that frames of this module use.
void installBackend();

// The parent window a host hands over in `window` (of kWindowApi), as the
// backend takes it; nullptr when there is none.
void* parentWindow(const clap_window& window);

// The desktop's scale for a host that does not call gui.set_scale: X11's
// GDK_SCALE or Xft.dpi (x11::desktopScale), the screen's DPI over 96 on
// Windows (as far as the host's DPI awareness lets it be seen).
double desktopScale();
// The same for the host's parent window (as parentWindow answers it): on
// Windows the DPI of the monitor it shows on (win32::windowScale), on X11
// the desktop's.
double windowScale(void* parent);

// Shows or hides the open panel inside its parent; false when `frame` has
// no window.
bool showPanel(CFrame* frame, bool visible);

} // namespace clapgui
