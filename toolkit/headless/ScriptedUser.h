// The scripted user: the person at the mouse and keyboard of a headless
// frame, played by a test. Built with the tests only; the plug-in never
// contains it.
//
// While a ScriptedUser lives it is the toolkit's clock (toolkit::ticks), and
// frames open in the headless backend: a frame whose parent window is the
// user's address sees that user's input, one with a null parent window sees
// nobody. A test makes a user, opens the editor (or a CFrame) with the
// user's address as the parent window, and drives it:
//
//   ScriptedUser user;
//   CFrame frame(CRect(0, 0, 619, 206), &user, &editor);
//   user.thenMoveTo(40, 30).thenRelease();      // steps of the drag loop
//   user.press(frame, {43, 40}, kLButton);      // runs the control's loop
//
// The steps queued with then...() run one per pass of a control's drag loop
// (each pass ends with the idle hook, which calls processEvents()); when the
// script runs out while a button is still held, the user lets go of every
// button, so a forgotten release cannot hang a test.
//
// Users live and die in nested order; the clock and the backend factory
// before a user come back when it goes.
#pragma once

#include "toolkit/backend.h"
#include "toolkit/geometry.h"
#include "toolkit/headless/HeadlessBackend.h"
#include "toolkit/input.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <set>

class CFrame;

namespace headless {

class ScriptedUser {
  public:
    // Installs the user's clock as the toolkit clock (toolkit::ticks);
    // `startTime` is its first reading.
    explicit ScriptedUser(uint32_t startTime = 1000);
    ~ScriptedUser();
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    // --- the state the toolkit sees
    CPoint pointer;                // frame coordinates
    CPoint screenOrigin{200, 100}; // screen position of the frame's top-left corner
    int32_t buttons = 0;           // mouse buttons and modifiers (CButtonState)
    std::set<int32_t> keysDown;    // VST virtual key codes held
    bool focus = true;             // the frame's window has the keyboard focus
    bool pointerVisible = true;
    CCursorType cursor = CCursorType::kArrow;
    uint32_t time; // the clock, ms

    // Bookkeeping for tests.
    int32_t hideCount = 0; // setPointerVisible(false) calls
    int32_t showCount = 0;
    int32_t warpCount = 0; // setPointerScreenPosition calls
    int32_t pollCount = 0; // processEvents calls

    // --- acting now
    void moveTo(int32_t x, int32_t y) { pointer = {x, y}; }
    void setButtons(int32_t state) { buttons = state; }
    void pressKey(int32_t virtualKey) { keysDown.insert(virtualKey); }
    void releaseKey(int32_t virtualKey) { keysDown.erase(virtualKey); }
    void advance(uint32_t milliseconds) { time += milliseconds; }
    CPoint screenPointer() const { return pointer.offset(screenOrigin.x, screenOrigin.y); }

    // Presses `state` (buttons and modifiers) at `where` on `frame` and
    // delivers the press (frame.onMouseDown), which runs any drag loop with
    // the queued steps; afterwards every button is released.
    void press(CFrame& frame, CPoint where, int32_t state);

    // --- steps for the next passes of a drag loop (one step per pass)
    ScriptedUser& then(std::function<void(ScriptedUser&)> step);
    ScriptedUser& thenMoveTo(int32_t x, int32_t y);
    ScriptedUser& thenMoveBy(int32_t dx, int32_t dy);
    ScriptedUser& thenSetButtons(int32_t state);
    ScriptedUser& thenRelease();
    ScriptedUser& thenWait(uint32_t milliseconds);
    // Nothing happens during `passes` passes.
    ScriptedUser& thenIdle(int32_t passes);
    size_t pendingSteps() const { return steps.size(); }
    void clearSteps() { steps.clear(); }

    // One poll (the backend's processEvents): runs the next step, or lets go
    // of the buttons when none is left.
    void poll();

  private:
    std::deque<std::function<void(ScriptedUser&)>> steps;
    void* previousSource = nullptr; // the clock this user replaced
    void* previousContext = nullptr;
    FrameBackendFactory previousFactory = nullptr; // the backend factory this user replaced
};

} // namespace headless
