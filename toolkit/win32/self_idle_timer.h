// The Win32 backend's fallback for hosts that never idle the editor: a timer
// of the frame's window. The host's own message loop dispatches its WM_TIMER
// messages on the GUI thread, where each calls the editor's selfIdle(),
// which runs a pass only while no host idle call does (the passes take
// turns, see toolkit/GUIEditor.h). A timer message that arrives while a
// press is being handled waits: the press's drag loop runs the periodic work
// through its idle hook.
#pragma once

#include "toolkit/backend.h"

#include <cstdint>

namespace win32 {

class SelfIdleTimer {
  public:
    SelfIdleTimer() = default;
    ~SelfIdleTimer() { stop(); }
    SelfIdleTimer(const SelfIdleTimer&) = delete;
    SelfIdleTimer& operator=(const SelfIdleTimer&) = delete;

    // Starts the timer on `window` (an HWND) for `client`, every
    // toolkit::kSelfIdlePace ms. False when there is no window or no timer:
    // then there is no fallback.
    bool start(SelfIdleClient& client, void* window);
    // Ends it. Its passes run on the window's thread, so none is under way
    // unless this is called from inside one, which then ends when it returns.
    void stop();
    // The window was destroyed, and its timer with it.
    void windowGone() { window = nullptr; }

    // A WM_TIMER message of the window with `timerId`: true when it is the
    // fallback's. Unless `pressUnderWay`, it runs a pass inside
    // frame.enter() / frame.leave(); the host may close the panel from
    // inside it, and the frame, its backend and this timer then end at
    // leave(), after which nothing of them is touched.
    bool onTimer(uintptr_t timerId, CFrame& frame, bool pressUnderWay);

  private:
    SelfIdleClient* client = nullptr; // while the timer runs
    void* window = nullptr;
};

} // namespace win32
