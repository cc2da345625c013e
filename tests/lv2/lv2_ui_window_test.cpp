// The LV2 UI binary in a real X11 window under Xvfb, loaded and driven as a
// host does (instantiate into the host's parent window, idle from the host's
// loop, xdotool as the user): a host that calls cleanup() from inside the
// write function or touch() during a knob drag, a parent window destroyed
// under the UI, and features with null URIs among the ones it needs.
#include "contract/parameters.h"
#include "editor/layout.h"
#include "formats/lv2/lv2_ports.h"

#include <gtest/gtest.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

class Lv2UiWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        library = dlopen(VE_LV2_UI_BINARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        const auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        idleInterface =
            static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idleInterface, nullptr);

        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 700, 260, 0, 0, 0x202020);
        XMapWindow(display, parent);
        XSync(display, False);

        // A null URI first, then what the UI needs: it must read past it.
        static const LV2_Feature noUri{nullptr, nullptr};
        parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))};
        touch = {this, [](LV2UI_Feature_Handle handle, uint32_t, bool) {
                     auto* self = static_cast<Lv2UiWindow*>(handle);
                     ++self->touches;
                     if (self->onTouch)
                         self->onTouch();
                 }};
        touchFeature = {LV2_UI__touch, &touch};
        const LV2_Feature* features[] = {&noUri, &parentFeature, &touchFeature, nullptr};
        LV2UI_Widget widget = nullptr;
        ui = descriptor->instantiate(descriptor, lv2ports::kPluginUri, VE_LV2_BUNDLE, &Lv2UiWindow::write,
                                     this, &widget, features);
        ASSERT_NE(ui, nullptr);
        ASSERT_NE(widget, nullptr);
        pump(300);
    }

    void TearDown() override {
        if (ui != nullptr)
            descriptor->cleanup(ui);
        if (display != nullptr) {
            if (parent != 0)
                XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
        if (library != nullptr)
            dlclose(library);
    }

    static void write(LV2UI_Controller controller, uint32_t port, uint32_t, uint32_t, const void* buffer) {
        auto* self = static_cast<Lv2UiWindow*>(controller);
        ++self->writes;
        self->lastPort = port;
        self->lastValue = *static_cast<const float*>(buffer);
        if (self->onWrite)
            self->onWrite();
    }

    // The host's loop: idle at 30 ms, its own events. A UI whose idle answers
    // non-zero has closed: the host cleans it up.
    void pump(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        do {
            // (The host may have cleaned the UI up inside the idle call.)
            if (ui != nullptr && idleInterface->idle(ui) != 0 && ui != nullptr) {
                closedByIdle = true;
                descriptor->cleanup(ui);
                ui = nullptr;
            }
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        } while (Clock::now() < end);
    }

    void xdotool(const std::string& arguments) {
        const std::string command = "xdotool " + arguments;
        const pid_t child = fork();
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        const auto giveUp = Clock::now() + std::chrono::seconds(20);
        while (waitpid(child, &status, WNOHANG) == 0) {
            pump(10);
            if (Clock::now() > giveUp) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                FAIL() << "xdotool hung: " << arguments;
            }
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        pump(250);
    }

    std::string at(int x, int y) {
        return "mousemove --window " + std::to_string(parent) + " " + std::to_string(x) + " " +
               std::to_string(y);
    }

    std::string knobDrag(int tag) {
        const ControlDescriptor& knob = controlRow(firstRowWithTag(tag));
        const int x = knob.x + knob.width / 2, y = knob.y + knob.height / 2;
        return at(x, y) + " mousedown 1 sleep 0.2 " + at(x + 10, y - 20) + " sleep 0.2 " +
               at(x + 20, y - 40) + " sleep 0.3 mouseup 1";
    }

    // The host cleans the UI up from inside one of its callbacks.
    void cleanUpNow() {
        onWrite = nullptr;
        onTouch = nullptr;
        descriptor->cleanup(ui);
        ui = nullptr;
    }

    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    Display* display = nullptr;
    Window parent = 0;
    LV2_Feature parentFeature{};
    LV2UI_Touch touch{};
    LV2_Feature touchFeature{};
    LV2UI_Handle ui = nullptr;
    int writes = 0, touches = 0;
    uint32_t lastPort = 0;
    float lastValue = 0.0f;
    bool closedByIdle = false;
    std::function<void()> onWrite, onTouch;
};

TEST_F(Lv2UiWindow, AKnobDragWritesThePortInsideTouches) {
    xdotool(knobDrag(kOutputGain));
    EXPECT_GT(writes, 0);
    EXPECT_EQ(lastPort, lv2ports::kFirstParameter + uint32_t(kOutputGain));
    EXPECT_NE(lastValue, kParamInfo[kOutputGain].defaultValue);
    EXPECT_EQ(touches, 2);
}

// cleanup() from inside the write function, then from inside touch(): the
// drag ends, the UI is freed when the host's idle call returns (ASan sees any
// use after that in the sanitizer stage), and nothing more reaches the host.
TEST_F(Lv2UiWindow, CleanupFromInsideTheHostsCallbacksDuringADrag) {
    onWrite = [this] { cleanUpNow(); };
    xdotool(knobDrag(kOutputGain));
    EXPECT_EQ(ui, nullptr);
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(closedByIdle);
}

TEST_F(Lv2UiWindow, CleanupFromInsideTouchDuringADrag) {
    onTouch = [this] { cleanUpNow(); };
    xdotool(knobDrag(kCompThreshold));
    EXPECT_EQ(ui, nullptr);
    EXPECT_EQ(touches, 1);
    EXPECT_EQ(writes, 0);
}

// The host destroys its parent window first: the UI's idle tells it that the
// UI has closed.
TEST_F(Lv2UiWindow, IdleAnswersClosedOnceTheParentWindowIsGone) {
    pump(100);
    EXPECT_NE(ui, nullptr);
    XDestroyWindow(display, parent);
    parent = 0;
    XSync(display, False);
    pump(500);
    EXPECT_TRUE(closedByIdle);
    EXPECT_EQ(ui, nullptr);
}

} // namespace
