// Instances and panels on several of the host's threads, with the module's
// own editor factory and the X11 backend: instances constructed on two
// threads at once, and two open panels whose idle runs on two GUI threads.
// Built with ThreadSanitizer by scripts/test.d/25-tsan.sh (label "tsan"): it
// must report no data race. Runs under Xvfb (see CMakeLists.txt).
#include "contract/parameters.h"
#include "formats/vst2/vst2_effect.h"
#include "tests/common/inprocess_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

TEST(X11Threads, InstancesConstructedOnTwoThreadsAtOnce) {
    std::atomic<int> withEditor{0};
    auto make = [&] {
        for (int i = 0; i < 8; ++i) {
            auto* effect = new Vst2Effect(&testhost::latencyHostCallback);
            withEditor += (effect->getAeffect()->flags & effFlagsHasEditor) != 0;
            AEffect* e = effect->getAeffect();
            e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
        }
    };
    std::thread a(make), b(make);
    a.join();
    b.join();
    EXPECT_EQ(withEditor.load(), 16);
}

TEST(X11Threads, TwoPanelsIdledFromTwoThreads) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window parents[2];
    AEffect* effects[2];
    for (int i = 0; i < 2; ++i) {
        parents[i] = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 250 * i, 700, 240, 0, 0, 0);
        XMapWindow(display, parents[i]);
        effects[i] = (new Vst2Effect(&testhost::latencyHostCallback))->getAeffect();
    }
    XSync(display, False);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(
            effects[i]->dispatcher(effects[i], effEditOpen, 0, 0, reinterpret_cast<void*>(parents[i]), 0.0f),
            1);

    // Each GUI thread idles its own panel; one panel's window goes away
    // meanwhile, so errors of one connection arrive while the other works.
    std::atomic<bool> destroyed{false};
    auto idle = [&](int i) {
        for (int n = 0; n < 300; ++n) {
            effects[i]->dispatcher(effects[i], effEditIdle, 0, 0, nullptr, 0.0f);
            effects[i]->setParameter(effects[i], kCompThreshold, float(n % 100) / 100.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    std::thread a(idle, 0), b(idle, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XDestroyWindow(display, parents[0]);
    XSync(display, False);
    destroyed = true;
    a.join();
    b.join();

    for (AEffect* e : effects) {
        e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }
    XDestroyWindow(display, parents[1]);
    XCloseDisplay(display);
    EXPECT_TRUE(destroyed.load());
}

} // namespace
