// The VST 3 panel in a real X11 window under Xvfb: the view attached to a
// window of the test host, idled by the host's run-loop timer (no thread of
// its own), driven by xdotool. A user's change reaches the host as one
// gesture (begin, perform, end); a host value reaches the panel; a view
// removed from inside the host's answer to an edit closes safely; a view
// attached to a window that does not exist is refused.
#include "vst3_test_host.h"

#include "contract/parameters.h"
#include "editor/layout.h"
#include "formats/vst3/vst3_params.h"

#include <gtest/gtest.h>

#include "tests/common/x11_window.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vst3;
using vst3test::EditCall;
using vst3test::Host;
using Clock = std::chrono::steady_clock;

namespace {

class Vst3Gui : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        parent = xtest::openHostWindow(display, 700, 260, false);

        ASSERT_TRUE(host.create()) << host.error();
        ASSERT_TRUE(host.start());
        view = host.controller()->createView(kEditorViewName);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(host.controller()->createView(kEditorViewName), nullptr); // one view at a time
        ASSERT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
        ViewRect size{};
        ASSERT_EQ(view->getSize(&size), kResultOk);
        EXPECT_EQ(size.right - size.left, 619);
        EXPECT_EQ(size.bottom - size.top, 206);
        ASSERT_EQ(view->setFrame(&host.frame), kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        ASSERT_EQ(host.frame.timers.size(), 1u);
        // The panel's display connection, watched by the host's loop.
        ASSERT_EQ(host.frame.handlers.size(), 1u);
        EXPECT_GE(host.frame.handlers[0].second, 0);
        pump(300);
    }

    void TearDown() override {
        if (display == nullptr)
            return;
        if (view != nullptr) {
            view->removed();
            view->release();
        }
        EXPECT_TRUE(host.frame.timers.empty());
        EXPECT_TRUE(host.frame.handlers.empty());
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }

    // The host's main loop for `ms`: its own events, the plug-in's timer, and
    // the plug-in's file descriptor when it has input.
    void pump(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        do {
            host.frame.fireTimers();
            for (const auto handlers = host.frame.handlers; const auto& [handler, fd] : handlers) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 0) > 0 && !host.frame.handlers.empty())
                    handler->onFDIsSet(fd);
            }
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(
                host.frame.timers.empty() ? 30 : static_cast<int>(host.frame.timers[0].second)));
        } while (Clock::now() < end);
    }

    void xdotool(const std::string& arguments) {
        EXPECT_EQ(xtest::runXdotool(arguments, [&] { pump(10); }), "");
        pump(250);
    }

    std::string at(int x, int y) { return xtest::pointerAt(parent, x, y); }

    std::vector<EditCall> edits(ParamID id) {
        std::vector<EditCall> out;
        for (const EditCall& call : host.handler.calls())
            if (call.kind != EditCall::Restart && call.id == id)
                out.push_back(call);
        return out;
    }

    Host host;
    Display* display = nullptr;
    Window parent = 0;
    IPlugView* view = nullptr;
};

TEST_F(Vst3Gui, AButtonClickIsOneGestureWithItsValue) {
    const ControlDescriptor& button = controlRow(firstRowWithTag(kEq1On));
    ASSERT_EQ(host.controller()->getParamNormalized(kEq1On), 0.0);
    xdotool(at(button.x + button.width / 2, button.y + button.height / 2) + " click 1");
    EXPECT_EQ(host.controller()->getParamNormalized(kEq1On), 1.0);
    const std::vector<EditCall> seen = edits(kEq1On);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, EditCall::Begin);
    EXPECT_EQ(seen[1].kind, EditCall::Perform);
    EXPECT_EQ(seen[1].value, 1.0);
    EXPECT_EQ(seen[2].kind, EditCall::End);
}

TEST_F(Vst3Gui, AKnobDragIsOneGestureWithItsValues) {
    const ControlDescriptor& knob = controlRow(firstRowWithTag(kOutputGain));
    const double before = host.controller()->getParamNormalized(kOutputGain);
    const int x = knob.x + knob.width / 2, y = knob.y + knob.height / 2;
    xdotool(at(x, y) + " mousedown 1 sleep 0.2 " + at(x + 10, y - 20) + " sleep 0.3 mouseup 1");
    const double after = host.controller()->getParamNormalized(kOutputGain);
    EXPECT_NE(after, before);
    const std::vector<EditCall> seen = edits(kOutputGain);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().kind, EditCall::Begin);
    EXPECT_EQ(seen.back().kind, EditCall::End);
    for (size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_EQ(seen[i].kind, EditCall::Perform);
    EXPECT_EQ(seen[seen.size() - 2].value, after);
}

// A value the host sets shows on the panel: the panel's next click on the
// button starts from it.
TEST_F(Vst3Gui, HostValuesReachThePanel) {
    ASSERT_EQ(host.controller()->setParamNormalized(kEq1On, 1.0), kResultOk);
    pump(200);
    const ControlDescriptor& button = controlRow(firstRowWithTag(kEq1On));
    xdotool(at(button.x + button.width / 2, button.y + button.height / 2) + " click 1");
    EXPECT_EQ(host.controller()->getParamNormalized(kEq1On), 0.0);
}

// A program chosen by the host calls nothing back at once; the panel's next
// timer pass tells the host that the values changed.
TEST_F(Vst3Gui, AProgramChangeIsToldToTheHostFromTheTimer) {
    host.handler.clearCalls();
    ASSERT_EQ(host.controller()->setParamNormalized(kVst3ProgramId, vst3ProgramValue(4)), kResultOk);
    EXPECT_TRUE(host.handler.calls().empty());
    host.frame.fireTimers();
    const std::vector<EditCall> calls = host.handler.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, EditCall::Restart);
    EXPECT_EQ(static_cast<int>(calls[0].value) & kParamValuesChanged, kParamValuesChanged);
    host.frame.fireTimers();
    EXPECT_EQ(host.handler.calls().size(), 1u); // told once
}

// The host closes the view from inside its answer to the panel's edit (while
// the panel still handles the click): the panel closes once the click has
// been handled, and the host's window outlives nothing of ours.
TEST_F(Vst3Gui, RemovedFromInsideAnEditIsSafe) {
    struct Closing {
        IPlugView** view;
        bool done = false;
    } closing{&view};
    host.handler.onCallContext = &closing;
    host.handler.onCall = [](void* context, const EditCall& call) {
        auto* c = static_cast<Closing*>(context);
        if (call.kind != EditCall::Perform || c->done)
            return;
        c->done = true;
        (*c->view)->removed();
        (*c->view)->release();
        *c->view = nullptr;
    };
    const ControlDescriptor& button = controlRow(firstRowWithTag(kEq1On));
    xdotool(at(button.x + button.width / 2, button.y + button.height / 2) + " click 1");
    host.handler.onCall = nullptr;
    ASSERT_TRUE(closing.done);
    EXPECT_TRUE(host.frame.timers.empty());
    // Our child window is gone from the host's window.
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, parent, &root, &parentOfParent, &children, &count);
    if (children != nullptr)
        XFree(children);
    EXPECT_EQ(count, 0u);
    // A new view opens as before.
    view = host.controller()->createView(kEditorViewName);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->setFrame(&host.frame), kResultOk);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
}

// The host's content scale: the panel is rebuilt at its size in the same
// window, and the host is asked to fit its window to it.
TEST_F(Vst3Gui, TheContentScaleSizesThePanel) {
    IPlugViewContentScaleSupport* scaling = nullptr;
    ASSERT_EQ(
        view->queryInterface(kIPlugViewContentScaleSupportIid.bytes, reinterpret_cast<void**>(&scaling)),
        kResultOk);
    auto childSize = [&]() {
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0, width = 0, height = 0, border = 0, depth = 0;
        int x = 0, y = 0;
        XQueryTree(display, parent, &root, &up, &children, &count);
        std::pair<unsigned, unsigned> size{0, 0};
        if (count == 1 && XGetGeometry(display, children[0], &root, &x, &y, &width, &height, &border, &depth))
            size = {width, height};
        if (children != nullptr)
            XFree(children);
        return size;
    };
    struct Case {
        float factor;
        int width, height;
    };
    for (const Case& c : {Case{2.0f, 1238, 412}, Case{1.5f, 929, 309}, Case{1.0f, 619, 206}}) {
        SCOPED_TRACE(c.factor);
        const int resizes = host.frame.resizeCalls;
        ASSERT_EQ(scaling->setContentScaleFactor(c.factor), kResultOk);
        pump(200);
        ViewRect size{};
        ASSERT_EQ(view->getSize(&size), kResultOk);
        EXPECT_EQ(size.right - size.left, c.width);
        EXPECT_EQ(size.bottom - size.top, c.height);
        EXPECT_EQ(host.frame.resizeCalls, resizes + 1);
        EXPECT_EQ(childSize(), std::make_pair(unsigned(c.width), unsigned(c.height)));
    }
    EXPECT_NE(scaling->setContentScaleFactor(0.0f), kResultOk);
    scaling->release();
}

TEST_F(Vst3Gui, AnInvalidWindowOrTypeIsRefused) {
    view->removed();
    EXPECT_NE(view->removed(), kResultOk); // not attached any more
    EXPECT_NE(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_NE(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeHWND), kResultOk);
    EXPECT_NE(view->attached(reinterpret_cast<void*>(0x7ffffff0), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_TRUE(host.frame.timers.empty());
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
}

} // namespace
