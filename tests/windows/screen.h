// What the Windows window tests share: the host's top-level window and one
// turn of its GUI loop, a window's pixels read back from the screen, a
// screenshot written as a .bmp file, and a real click (SendInput) from
// another thread, as the GUI thread runs the host's loop meanwhile.
#pragma once

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The start of a window test's main(): output unbuffered, so that every line
// is in the log however the program ends; false, with `usage` printed, when
// fewer than `needed` arguments (the program's name included) are given.
inline bool startWindowTest(int argc, char** argv, int needed, const char* usage) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < needed) {
        std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
        return false;
    }
    return true;
}

// Whether argument `index` is `option`.
inline bool optionGiven(int argc, char** argv, int index, const char* option) {
    return argc > index && std::string(argv[index]) == option;
}

inline std::string text(const char* fmt, long a = 0, long b = 0, long c = 0, long d = 0) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, fmt, a, b, c, d);
    return buffer;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, top row first
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The window's pixels as the screen shows them.
inline Picture screenshot(HWND window, int width, int height) {
    Picture shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.assign(size_t(width) * size_t(height), 0u);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < shot.pixels.size(); ++i)
        shot.pixels[i] = p[i] & 0x00FFFFFFu;
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

inline bool writeBmp(const std::string& path, const Picture& picture) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = picture.width;
    info.biHeight = -picture.height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = DWORD(file.bfOffBits + picture.pixels.size() * 4);
    const bool ok = std::fwrite(&file, sizeof file, 1, f) == 1 &&
                    std::fwrite(&info, sizeof info, 1, f) == 1 &&
                    std::fwrite(picture.pixels.data(), 4, picture.pixels.size(), f) == picture.pixels.size();
    return std::fclose(f) == 0 && ok;
}

// Pixels that differ between two pictures of one size (-1 for two sizes),
// within `inside` if given.
inline long differingPixels(const Picture& a, const Picture& b, const RECT* inside = nullptr) {
    if (a.width != b.width || a.height != b.height)
        return -1;
    long n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (inside && (x < inside->left || x >= inside->right || y < inside->top || y >= inside->bottom))
                continue;
            n += a.at(x, y) != b.at(x, y);
        }
    return n;
}

inline LRESULT CALLBACK hostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A host's top-level window of class `className` (registered at the first
// call) at (x, y), its client area `width` x `height`.
inline HWND openHostWindow(const char* className, const char* title, int width, int height, int x = 40,
                           int y = 40) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = hostWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    RECT outer{0, 0, width, height};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window =
        CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, outer.right - outer.left,
                        outer.bottom - outer.top, nullptr, nullptr, wc.hInstance, nullptr);
    return window;
}

inline void sendMouse(DWORD flags) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    SendInput(1, &in, sizeof in);
}

// A click: press, hold for 150 ms, let go.
inline DWORD WINAPI clickHand(void*) {
    sendMouse(MOUSEEVENTF_LEFTDOWN);
    Sleep(150);
    sendMouse(MOUSEEVENTF_LEFTUP);
    return 0;
}

// The host's GUI loop for `milliseconds`: every message waiting for this
// thread, then `turn()` (the host's own periodic work), then a rest of
// `rest` ms, over and over until the time is up.
template <typename Turn> void runHostLoop(DWORD milliseconds, DWORD rest, Turn turn) {
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        turn();
        Sleep(rest);
    } while (GetTickCount() - start < milliseconds);
}

inline void runHostLoop(DWORD milliseconds, DWORD rest) {
    runHostLoop(milliseconds, rest, [] {});
}

} // namespace
