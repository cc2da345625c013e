// What the DPI tests of the Windows panels share: a per-monitor DPI aware
// host, its GUI loop, and the panel's window against the headless picture.
#pragma once

#include "editor/picture/panel_scene.h"
#include "tests/windows/screen.h"

#include <cstdint>

namespace {

constexpr UINT kDpiChanged = 0x02E0; // WM_DPICHANGED

// Moves of the window between monitors: the DPI Windows tells it, and the
// scale the panel then takes (2 from 200 %, 1.5 from 150 %, else 1).
struct DpiMove {
    unsigned dpi;
    double scale;
};
constexpr DpiMove kDpiMoves[] = {{192, 2.0}, {96, 1.0}, {144, 1.5}, {120, 1.0}, {288, 2.0}, {96, 1.0}};

inline double scaleAtDpi(unsigned dpi) {
    return dpi >= 192 ? 2.0 : dpi >= 144 ? 1.5 : 1.0;
}

// The message Windows sends a window whose monitor changed DPI.
inline void tellDpi(HWND window, unsigned dpi) {
    RECT suggested{0, 0, 0, 0};
    SendMessageA(window, kDpiChanged, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

void pump(DWORD milliseconds) {
    runHostLoop(milliseconds, 10);
}

// The host declares per-monitor awareness as a DPI-aware host does, through
// whichever call this Windows (or wine) has.
void becomeDpiAware() {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    using SetContext = BOOL(WINAPI*)(HANDLE);
    using SetAware = BOOL(WINAPI*)();
    if (auto set = reinterpret_cast<SetContext>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
        set != nullptr && set(reinterpret_cast<HANDLE>(intptr_t(-4))))
        return;
    if (auto set =
            reinterpret_cast<SetAware>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware"))))
        set();
}

RECT clientOf(HWND window) {
    RECT r{};
    if (window != nullptr)
        GetClientRect(window, &r);
    return r;
}

// The window's pixels against the headless picture at `scale`.
long differingPixels(HWND window, const PanelValues& values, double scale) {
    PanelScene scene(values, scale);
    scene.frame().draw();
    const int width = scene.backend().getWidth(), height = scene.backend().getHeight();
    const Picture shot = screenshot(window, width, height);
    long differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differing += shot.at(x, y) != (scene.backend().pixel(x, y) & 0x00FFFFFFu);
    return differing;
}

} // namespace
