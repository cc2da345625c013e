// The CLAP panel on X11: a child window of the host's X11 window.
#include "formats/clap/clap_gui_window.h"

#include "toolkit/backend.h"
#include "toolkit/x11/X11Backend.h"

namespace clapgui {

const char* const kWindowApi = CLAP_WINDOW_API_X11;
const bool kSelfIdleWithoutHostTimers = true;

void installBackend() {
    toolkit::setFrameBackendFactory(&x11::createBackend);
}

double desktopScale() {
    return x11::desktopScale();
}

double windowScale(void*) {
    return x11::desktopScale();
}

void* parentWindow(const clap_window& window) {
    return window.x11 != 0 ? reinterpret_cast<void*>(window.x11) : nullptr;
}

// The panel's window is mapped with its parent; showing and hiding the
// parent is the host's.
bool showPanel(CFrame*, bool) {
    return true;
}

} // namespace clapgui
