// The scale of a window on Windows: device pixels per panel pixel from the
// DPI of the monitor it shows on, for hosts that tell the panel no scale.
// The newer DPI functions (GetDpiForWindow, GetDpiForMonitor,
// SetThreadDpiAwarenessContext) are looked up at run time: older Windows
// and wine may lack them; without them the screen's LOGPIXELSX counts.
#pragma once

namespace win32 {

// 2 at 192 DPI (200 %) or more, 1.5 from 144 DPI (150 %), else 1.
double scaleForDpi(unsigned dpi);

// The DPI `window` (an HWND) is shown at: GetDpiForWindow, else its
// monitor's effective DPI (GetDpiForMonitor), else its device context's
// LOGPIXELSX; 96 when none answers. A window without per-monitor awareness
// is told 96 by the first two, as Windows enlarges it itself. With no
// window: the system's DPI (GetDpiForSystem, else the screen's LOGPIXELSX).
unsigned windowDpi(void* window);

inline double windowScale(void* window) {
    return scaleForDpi(windowDpi(window));
}

// Makes this thread create per-monitor DPI aware windows while it lives
// (SetThreadDpiAwarenessContext, where it exists), and gives the thread its
// previous awareness back at the end. The process's awareness is never
// changed: the panel lives in a host's process. A child window still takes
// the awareness of its parent where Windows forces that.
class PerMonitorDpiScope {
  public:
    PerMonitorDpiScope();
    ~PerMonitorDpiScope();
    PerMonitorDpiScope(const PerMonitorDpiScope&) = delete;
    PerMonitorDpiScope& operator=(const PerMonitorDpiScope&) = delete;

  private:
    void* previous = nullptr; // the thread's DPI_AWARENESS_CONTEXT before, if it was changed
};

} // namespace win32
