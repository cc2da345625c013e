// Many panels in one process, each with an X connection of its own: every
// connection's errors stay its own however many are open (a host with
// hundreds of plug-in windows destroys their parents first, and the panels'
// requests on their vanished windows fail), and none reaches the host's
// error handler, which in Xlib's default ends the process. Errors on the
// host's own connection still reach the host's handler. Runs under an Xvfb
// that takes more clients than usual (see CMakeLists.txt).
#include "toolkit/CFrame.h"
#include "toolkit/x11/X11Backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

int hostErrors = 0;
int countHostError(Display*, XErrorEvent*) {
    ++hostErrors;
    return 0;
}

TEST(X11Connections, EveryPanelsErrorsStayItsOwn) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(&countHostError);
    // Past any fixed table of connections, twice (records of closed panels are
    // given back).
    constexpr int kPanels = 300;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<Window> parents;
        std::vector<std::unique_ptr<CFrame>> frames;
        for (int i = 0; i < kPanels; ++i) {
            parents.push_back(
                XCreateSimpleWindow(display, DefaultRootWindow(display), i % 40, i / 40, 16, 16, 0, 0, 0));
            XMapWindow(display, parents.back());
            XSync(display, False);
            frames.push_back(std::make_unique<CFrame>(
                CRect(0, 0, 16, 16), reinterpret_cast<void*>(parents.back()), nullptr, &x11::createBackend));
            ASSERT_TRUE(frames.back()->isOpen()) << "panel " << i;
        }
        // The host destroys the parents first, the last ones before the others.
        for (int i = kPanels - 1; i >= 0; --i)
            XDestroyWindow(display, parents[i]);
        XSync(display, False);
        // The panels' requests on their windows fail on their own connections.
        for (auto& frame : frames) {
            frame->draw();
            frame->getBackend()->pointerPosition();
            frame->idle();
        }
        frames.clear();
        EXPECT_EQ(hostErrors, 0);
    }
    // The host's own error still reaches the host's handler.
    XDestroyWindow(display, 0x7ffffff0);
    XSync(display, False);
    EXPECT_EQ(hostErrors, 1);
    XCloseDisplay(display);
}

} // namespace
