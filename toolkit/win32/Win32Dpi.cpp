/*
 * Finds the DPI a window is shown at, turns it into one of three scale steps, and switches a
 * thread's DPI awareness for the length of a scope. A DPI query tries its sources in turn, where 0
 * means no answer and leads on to the next. Functions that Windows may lack are fetched by name
 * and tested for null before use.
 */
#include "toolkit/win32/Win32Dpi.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace win32 {

namespace {

constexpr unsigned kDefaultDpi = 96;

// The declarations of the run-time looked-up functions (user32, shcore).
using DpiContext = HANDLE; // DPI_AWARENESS_CONTEXT
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();
using SetThreadDpiAwarenessContextFn = DpiContext(WINAPI*)(DpiContext);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and _PER_MONITOR_AWARE.
const DpiContext kPerMonitorV2 = reinterpret_cast<DpiContext>(intptr_t(-4));
const DpiContext kPerMonitor = reinterpret_cast<DpiContext>(intptr_t(-3));
constexpr int kEffectiveDpi = 0; // MDT_EFFECTIVE_DPI

// Takes no reference on user32.dll, and gives null for a missing DLL or export alike. F must match
// the export's real signature, since the casts check nothing.
template <typename F> F user32Function(const char* name) {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    return user32 != nullptr ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                             : nullptr;
}

// shcore.dll stays loaded once found: its function is kept.
GetDpiForMonitorFn getDpiForMonitor() {
    // Initialised once, on the first call; a failed lookup is kept as null too and not tried
    // again.
    static const GetDpiForMonitorFn fn = [] {
        HMODULE shcore = LoadLibraryA("shcore.dll");
        return shcore != nullptr ? reinterpret_cast<GetDpiForMonitorFn>(
                                       reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                                 : nullptr;
    }();
    return fn;
}

// A null window measures the screen; 0 tells the caller that there was no answer.
unsigned logPixels(HWND window) {
    HDC dc = GetDC(window);
    if (dc == nullptr)
        return 0;
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(window, dc);
    return dpi > 0 ? unsigned(dpi) : 0;
}

} // namespace

// Rounds down to a step: 120 DPI gives 1, 168 gives 1.5 and 240 gives 2.
double scaleForDpi(unsigned dpi) {
    if (dpi >= 192)
        return 2.0;
    if (dpi >= 144)
        return 1.5;
    return 1.0;
}

unsigned windowDpi(void* handle) {
    HWND window = static_cast<HWND>(handle);
    unsigned dpi = 0;
    if (window != nullptr && IsWindow(window)) {
        if (auto forWindow = user32Function<GetDpiForWindowFn>("GetDpiForWindow"))
            dpi = forWindow(window);
        // Also reached when GetDpiForWindow exists but answered 0.
        if (dpi == 0) {
            UINT x = 0, y = 0;
            HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
            if (GetDpiForMonitorFn forMonitor = getDpiForMonitor();
                forMonitor != nullptr && monitor != nullptr &&
                forMonitor(monitor, kEffectiveDpi, &x, &y) == S_OK)
                dpi = x;
        }
        if (dpi == 0)
            dpi = logPixels(window);
    } else {
        if (auto forSystem = user32Function<GetDpiForSystemFn>("GetDpiForSystem"))
            dpi = forSystem();
        if (dpi == 0)
            dpi = logPixels(nullptr);
    }
    return dpi > 0 ? dpi : kDefaultDpi;
}

PerMonitorDpiScope::PerMonitorDpiScope() {
    auto set = user32Function<SetThreadDpiAwarenessContextFn>("SetThreadDpiAwarenessContext");
    if (set == nullptr)
        return;
    // Version 2 from Windows 10 1703 on; the first version before it.
    previous = set(kPerMonitorV2);
    // Null means the context was refused and the thread is unchanged, so the older one can still
    // be tried.
    if (previous == nullptr)
        previous = set(kPerMonitor);
}

// Must run on the thread that built the scope, as the awareness belongs to the calling thread.
PerMonitorDpiScope::~PerMonitorDpiScope() {
    if (previous == nullptr)
        return;
    if (auto set = user32Function<SetThreadDpiAwarenessContextFn>("SetThreadDpiAwarenessContext"))
        set(previous);
}

} // namespace win32
