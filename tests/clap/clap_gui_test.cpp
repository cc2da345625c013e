// The CLAP panel in a real X11 window under Xvfb: embedded through
// gui.set_parent into a window of the test host, kept alive by the host's
// timer, and driven by xdotool. A user's change on the panel reaches the
// plug-in at once and the host as a gesture: begin, the values, end.
#include "clap_test_host.h"

#include "contract/meter_table.h"
#include "contract/parameters.h"
#include "editor/layout.h"

#include <gtest/gtest.h>

#include "tests/common/x11_window.h"

#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using claptest::ClapHost;
using claptest::EventList;
using Clock = std::chrono::steady_clock;

namespace {

// One output event reduced to what the tests compare; value stays 0.0 for gesture events, which
// carry none.
struct Seen {
    uint16_t type;
    clap_id id;
    double value;
};

class ClapGui : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        parent = xtest::openHostWindow(display, 700, 260, false);

        host.offerTimers = hostHasTimers();
        ASSERT_NE(host.create(), nullptr) << host.loadError();
        ASSERT_TRUE(host.activate());
        gui = host.extension<clap_plugin_gui>(CLAP_EXT_GUI);
        timers = host.extension<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT);
        ASSERT_NE(gui, nullptr);
        ASSERT_NE(timers, nullptr);
        ASSERT_TRUE(gui->create(host.plugin(), CLAP_WINDOW_API_X11, false));
        clap_window window{CLAP_WINDOW_API_X11, {nullptr}};
        window.x11 = parent;
        ASSERT_TRUE(gui->set_parent(host.plugin(), &window));
        ASSERT_TRUE(gui->show(host.plugin()));
        ASSERT_EQ(host.timerPeriods.size(), hostHasTimers() ? 1u : 0u);
        pump(300);
    }

    virtual bool hostHasTimers() const { return true; }

    void TearDown() override {
        if (display == nullptr)
            return;
        if (gui != nullptr && host.plugin() != nullptr)
            gui->destroy(host.plugin());
        host.destroyPlugin();
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }

    // The host's main loop for `ms`: its own events, and the plug-in's timer
    // at the period it asked for.
    void pump(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        do {
            if (!host.timerPeriods.empty() && host.plugin() != nullptr)
                timers->on_timer(host.plugin(),
                                 static_cast<clap_id>(host.timerPeriods.size() - 1)); // the latest
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
            }
            std::this_thread::sleep_for(
                std::chrono::milliseconds(host.timerPeriods.empty() ? 30 : host.timerPeriods[0]));
        } while (Clock::now() < end);
    }

    // xdotool with `arguments` while the host's loop goes on.
    void xdotool(const std::string& arguments) {
        EXPECT_EQ(xtest::runXdotool(arguments, [&] { pump(10); }), "");
        pump(250);
    }

    std::string at(int x, int y) { return xtest::pointerAt(parent, x, y); }

    // What the plug-in reports to the host at its next flush.
    std::vector<Seen> reported() {
        EventList out;
        host.flush(nullptr, &out);
        std::vector<Seen> seen;
        for (size_t i = 0; i < out.size(); ++i) {
            const clap_event_header* e = out.at(i);
            if (e->type == CLAP_EVENT_PARAM_VALUE) {
                const auto* v = reinterpret_cast<const clap_event_param_value*>(e);
                seen.push_back({e->type, v->param_id, v->value});
            } else {
                // Any event that is not a value is read as a gesture, so a further event type from
                // the plug-in would need its own branch here.
                const auto* g = reinterpret_cast<const clap_event_param_gesture*>(e);
                seen.push_back({e->type, g->param_id, 0.0});
            }
        }
        return seen;
    }

    ClapHost host;
    Display* display = nullptr;
    Window parent = 0;
    const clap_plugin_gui* gui = nullptr;
    const clap_plugin_timer_support* timers = nullptr;
};

TEST_F(ClapGui, AButtonClickIsOneGestureWithItsValue) {
    const ControlDescriptor& button = controlRow(firstRowWithTag(kEq1On));
    ASSERT_EQ(host.paramValue(kEq1On), 0.0);
    // Taken as a baseline because setting up may already have requested flushes.
    const int flushesBefore = host.requestFlushCalls;
    xdotool(at(button.x + button.width / 2, button.y + button.height / 2) + " click 1");
    // Read before reported() flushes, which shows that the click reached the plug-in without
    // waiting for the host.
    EXPECT_EQ(host.paramValue(kEq1On), 1.0);
    EXPECT_GT(host.requestFlushCalls, flushesBefore);
    const std::vector<Seen> seen = reported();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(seen[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(seen[1].value, 1.0);
    EXPECT_EQ(seen[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    for (const Seen& s : seen)
        EXPECT_EQ(s.id, static_cast<clap_id>(kEq1On));
    // Reported once: the next flush has nothing more.
    EXPECT_TRUE(reported().empty());
}

TEST_F(ClapGui, AKnobDragReportsItsValuesInsideOneGesture) {
    const ControlDescriptor& knob = controlRow(firstRowWithTag(kOutputGain));
    const double before = host.paramValue(kOutputGain);
    const int x = knob.x + knob.width / 2, y = knob.y + knob.height / 2;
    // The pauses let the timer run between press, move and release, so the panel can see the drag
    // in steps.
    xdotool(at(x, y) + " mousedown 1 sleep 0.2 " + at(x + 10, y - 20) + " sleep 0.3 mouseup 1");
    const double after = host.paramValue(kOutputGain);
    EXPECT_NE(after, before);
    const std::vector<Seen> seen = reported();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(seen.back().type, CLAP_EVENT_PARAM_GESTURE_END);
    for (size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_EQ(seen[i].type, CLAP_EVENT_PARAM_VALUE);
    // The last value sits just before the end event, at index 3 of 5 for example, and must be the
    // one the plug-in kept.
    EXPECT_EQ(seen[seen.size() - 2].value, after);
    for (const Seen& s : seen)
        EXPECT_EQ(s.id, static_cast<clap_id>(kOutputGain));
}

// A change from the host shows on the panel: the panel's own next change
// starts from it.
TEST_F(ClapGui, HostChangesReachThePanel) {
    EventList in;
    in.addParamValue(0, kEq1On, 1.0);
    host.flush(&in, nullptr);
    // Gives the panel timer calls in which to take over the new value before the click.
    pump(200);
    const ControlDescriptor& button = controlRow(firstRowWithTag(kEq1On));
    xdotool(at(button.x + button.width / 2, button.y + button.height / 2) + " click 1");
    // A panel still holding 0.0 would have switched to 1.0 instead.
    EXPECT_EQ(host.paramValue(kEq1On), 0.0); // the click switched it off again
}

// The host's set_scale(2) on the open panel: the host is asked for the new
// size, the panel's window is 1238 x 412, and a click at twice a button's
// place toggles it.
TEST_F(ClapGui, SetScaleTwoShowsThePanelAtTwiceItsSize) {
    ASSERT_TRUE(gui->set_scale(host.plugin(), 2.0));
    pump(300);
    ASSERT_EQ(host.resizeRequests.size(), 1u);
    EXPECT_EQ(host.resizeRequests[0], std::make_pair(1238u, 412u));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(host.plugin(), &width, &height));
    EXPECT_EQ(width, 1238u);
    EXPECT_EQ(height, 412u);
    XResizeWindow(display, parent, 1238, 412);
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(display, parent, &root, &up, &children, &count));
    ASSERT_EQ(count, 1u);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, children[0], &attributes));
    XFree(children);
    EXPECT_EQ(attributes.width, 1238);
    EXPECT_EQ(attributes.height, 412);
    pump(200);

    const ControlDescriptor& button = controlRow(firstRowWithTag(kEq1On));
    xdotool(at(2 * button.x + button.width, 2 * button.y + button.height) + " click 1");
    EXPECT_EQ(host.paramValue(kEq1On), 1.0);
    // Just outside the button at twice its size, nothing.
    xdotool(at(2 * button.right() + 3, 2 * button.y + button.height) + " click 1");
    EXPECT_EQ(host.paramValue(kEq1On), 1.0);
}

// A host that destroys the plug-in from inside request_flush, which the
// plug-in calls during a knob drag (inside the host's timer call): the panel
// closes at once, the drag ends, and the plug-in is freed only when the
// timer call returns (ASan sees any use after that in the sanitizer stage).
TEST_F(ClapGui, DestroyFromRequestFlushDuringAKnobDrag) {
    const ControlDescriptor& knob = controlRow(firstRowWithTag(kOutputGain));
    const int x = knob.x + knob.width / 2, y = knob.y + knob.height / 2;
    host.onRequestFlush = [&] {
        host.onRequestFlush = nullptr;
        gui = nullptr; // destroyed with the plug-in
        host.destroyPlugin();
    };
    xdotool(at(x, y) + " mousedown 1 sleep 0.2 " + at(x + 10, y - 20) + " sleep 0.2 " + at(x + 20, y - 40) +
            " sleep 0.3 mouseup 1");
    EXPECT_EQ(host.plugin(), nullptr);
    EXPECT_EQ(host.unregisteredTimers, 1);
    // The host goes on: a new instance in the same window works.
    ASSERT_NE(host.create(), nullptr);
    gui = host.extension<clap_plugin_gui>(CLAP_EXT_GUI);
    timers = host.extension<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT);
    ASSERT_TRUE(gui->create(host.plugin(), CLAP_WINDOW_API_X11, false));
    clap_window window{CLAP_WINDOW_API_X11, {nullptr}};
    window.x11 = parent;
    ASSERT_TRUE(gui->set_parent(host.plugin(), &window));
    pump(300);
    const ControlDescriptor& button = controlRow(firstRowWithTag(kEq1On));
    xdotool(this->at(button.x + button.width / 2, button.y + button.height / 2) + " click 1");
    EXPECT_EQ(host.paramValue(kEq1On), 1.0);
}

// The meters follow the sound: one block with a signal after silence shows on
// the panel's input meter (a CLAP host reports no output latency, so the
// block's values are delivered with it, not 15000 samples later).
TEST_F(ClapGui, OneBlockAfterSilenceShowsOnTheInputMeter) {
    const ControlDescriptor& meter = controlRow(firstRowWithTag(kMeterNumberInputLevel));
    const auto pixels = [&] {
        pump(200);
        XImage* image = XGetImage(display, parent, meter.x, meter.y, unsigned(meter.width),
                                  unsigned(meter.height), AllPlanes, ZPixmap);
        std::vector<unsigned long> values;
        if (image == nullptr)
            return values;
        for (int y = 0; y < meter.height; ++y)
            for (int x = 0; x < meter.width; ++x)
                values.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return values;
    };
    constexpr uint32_t kBlock = 512;
    std::vector<float> silence(kBlock, 0.0f), signal(kBlock), out(kBlock);
    for (uint32_t i = 0; i < kBlock; ++i)
        signal[i] = float(0.7 * std::sin(0.05 * i));
    float* outs[2] = {out.data(), out.data()};
    const float* quiet[2] = {silence.data(), silence.data()};
    for (int block = 0; block < 4; ++block)
        host.process(quiet, outs, kBlock);
    const std::vector<unsigned long> before = pixels();
    ASSERT_FALSE(before.empty());
    const float* loud[2] = {signal.data(), signal.data()};
    host.process(loud, outs, kBlock);
    EXPECT_NE(pixels(), before);
}

// A host without timer support: the panel drives itself (the fallback that
// steps in when no host idles it), so clicks and drags still work.
class ClapGuiWithoutTimers : public ClapGui {
  protected:
    bool hostHasTimers() const override { return false; }
};

TEST_F(ClapGuiWithoutTimers, ThePanelDrivesItself) {
    const ControlDescriptor& button = controlRow(firstRowWithTag(kEq1On));
    xdotool(at(button.x + button.width / 2, button.y + button.height / 2) + " click 1");
    EXPECT_EQ(host.paramValue(kEq1On), 1.0);
    const ControlDescriptor& knob = controlRow(firstRowWithTag(kOutputGain));
    const double before = host.paramValue(kOutputGain);
    const int x = knob.x + knob.width / 2, y = knob.y + knob.height / 2;
    xdotool(at(x, y) + " mousedown 1 sleep 0.3 " + at(x + 10, y - 20) + " sleep 0.3 mouseup 1");
    EXPECT_NE(host.paramValue(kOutputGain), before);
}

} // namespace
