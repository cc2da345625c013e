/*
 * Plays a person's input to a frame from a queue of steps. A ScriptedUser puts its own clock and
 * backend factory into the toolkit, so a frame opened with the user's address as parent gets a
 * backend that reads buttons, pointer and keys straight from the user's fields. Each
 * processEvents() call reaches poll(), which runs one step that changes those fields, and the next
 * query sees the result.
 */
#include "toolkit/headless/ScriptedUser.h"

#include "toolkit/CFrame.h"
#include "toolkit/clock.h"

namespace headless {

namespace {

uint32_t userClock(void* context) {
    return static_cast<ScriptedUser*>(context)->time;
}

// A headless framebuffer whose input is a scripted user's.
class ScriptedBackend final : public HeadlessBackend {
  public:
    ScriptedBackend(int32_t width, int32_t height, ScriptedUser& u)
        : HeadlessBackend(width, height), user(u) {}

    void processEvents() override { user.poll(); }
    int32_t mouseButtons() override { return user.buttons; }
    CPoint pointerPosition() override { return user.pointer; }
    CPoint pointerScreenPosition() override { return user.screenPointer(); }
    void setPointerScreenPosition(CPoint where) override {
        ++user.warpCount;
        // Back to frame coordinates, the inverse of screenPointer(): with the origin at (200,
        // 100), a warp to (240, 130) puts the pointer at (40, 30).
        user.pointer = where.offset(-user.screenOrigin.x, -user.screenOrigin.y);
    }
    void setPointerVisible(bool visible) override {
        if (visible)
            ++user.showCount;
        else
            ++user.hideCount;
        user.pointerVisible = visible;
    }
    void setCursor(CCursorType c) override { user.cursor = c; }
    bool isKeyDown(int32_t virtualKey) override { return user.keysDown.count(virtualKey) != 0; }
    bool hasKeyboardFocus() override { return user.focus; }

  private:
    // Not owned: the user must outlive the frames opened on it.
    ScriptedUser& user;
};

// The parent window, if not null, is the ScriptedUser that plays the user.
std::unique_ptr<FrameBackend> createScriptedBackend(CFrame& frame, void* parentWindow, int32_t width,
                                                    int32_t height) {
    if (parentWindow == nullptr)
        return createBackend(frame, nullptr, width, height);
    return std::make_unique<ScriptedBackend>(width, height, *static_cast<ScriptedUser*>(parentWindow));
}

} // namespace

ScriptedUser::ScriptedUser(uint32_t startTime) : time(startTime) {
    // The replaced clock is a function pointer kept as void*; the destructor casts it back to
    // TickSource.
    previousSource = reinterpret_cast<void*>(toolkit::tickSource(&previousContext));
    toolkit::setTickSource(&userClock, this);
    previousFactory = toolkit::frameBackendFactory();
    toolkit::setFrameBackendFactory(&createScriptedBackend);
}

ScriptedUser::~ScriptedUser() {
    toolkit::setFrameBackendFactory(previousFactory);
    toolkit::setTickSource(reinterpret_cast<toolkit::TickSource>(previousSource), previousContext);
}

void ScriptedUser::press(CFrame& frame, CPoint where, int32_t state) {
    pointer = where;
    buttons = state;
    frame.onMouseDown(where);
    // Clears modifiers too, whereas thenRelease() keeps them.
    buttons = 0;
}

ScriptedUser& ScriptedUser::then(std::function<void(ScriptedUser&)> step) {
    steps.push_back(std::move(step));
    return *this;
}

ScriptedUser& ScriptedUser::thenMoveTo(int32_t x, int32_t y) {
    return then([x, y](ScriptedUser& u) { u.moveTo(x, y); });
}

ScriptedUser& ScriptedUser::thenMoveBy(int32_t dx, int32_t dy) {
    return then([dx, dy](ScriptedUser& u) { u.pointer = u.pointer.offset(dx, dy); });
}

ScriptedUser& ScriptedUser::thenSetButtons(int32_t state) {
    return then([state](ScriptedUser& u) { u.buttons = state; });
}

ScriptedUser& ScriptedUser::thenRelease() {
    return then([](ScriptedUser& u) { u.buttons &= ~kMouseButtonMask; });
}

ScriptedUser& ScriptedUser::thenWait(uint32_t milliseconds) {
    return then([milliseconds](ScriptedUser& u) { u.advance(milliseconds); });
}

ScriptedUser& ScriptedUser::thenIdle(int32_t passes) {
    // Zero or negative passes queue nothing.
    for (int32_t i = 0; i < passes; ++i)
        then([](ScriptedUser&) {});
    return *this;
}

void ScriptedUser::poll() {
    ++pollCount;
    if (steps.empty()) {
        // Only the mouse bits go: kLButton | kShift (9) becomes kShift (8).
        buttons &= ~kMouseButtonMask;
        return;
    }
    // Taken off the queue before it runs, so a step may itself queue or clear steps without
    // destroying the function being executed.
    auto step = std::move(steps.front());
    steps.pop_front();
    step(*this);
}

} // namespace headless
