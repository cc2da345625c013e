// The editor's fallback for hosts that do not idle it, in-process in a real
// X11 window: the host here is the test itself, which idles the editor only
// when a test says so. Every backend of the panel is wrapped so that the test
// sees each present (where, on which thread) and notices two threads working
// on the panel at once; xdotool plays the user.
//
// Runs under Xvfb (see CMakeLists.txt), also built with ThreadSanitizer;
// without a display it is skipped.
#include "contract/parameters.h"
#include "editor/layout.h"
#include "formats/vst2/vst2_editor.h"
#include "formats/vst2/vst2_effect.h"
#include "toolkit/CFrame.h"
#include "toolkit/backend.h"
#include "toolkit/x11/X11Backend.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include "tests/common/x11_window.h"

#ifndef VE_XDOTOOL
#define VE_XDOTOOL "xdotool"
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ------------------------------------------------------------ the recorder

struct Present {
    CRect area;
    std::thread::id thread;
};

// What the wrapped backends saw. One recorder for the process: the backend
// factory is a plain function.
struct Recorder {
    std::mutex mutex;
    std::vector<Present> presents;
    int overlaps = 0; // calls into a backend while another thread was inside one
    int depth = 0;
    std::thread::id inside;

    void enter() {
        std::lock_guard<std::mutex> lock(mutex);
        if (depth > 0 && inside != std::this_thread::get_id())
            ++overlaps;
        if (depth++ == 0)
            inside = std::this_thread::get_id();
    }
    void leave() {
        std::lock_guard<std::mutex> lock(mutex);
        --depth;
    }
    void present(const CRect& area) {
        std::lock_guard<std::mutex> lock(mutex);
        presents.push_back({area, std::this_thread::get_id()});
    }
    size_t presentCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return presents.size();
    }
    // Presents since the first `from` that show part of `area`.
    int presentsOf(const CRect& area, size_t from) {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (size_t i = from; i < presents.size(); ++i)
            n += presents[i].area.intersect(area).isEmpty() ? 0 : 1;
        return n;
    }
    int overlapCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return overlaps;
    }
};
Recorder recorder;

// The X11 backend with every call noted.
class RecordingBackend : public FrameBackend {
    struct Turn {
        Turn() { recorder.enter(); }
        ~Turn() { recorder.leave(); }
    };
    template <class F> static auto noted(F f) {
        Turn turn;
        return f();
    }

  public:
    explicit RecordingBackend(std::unique_ptr<FrameBackend> inner) : inner(std::move(inner)) {}

    PixelBuffer framebuffer() override { return inner->framebuffer(); }
    void present(const CRect& area) override {
        Turn turn;
        recorder.present(area);
        inner->present(area);
    }
    void processEvents() override {
        Turn turn;
        inner->processEvents();
    }
    int32_t mouseButtons() override {
        return noted([&] { return inner->mouseButtons(); });
    }
    CPoint pointerPosition() override {
        return noted([&] { return inner->pointerPosition(); });
    }
    CPoint pointerScreenPosition() override {
        return noted([&] { return inner->pointerScreenPosition(); });
    }
    void setPointerScreenPosition(CPoint where) override {
        Turn turn;
        inner->setPointerScreenPosition(where);
    }
    void setPointerVisible(bool visible) override {
        Turn turn;
        inner->setPointerVisible(visible);
    }
    void setCursor(CCursorType cursor) override {
        Turn turn;
        inner->setCursor(cursor);
    }
    bool isKeyDown(int32_t key) override {
        return noted([&] { return inner->isKeyDown(key); });
    }
    bool hasKeyboardFocus() override {
        return noted([&] { return inner->hasKeyboardFocus(); });
    }
    void startSelfIdle(SelfIdleClient& client) override { inner->startSelfIdle(client); }
    void stopSelfIdle() override { inner->stopSelfIdle(); }

  private:
    std::unique_ptr<FrameBackend> inner;
};

std::unique_ptr<FrameBackend> recordingFactory(CFrame& frame, void* parent, int32_t width, int32_t height) {
    auto inner = x11::createBackend(frame, parent, width, height);
    if (!inner)
        return nullptr;
    return std::make_unique<RecordingBackend>(std::move(inner));
}

// ------------------------------------------------------------ the host

struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    float value;
    std::thread::id thread;
};

class Host;
Host* currentHost = nullptr;

class Host {
  public:
    Host() { currentHost = this; }
    ~Host() { currentHost = nullptr; }

    std::vector<HostCall> editCalls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    void clearCalls() {
        std::lock_guard<std::mutex> lock(mutex);
        calls.clear();
    }
    using EditHandler = std::function<void(AEffect*, const HostCall&)>;
    // Called for every later begin-edit, automate and end-edit, after it is noted.
    void setOnEdit(EditHandler handler) {
        std::lock_guard<std::mutex> lock(mutex);
        onEdit = std::move(handler);
    }

    static VstIntPtr VST_CALLBACK callback(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr, void*,
                                           float opt) {
        if (opcode == audioMasterVersion)
            return 2400;
        if (opcode == audioMasterGetOutputLatency)
            return 64; // meters flow all the time
        if (currentHost == nullptr ||
            (opcode != audioMasterAutomate && opcode != audioMasterBeginEdit && opcode != audioMasterEndEdit))
            return 0;
        const HostCall call{opcode, index, opt, std::this_thread::get_id()};
        EditHandler handler;
        {
            std::lock_guard<std::mutex> lock(currentHost->mutex);
            currentHost->calls.push_back(call);
            handler = currentHost->onEdit;
        }
        if (handler)
            handler(e, call);
        return 0;
    }

  private:
    std::mutex mutex;
    std::vector<HostCall> calls;
    EditHandler onEdit;
};

// Threads of this process now.
int threadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

// The count once no thread is still ending: a thread just joined may be
// counted for a moment after its join returns.
int settledThreadCount() {
    int count = threadCount();
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int again = threadCount();
        if (again == count)
            break;
        count = again;
    }
    return count;
}

// Waits up to `limit` for `done`, doing `meanwhile` every 10 ms.
template <class Done>
bool waitFor(Done done, milliseconds limit, const std::function<void()>& meanwhile = {}) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        if (meanwhile)
            meanwhile();
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

constexpr int kGateButton = 0;     // tag 0
constexpr int kThresholdKnob = 18; // tag 11
int outputKnobRow() {
    for (int r = 0; r < kControlCount; ++r)
        if (kControlTable[r].tag == kOutputGain)
            return r;
    return -1;
}

CPoint centre(int row) {
    const ControlDescriptor& d = kControlTable[row];
    return {d.x + d.width / 2, d.y + d.height / 2};
}

class X11Fallback : public ::testing::Test {
  protected:
    static constexpr int kParentWidth = 700;
    static constexpr int kParentHeight = 260;

    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        parent = xtest::openHostWindow(display, kParentWidth, kParentHeight, true);
        toolkit::setFrameBackendFactory(&recordingFactory);
        xdotool(at(kParentWidth - 10, kParentHeight - 10)); // off the panel
        // A thread started and ended first: a sanitizer's own helper thread,
        // which starts with the first thread of the process, is counted.
        std::thread([] {}).join();
        threadsBefore = settledThreadCount();
        makeEffect();
    }

    void TearDown() override {
        if (display == nullptr)
            return;
        if (effect != nullptr)
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        toolkit::setFrameBackendFactory(nullptr);
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }

    void makeEffect() {
        auto* made = new Vst2Effect(&Host::callback);
        editor = new Vst2Editor(made); // owned by the effect
        effect = made->getAeffect();
    }
    VstIntPtr dispatch(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr) {
        return effect->dispatcher(effect, opcode, 0, value, ptr, 0.0f);
    }
    bool openPanel() { return dispatch(effEditOpen, 0, reinterpret_cast<void*>(parent)) == 1; }
    // The host's GUI loop: idles the editor every 10 ms for `ms`.
    void idleFor(int ms) {
        waitFor([] { return false; }, milliseconds(ms), [&] { dispatch(effEditIdle); });
    }
    bool awaitFallback() {
        return waitFor([&] { return editor->isSelfIdleDriving(); }, milliseconds(2000));
    }

    std::string at(int x, int y) { return xtest::pointerAt(parent, x, y); }
    // Runs xdotool to its end, the host's idle going on meanwhile if `idling`.
    void xdotool(const std::string& arguments, bool idling = false) {
        EXPECT_EQ(xtest::runXdotool(
                      arguments,
                      [&] {
                          if (idling)
                              dispatch(effEditIdle);
                      },
                      VE_XDOTOOL),
                  "");
    }
    // A click on the gate button; answers once the value has changed.
    void clickGate(bool idling) {
        const float before = effect->getParameter(effect, kGateOn);
        const CPoint b = centre(kGateButton);
        xdotool(at(b.x, b.y) + " click 1 " + at(kParentWidth - 10, kParentHeight - 10), idling);
        EXPECT_TRUE(waitFor([&] { return effect->getParameter(effect, kGateOn) != before; },
                            milliseconds(1000),
                            [&] {
                                if (idling)
                                    dispatch(effEditIdle);
                            }));
    }
    std::vector<HostCall> automations() {
        std::vector<HostCall> out;
        for (const HostCall& c : host.editCalls())
            if (c.opcode == audioMasterAutomate)
                out.push_back(c);
        return out;
    }

    Display* display = nullptr;
    Window parent = 0;
    Host host;
    AEffect* effect = nullptr;
    CEffectEditor* editor = nullptr;
    int threadsBefore = 0;
};

// The host idles, stops, starts again: each click acts once, from the thread
// that drives the panel then, and each change of a value is painted once,
// also when it falls right on a switch-over.
TEST_F(X11Fallback, SwitchOverBothWaysLosesNoPressAndPaintsEachChangeOnce) {
    const std::thread::id gui = std::this_thread::get_id();
    const CRect knob = rowRect(kControlTable[outputKnobRow()]);
    ASSERT_TRUE(openPanel());

    // 1. No idle calls: the fallback paints the panel and handles the click.
    ASSERT_TRUE(awaitFallback());
    EXPECT_TRUE(waitFor([] { return recorder.presentCount() > 0; }, milliseconds(1000)));
    clickGate(false);
    ASSERT_EQ(automations().size(), 1u);
    EXPECT_NE(automations()[0].thread, gui);
    EXPECT_FLOAT_EQ(automations()[0].value, 1.0f);

    // 2. A change, and at once the host idles: painted once, the host takes over.
    size_t from = recorder.presentCount();
    effect->setParameter(effect, kOutputGain, 0.25f);
    idleFor(400);
    EXPECT_EQ(recorder.presentsOf(knob, from), 1);
    EXPECT_FALSE(editor->isSelfIdleDriving());
    host.clearCalls();
    clickGate(true);
    ASSERT_EQ(automations().size(), 1u);
    EXPECT_EQ(automations()[0].thread, gui);
    EXPECT_FLOAT_EQ(automations()[0].value, 0.0f);

    // 3. The host stops idling right after a change: the fallback paints it, once.
    from = recorder.presentCount();
    effect->setParameter(effect, kOutputGain, 0.75f);
    dispatch(effEditIdle);
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(recorder.presentsOf(knob, from), 1);
    EXPECT_TRUE(editor->isSelfIdleDriving());
    host.clearCalls();
    clickGate(false);
    ASSERT_EQ(automations().size(), 1u);
    EXPECT_NE(automations()[0].thread, gui);

    EXPECT_EQ(recorder.overlapCount(), 0);
    dispatch(effEditClose);
    EXPECT_EQ(settledThreadCount(), threadsBefore);
}

// A knob held down in a host that never idles: the drag loop runs on the
// fallback's thread. The host closes the panel meanwhile: close ends the
// drag (end-edit follows begin-edit) and returns with the thread gone.
TEST_F(X11Fallback, CloseEndsADragOfTheFallbackAndJoinsItsThread) {
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(awaitFallback());
    const CPoint k = centre(kThresholdKnob);
    xdotool(at(k.x, k.y - 6) + " mousedown 1");
    ASSERT_TRUE(waitFor(
        [&] {
            const auto calls = host.editCalls();
            return !calls.empty() && calls.front().opcode == audioMasterBeginEdit;
        },
        milliseconds(2000)));
    // Close must not wait for the drag to end by itself (it would never end:
    // the button stays down); the bound is loose for a busy machine.
    const auto start = Clock::now();
    dispatch(effEditClose);
    EXPECT_LT(Clock::now() - start, milliseconds(10000));
    EXPECT_FALSE(editor->isOpened());
    EXPECT_EQ(settledThreadCount(), threadsBefore);
    const auto calls = host.editCalls();
    EXPECT_EQ(calls.back().opcode, audioMasterEndEdit);
    EXPECT_EQ(calls.back().index, kCompThreshold);
    xdotool("mouseup 1");
}

// The host answers the click's automation by closing the panel, or the whole
// plug-in, from inside the callback: on the fallback's thread when the host
// never idles, on its own GUI thread inside its idle call (the fallback's
// thread resting) when it does. Nothing runs on freed memory, the thread
// ends, and a panel opened afterwards works.
TEST_F(X11Fallback, CloseFromInsideAHostCallback) {
    struct Case {
        const char* name;
        VstInt32 closing;
        bool idling;
    };
    const Case cases[] = {
        {"effEditClose on the fallback's thread", effEditClose, false},
        {"effEditClose inside the host's idle", effEditClose, true},
        {"effClose on the fallback's thread", effClose, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (effect == nullptr)
            makeEffect();
        ASSERT_TRUE(openPanel());
        if (c.idling)
            idleFor(300);
        else
            ASSERT_TRUE(awaitFallback());
        const float before = effect->getParameter(effect, kGateOn);
        std::atomic<bool> closed{false};
        std::atomic<bool> onGuiThread{false};
        const std::thread::id gui = std::this_thread::get_id();
        host.setOnEdit([&](AEffect* e, const HostCall& call) {
            if (call.opcode == audioMasterAutomate && !closed.load()) {
                onGuiThread.store(call.thread == gui);
                e->dispatcher(e, c.closing, 0, 0, nullptr, 0.0f);
                closed.store(true);
            }
        });
        const CPoint b = centre(kGateButton);
        xdotool(at(b.x, b.y) + " click 1 " + at(kParentWidth - 10, kParentHeight - 10), c.idling);
        ASSERT_TRUE(waitFor([&] { return closed.load(); }, milliseconds(2000),
                            [&] {
                                if (c.idling)
                                    dispatch(effEditIdle);
                            }));
        host.setOnEdit(nullptr);
        EXPECT_EQ(onGuiThread.load(), c.idling);
        EXPECT_TRUE(waitFor([&] { return threadCount() == threadsBefore; }, milliseconds(2000)));
        if (c.closing == effClose) {
            effect = nullptr; // destroyed by the host's effClose
            editor = nullptr;
            continue;
        }
        EXPECT_FALSE(editor->isOpened());
        EXPECT_NE(effect->getParameter(effect, kGateOn), before);
        ASSERT_TRUE(openPanel());
        ASSERT_TRUE(awaitFallback());
        clickGate(false);
        EXPECT_EQ(effect->getParameter(effect, kGateOn), before);
        dispatch(effEditClose);
    }
    EXPECT_EQ(recorder.overlapCount(), 0);
}

// 100 opens and closes while the audio thread sends meter values, closed at
// every stage of the fallback: resting, just started driving, during host
// idle calls, at once after open.
TEST_F(X11Fallback, OpenCloseCyclesWithTheFallbackRunning) {
    std::atomic<bool> done{false};
    std::thread audio([&] {
        constexpr int kBlock = 64;
        std::vector<float> l(kBlock), r(kBlock), ol(kBlock), orr(kBlock);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        uint32_t t = 0;
        while (!done.load()) {
            for (int i = 0; i < kBlock; ++i, ++t)
                l[size_t(i)] = r[size_t(i)] = 1.1f * std::sin(float(t) * 0.05f);
            effect->processReplacing(effect, in, out, kBlock);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    dispatch(effMainsChanged, 1);
    int driven = 0;
    for (int cycle = 0; cycle < 100; ++cycle) {
        ASSERT_TRUE(openPanel()) << cycle;
        switch (cycle % 4) {
        case 0:
            if (cycle % 20 == 0) {
                ASSERT_TRUE(awaitFallback()) << cycle;
                ++driven;
                std::this_thread::sleep_for(milliseconds(cycle % 40 == 0 ? 40 : 3));
            }
            break;
        case 1:
            idleFor(20);
            break;
        case 2:
            std::this_thread::sleep_for(milliseconds(cycle % 7));
            break;
        default:
            break; // closed at once
        }
        dispatch(effEditClose);
        ASSERT_FALSE(editor->isOpened());
    }
    done.store(true);
    audio.join();
    EXPECT_EQ(driven, 5);
    EXPECT_EQ(settledThreadCount(), threadsBefore);
    EXPECT_EQ(recorder.overlapCount(), 0);
}

} // namespace
