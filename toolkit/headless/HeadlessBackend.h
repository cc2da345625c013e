// The headless backend: a framebuffer in memory and a scripted user instead
// of a window and a person. Tests and the panel picture use it.
//
// A test makes a ScriptedUser (it becomes the toolkit's clock while it
// lives), opens the editor (or a CFrame) with the user's address as the
// parent window, and drives it:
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
// A frame opened with a null parent window gets a user of its own
// (HeadlessBackend::user()).
#pragma once

#include "toolkit/backend.h"
#include "toolkit/geometry.h"
#include "toolkit/input.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <vector>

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
    CPoint pointer;                 // frame coordinates
    CPoint screenOrigin{200, 100};  // screen position of the frame's top-left corner
    int32_t buttons = 0;            // mouse buttons and modifiers (CButtonState)
    std::set<int32_t> keysDown;     // VST virtual key codes held
    bool focus = true;              // the frame's window has the keyboard focus
    bool pointerVisible = true;
    CCursorType cursor = CCursorType::kArrow;
    uint32_t time;                  // the clock, ms

    // Bookkeeping for tests.
    int32_t hideCount = 0;          // setPointerVisible(false) calls
    int32_t showCount = 0;
    int32_t warpCount = 0;          // setPointerScreenPosition calls
    int32_t pollCount = 0;          // processEvents calls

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
};

class HeadlessBackend : public FrameBackend {
public:
    // `user` null: the backend has a user of its own.
    HeadlessBackend(int32_t width, int32_t height, ScriptedUser* user);

    PixelBuffer framebuffer() override { return {pixels.data(), width, height, width}; }
    void present(const CRect& area) override;
    void processEvents() override { user().poll(); }
    int32_t mouseButtons() override { return user().buttons; }
    CPoint pointerPosition() override { return user().pointer; }
    CPoint pointerScreenPosition() override { return user().screenPointer(); }
    void setPointerScreenPosition(CPoint where) override;
    void setPointerVisible(bool visible) override;
    void setCursor(CCursorType c) override { user().cursor = c; }
    bool isKeyDown(int32_t virtualKey) override { return user().keysDown.count(virtualKey) != 0; }
    bool hasKeyboardFocus() override { return user().focus; }

    ScriptedUser& user() { return externalUser ? *externalUser : *ownUser; }
    uint32_t pixel(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }

    // What was presented: the number of present() calls and the union of
    // their areas since the last resetPresented().
    int32_t presentCount = 0;
    CRect presentedArea;
    void resetPresented() {
        presentCount = 0;
        presentedArea = {};
    }

private:
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;
    ScriptedUser* externalUser;
    std::unique_ptr<ScriptedUser> ownUser;
};

// The factory frames use by default: the parent window, if not null, is the
// ScriptedUser that plays the user.
std::unique_ptr<FrameBackend> createBackend(CFrame& frame, void* parentWindow, int32_t width, int32_t height);

// The headless backend of `frame`, or nullptr if it has another one.
HeadlessBackend* backendOf(CFrame& frame);

} // namespace headless
