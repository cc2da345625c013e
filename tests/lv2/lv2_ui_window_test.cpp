// The LV2 UI binary in a real X11 window under Xvfb, loaded and driven as a
// host does (instantiate into the host's parent window, idle from the host's
// loop, xdotool as the user): a host that calls cleanup() from inside the
// write function or touch() during a knob drag, a parent window destroyed
// under the UI, and features with null URIs among the ones it needs.
#include "contract/parameters.h"
#include "editor/layout.h"
#include "formats/lv2/lv2_ports.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "tests/common/x11_window.h"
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
#include <utility>
#include <vector>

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
        parent = xtest::openHostWindow(display, 700, 260, false);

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
        EXPECT_EQ(xtest::runXdotool(arguments, [&] { pump(10); }), "");
        pump(250);
    }

    std::string at(int x, int y) { return xtest::pointerAt(parent, x, y); }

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

// The host's ui:scaleFactor: the panel opens at twice its size (the host's
// ui:resize told so, the window that size, a click at twice a button's place
// writes its port), and a new factor through the options interface rebuilds
// it at that size.
TEST_F(Lv2UiWindow, TheHostsScaleFactorSetsThePanelsSize) {
    descriptor->cleanup(ui);
    ui = nullptr;
    static std::vector<std::string> uris;
    LV2_URID_Map map{nullptr, [](LV2_URID_Map_Handle, const char* uri) -> LV2_URID {
                         for (size_t i = 0; i < uris.size(); ++i)
                             if (uris[i] == uri)
                                 return LV2_URID(i + 1);
                         uris.emplace_back(uri);
                         return LV2_URID(uris.size());
                     }};
    const LV2_URID scaleKey = map.map(nullptr, LV2_UI__scaleFactor),
                   floatType = map.map(nullptr, LV2_ATOM__Float);
    float factor = 2.0f;
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, scaleKey, sizeof factor, floatType, &factor},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    std::vector<std::pair<int, int>> resizes;
    LV2UI_Resize resize{&resizes, [](LV2UI_Feature_Handle h, int w, int ht) {
                            static_cast<std::vector<std::pair<int, int>>*>(h)->emplace_back(w, ht);
                            return 0;
                        }};
    const LV2_Feature mapFeature{LV2_URID__map, &map},
        optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)},
        resizeFeature{LV2_UI__resize, &resize};
    const LV2_Feature* features[] = {&parentFeature, &mapFeature, &optionsFeature, &resizeFeature, nullptr};
    XResizeWindow(display, parent, 1300, 450);
    LV2UI_Widget widget = nullptr;
    ui = descriptor->instantiate(descriptor, lv2ports::kPluginUri, VE_LV2_BUNDLE, &Lv2UiWindow::write, this,
                                 &widget, features);
    ASSERT_NE(ui, nullptr);
    pump(300);
    ASSERT_EQ(resizes.size(), 1u);
    EXPECT_EQ(resizes[0], std::make_pair(1238, 412));
    auto windowSize = [&] {
        XWindowAttributes a;
        XGetWindowAttributes(display, Window(reinterpret_cast<uintptr_t>(widget)), &a);
        return std::make_pair(a.width, a.height);
    };
    EXPECT_EQ(windowSize(), std::make_pair(1238, 412));

    const ControlDescriptor& button = controlRow(firstRowWithTag(kEq1On));
    xdotool(at(2 * button.x + button.width, 2 * button.y + button.height) + " click 1");
    EXPECT_EQ(lastPort, lv2ports::kFirstParameter + uint32_t(kEq1On));
    EXPECT_EQ(lastValue, 1.0f);

    const auto* optionsInterface =
        static_cast<const LV2_Options_Interface*>(descriptor->extension_data(LV2_OPTIONS__interface));
    ASSERT_NE(optionsInterface, nullptr);
    factor = 1.5f;
    EXPECT_EQ(optionsInterface->set(ui, options), uint32_t(LV2_OPTIONS_SUCCESS));
    pump(200);
    ASSERT_EQ(resizes.size(), 2u);
    EXPECT_EQ(resizes[1], std::make_pair(929, 309));
    // The panel's own window is made anew in the same parent.
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(display, parent, &root, &up, &children, &count));
    ASSERT_EQ(count, 1u);
    XWindowAttributes a;
    XGetWindowAttributes(display, children[0], &a);
    XFree(children);
    EXPECT_EQ(std::make_pair(a.width, a.height), std::make_pair(929, 309));
}

} // namespace
