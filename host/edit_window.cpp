#include "host/edit_window.h"

#include "host/session.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros (None, Bool, Status) clash with C++ headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vehost {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBlockFrames = 512;
// The host's GUI loop calls the editor's idle this often (ms), as DAWs do.
constexpr int kIdleMilliseconds = 15;

volatile std::sig_atomic_t gStop = 0;
extern "C" void onStopSignal(int) { gStop = 1; }

// The audio thread: the input block by block through the plug-in, paced by
// the clock so that a second of input takes a second.
void stream(Plugin& plugin, const EditInput& in, const std::atomic<bool>& stop) {
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    BlockProcessor processor(plugin, kBlockFrames);
    size_t position = 0;
    uint64_t framesDone = 0;
    const auto start = Clock::now();
    while (!stop.load()) {
        for (int i = 0; i < kBlockFrames; ++i) {
            left[size_t(i)] = in.left[position];
            right[size_t(i)] = in.right[position];
            position = position + 1 < in.left.size() ? position + 1 : 0;
        }
        processor.process(left.data(), right.data(), kBlockFrames);
        framesDone += kBlockFrames;
        std::this_thread::sleep_until(start + std::chrono::duration<double>(double(framesDone) / in.sampleRate));
    }
}

} // namespace

int runEditWindow(Plugin& plugin, const EditInput& input, double seconds) {
    const std::string& path = plugin.path();
    AEffect* effect = plugin.effect();
    if (!(effect->flags & effFlagsHasEditor))
        runtimeError(path + " has no editor");

    ERect* rect = nullptr;
    if (plugin.dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr || rect->right <= rect->left ||
        rect->bottom <= rect->top)
        runtimeError(path + " gives no editor size");
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        runtimeError("cannot open the X display (is DISPLAY set?)");
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, unsigned(width),
                                              unsigned(height), 0, BlackPixel(display, screen),
                                              BlackPixel(display, screen));
    XStoreName(display, window, "Vocal Enhancer");
    XClassHint classHint{const_cast<char*>("vocal-enhancer"), const_cast<char*>("VocalEnhancer")};
    XSetClassHint(display, window, &classHint);
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent e;;) {
        XNextEvent(display, &e);
        if (e.type == MapNotify)
            break;
    }

    if (plugin.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)) == 0) {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
        runtimeError(path + " could not open its editor");
    }

    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::atomic<bool> stopAudio{false};
    std::thread audio;
    if (!input.left.empty()) {
        plugin.resume();
        audio = std::thread([&] { stream(plugin, input, stopAudio); });
    }

    // The GUI loop: window events, then the editor's idle.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    bool open = true;
    while (open && !gStop && (seconds == 0.0 || Clock::now() < end)) {
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == ClientMessage && Atom(e.xclient.data.l[0]) == deleteWindow)
                open = false;
            if (e.type == DestroyNotify && e.xdestroywindow.window == window)
                open = false;
        }
        plugin.dispatch(effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMilliseconds));
    }

    stopAudio.store(true);
    if (audio.joinable())
        audio.join();
    plugin.dispatch(effEditClose);
    if (!input.left.empty())
        plugin.suspend();
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}

} // namespace vehost
