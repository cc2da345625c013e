#include "toolkit/headless/HeadlessBackend.h"

#include "toolkit/CFrame.h"
#include "toolkit/clock.h"

namespace headless {

namespace {
uint32_t userClock(void* context) { return static_cast<ScriptedUser*>(context)->time; }
} // namespace

ScriptedUser::ScriptedUser(uint32_t startTime) : time(startTime) {
    previousSource = reinterpret_cast<void*>(toolkit::tickSource(&previousContext));
    toolkit::setTickSource(&userClock, this);
}

// Users live and die in nested order; the clock before this one comes back.
ScriptedUser::~ScriptedUser() {
    toolkit::setTickSource(reinterpret_cast<toolkit::TickSource>(previousSource), previousContext);
}

void ScriptedUser::press(CFrame& frame, CPoint where, int32_t state) {
    pointer = where;
    buttons = state;
    frame.onMouseDown(where);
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
    for (int32_t i = 0; i < passes; ++i)
        then([](ScriptedUser&) {});
    return *this;
}

void ScriptedUser::poll() {
    ++pollCount;
    if (steps.empty()) {
        buttons &= ~kMouseButtonMask;
        return;
    }
    auto step = std::move(steps.front());
    steps.pop_front();
    step(*this);
}

HeadlessBackend::HeadlessBackend(int32_t w, int32_t h, ScriptedUser* u)
    : width(w > 0 ? w : 0), height(h > 0 ? h : 0), pixels(size_t(width) * size_t(height), 0u), externalUser(u) {
    if (externalUser == nullptr)
        ownUser = std::make_unique<ScriptedUser>();
}

void HeadlessBackend::present(const CRect& area) {
    ++presentCount;
    presentedArea = presentedArea.unite(area);
}

void HeadlessBackend::setPointerScreenPosition(CPoint where) {
    ScriptedUser& u = user();
    ++u.warpCount;
    u.pointer = where.offset(-u.screenOrigin.x, -u.screenOrigin.y);
}

void HeadlessBackend::setPointerVisible(bool visible) {
    ScriptedUser& u = user();
    if (visible)
        ++u.showCount;
    else
        ++u.hideCount;
    u.pointerVisible = visible;
}

std::unique_ptr<FrameBackend> createBackend(CFrame&, void* parentWindow, int32_t width, int32_t height) {
    return std::make_unique<HeadlessBackend>(width, height, static_cast<ScriptedUser*>(parentWindow));
}

HeadlessBackend* backendOf(CFrame& frame) { return dynamic_cast<HeadlessBackend*>(frame.getBackend()); }

} // namespace headless
