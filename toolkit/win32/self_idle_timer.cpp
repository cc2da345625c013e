/*
 * Runs the editor's periodic pass from a window timer: start() arms it, onTimer() answers its
 * messages, and stop() disarms it while the window still exists.
 */
#include "toolkit/win32/self_idle_timer.h"

#include "toolkit/CFrame.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace win32 {

namespace {

// The fallback's timer on the frame's window.
constexpr UINT_PTR kSelfIdleTimer = 1;

} // namespace

bool SelfIdleTimer::start(SelfIdleClient& idled, void* frameWindow) {
    stop();
    if (frameWindow == nullptr)
        return false;
    window = frameWindow;
    client = &idled;
    // With no callback given, each expiry arrives as a WM_TIMER message for the window.
    return SetTimer(static_cast<HWND>(window), kSelfIdleTimer, toolkit::kSelfIdlePace, nullptr) != 0;
}

void SelfIdleTimer::stop() {
    // After windowGone() there is no handle left to kill the timer on.
    if (client != nullptr && window != nullptr)
        KillTimer(static_cast<HWND>(window), kSelfIdleTimer);
    client = nullptr;
}

bool SelfIdleTimer::onTimer(uintptr_t timerId, CFrame& frame, bool pressUnderWay) {
    if (timerId != kSelfIdleTimer)
        return false;
    // A skipped pass still returns true, as the message was this timer's.
    if (client != nullptr && !pressUnderWay) {
        CFrame& driven = frame;
        SelfIdleClient* idled = client;
        driven.enter();
        idled->selfIdle();
        driven.leave(); // may have destroyed this timer with its backend
    }
    return true;
}

} // namespace win32
