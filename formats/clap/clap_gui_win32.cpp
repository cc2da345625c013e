// The CLAP panel on Windows: a child window of the host's HWND, driven by
// the host's timers or, without them, by a timer of its own window (both
// on the host's GUI thread, through its message loop).
#include "formats/clap/clap_gui_window.h"

#include "toolkit/CFrame.h"
#include "toolkit/backend.h"
#include "toolkit/win32/Win32Backend.h"
#include "toolkit/win32/Win32Dpi.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace clapgui {

const char* const kWindowApi = CLAP_WINDOW_API_WIN32;
const bool kSelfIdleWithoutHostTimers = true;

void installBackend() {
    toolkit::setFrameBackendFactory(&win32::createBackend);
}

// Before the host gives its window: the system's DPI.
double desktopScale() {
    return win32::windowScale(nullptr);
}

double windowScale(void* parent) {
    return win32::windowScale(parent);
}

void* parentWindow(const clap_window& window) {
    return window.win32;
}

bool showPanel(CFrame* frame, bool visible) {
    HWND window = frame != nullptr ? static_cast<HWND>(win32::windowOf(*frame)) : nullptr;
    if (window == nullptr)
        return false;
    ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
    return true;
}

} // namespace clapgui
