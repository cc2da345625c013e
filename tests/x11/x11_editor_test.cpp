// The editor in a real X11 window: the built plug-in loaded by the test host,
// its editor opened through the dispatcher into a top-level window that the
// test makes, the user played by xdotool, and screenshots taken with xwd
// compared with the headless picture of the same state.
//
// Runs under Xvfb (see CMakeLists.txt); without a display it is skipped.
#include "contract/parameters.h"
#include "editor/layout.h"
#include "formats/vst2/vst2_editor.h"
#include "formats/vst2/vst2_effect.h"
#include "tests/common/testhost.h"
#include "toolkit/CFrame.h"
#include "toolkit/headless/ScriptedUser.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include "tests/common/x11_window.h"

#include <X11/Xutil.h>

#ifndef VE_XDOTOOL
#define VE_XDOTOOL "xdotool"
#endif
#ifndef VE_XWD
#define VE_XWD "xwd"
#endif
#ifndef VE_OUTPUT_DIR
#define VE_OUTPUT_DIR "."
#endif

namespace {

using Clock = std::chrono::steady_clock;

// A picture of the panel: 0x00RRGGBB pixels, rows top to bottom, and how
// many bits of each channel (red, green, blue) it holds: a window on a
// display of less than 24 bits shows only the top bits of each channel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    int bits[3] = {8, 8, 8};
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Lowest set bit and width of a channel mask.
void maskShape(uint32_t mask, int& shift, int& bits) {
    shift = bits = 0;
    while (mask != 0 && !(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1u) {
        mask >>= 1;
        ++bits;
    }
}

// Reads an XWD file of a true-colour window of 16, 24 or 32 bits per pixel.
bool readXwd(const std::string& path, Picture& out) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 100)
        return false;
    const unsigned char* h = bytes.data();
    const uint32_t headerSize = be32(h + 0), width = be32(h + 16), height = be32(h + 20),
                   byteOrder = be32(h + 28), bitsPerPixel = be32(h + 44), bytesPerLine = be32(h + 48),
                   colours = be32(h + 76);
    const uint32_t masks[3] = {be32(h + 56), be32(h + 60), be32(h + 64)};
    const size_t start = size_t(headerSize) + size_t(colours) * 12;
    const size_t bytesPerPixel = bitsPerPixel / 8;
    if ((bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) ||
        start + size_t(bytesPerLine) * height > bytes.size())
        return false;
    int shifts[3];
    for (int c = 0; c < 3; ++c) {
        maskShape(masks[c], shifts[c], out.bits[c]);
        if (out.bits[c] == 0 || out.bits[c] > 8)
            return false;
    }
    out.width = int(width);
    out.height = int(height);
    out.pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p =
                bytes.data() + start + size_t(y) * bytesPerLine + size_t(x) * bytesPerPixel;
            uint32_t v = 0;
            for (size_t b = 0; b < bytesPerPixel; ++b)
                v |= uint32_t(p[byteOrder == 0 ? b : bytesPerPixel - 1 - b]) << (8 * b);
            uint32_t rgb = 0;
            for (int c = 0; c < 3; ++c) {
                const uint32_t channel = ((v & masks[c]) >> shifts[c]) << (8 - out.bits[c]);
                rgb |= channel << (16 - 8 * c);
            }
            out.pixels[size_t(y) * width + x] = rgb;
        }
    }
    return true;
}

// `p` with each channel cut to `bits` top bits.
uint32_t quantized(uint32_t p, const int bits[3]) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t channel = (p >> (16 - 8 * c)) & 0xff;
        out |= (channel & (0xffu << (8 - bits[c])) & 0xff) << (16 - 8 * c);
    }
    return out;
}

// Writes a picture as a binary PPM (to look at when a comparison fails).
void writePpm(const Picture& p, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << p.width << " " << p.height << "\n255\n";
    for (uint32_t v : p.pixels) {
        const char rgb[3] = {char(v >> 16), char(v >> 8), char(v)};
        out.write(rgb, 3);
    }
}

// The headless panel of an effect in the state that `prepare` gives it.
template <class Prepare> Picture headlessPicture(Prepare prepare) {
    headless::ScriptedUser user;
    user.pointer = {-100, -100};
    auto* effect = new Vst2Effect([](AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*,
                                     float) -> VstIntPtr { return opcode == audioMasterVersion ? 2400 : 0; });
    auto* editor = new Vst2Editor(effect); // owned by the effect
    Picture picture;
    if (editor->open(&user)) {
        prepare(*effect);
        editor->idle();
        headless::HeadlessBackend* backend = headless::backendOf(*editor->getFrame());
        picture.width = backend->getWidth();
        picture.height = backend->getHeight();
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.pixels.push_back(backend->pixel(x, y) & 0xffffff);
    }
    delete effect;
    return picture;
}

// How many pixels differ, and where the first one is.
struct Difference {
    int count = 0;
    int firstX = -1;
    int firstY = -1;
};
Difference compare(const Picture& a, const Picture& b) {
    Difference d;
    if (a.width != b.width || a.height != b.height) {
        d.count = -1;
        return d;
    }
    int bits[3];
    for (int c = 0; c < 3; ++c)
        bits[c] = std::min(a.bits[c], b.bits[c]);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (quantized(a.at(x, y), bits) != quantized(b.at(x, y), bits) && d.count++ == 0) {
                d.firstX = x;
                d.firstY = y;
            }
    return d;
}

// How the host drives the editor: with effEditIdle calls from its GUI loop,
// or never (OBS Studio's VST 2 filter and the like), leaving the panel to the
// plug-in's own fallback. Every test runs both ways and must see the same.
enum class HostIdle { kCalls, kNever };

class X11Editor : public ::testing::TestWithParam<HostIdle> {
  protected:
    static constexpr int kParentWidth = 700;
    static constexpr int kParentHeight = 260;

    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "cannot open " << std::getenv("DISPLAY");
        parent = xtest::openHostWindow(display, kParentWidth, kParentHeight, true);

        ASSERT_NE(host.open(), nullptr) << host.loadError();
        ASSERT_TRUE(host.effect()->flags & effFlagsHasEditor);
        ERect* rect = nullptr;
        ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_EQ(rect->right - rect->left, 619);
        ASSERT_EQ(rect->bottom - rect->top, 206);
        ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
        panel = childOf(parent);
        ASSERT_NE(panel, 0u);
        pointerTo(kParentWidth - 20, kParentHeight - 20); // off the panel
        pump(300);
        awaitPanel();
        host.clearCalls();
    }

    void TearDown() override {
        if (display == nullptr)
            return;
        if (host.effect()) {
            host.dispatch(effEditClose);
            host.close();
        }
        if (parent != 0)
            XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }

    Window childOf(Window w) {
        Window root, up, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(display, w, &root, &up, &children, &count);
        const Window first = count > 0 ? children[0] : 0;
        if (children)
            XFree(children);
        return first;
    }

    bool hostIdles() const { return GetParam() == HostIdle::kCalls; }

    // The host's GUI loop for `ms`: every 10 ms its own events and, unless
    // it never idles, the editor's idle.
    void pump(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        do {
            if (hostIdles())
                host.dispatch(effEditIdle);
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (Clock::now() < end);
    }

    // The parameter once it is within `tolerance` of `expected`, the GUI loop
    // going on meanwhile (up to 3 s: a loaded machine may handle input late);
    // else its value then.
    float settledParameter(VstInt32 index, float expected, float tolerance = 0.0f) {
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (std::fabs(host.getParameter(index) - expected) > tolerance && Clock::now() < end)
            pump(10);
        return host.getParameter(index);
    }

    // After an open: a host that never idles leaves the panel to the
    // fallback, which steps in once the host has been silent long enough.
    void awaitPanel() {
        if (!hostIdles())
            pump(300);
    }

    // Runs xdotool with `arguments` while the GUI loop goes on, then lets the
    // loop run `settle` ms more.
    void xdotool(const std::string& arguments, int settle = 250) {
        EXPECT_EQ(xtest::runXdotool(
                      arguments, [&] { pump(10); }, VE_XDOTOOL),
                  "");
        pump(settle);
    }

    // Panel coordinates, as xdotool arguments relative to the host window.
    std::string at(int x, int y) { return xtest::pointerAt(parent, x, y); }
    void pointerTo(int x, int y) { xdotool(at(x, y), 50); }

    CPoint pointer() {
        Window root, child;
        int rx, ry, wx, wy;
        unsigned int mask;
        XQueryPointer(display, panel, &root, &child, &rx, &ry, &wx, &wy, &mask);
        return {wx, wy};
    }

    // The file is removed once read; a picture that differs is kept as PPM
    // files by expectSame.
    Picture screenshot(const std::string& name) {
        // The 24-bit and 16-bit runs of this program share the output folder and may run
        // at once: the process id keeps their screenshot files apart.
        const std::string path =
            std::string(VE_OUTPUT_DIR) + "/" + name + "-" + std::to_string(getpid()) + ".xwd";
        const std::string command =
            std::string(VE_XWD) + " -silent -id " + std::to_string(panel) + " -out " + path;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        Picture p;
        EXPECT_TRUE(readXwd(path, p)) << path;
        std::remove(path.c_str());
        return p;
    }

    void expectSame(const Picture& shot, const Picture& headless, const std::string& name) {
        const Difference d = compare(shot, headless);
        if (d.count != 0) {
            const std::string stem = std::string(VE_OUTPUT_DIR) + "/" + name + "-" + std::to_string(getpid());
            writePpm(shot, stem + "-x11.ppm");
            writePpm(headless, stem + "-headless.ppm");
        }
        EXPECT_EQ(d.count, 0) << name << ": first difference at (" << d.firstX << ", " << d.firstY << ")";
    }

    std::vector<testhost::HostCall> editCalls() {
        std::vector<testhost::HostCall> out;
        for (const testhost::HostCall& c : host.calls())
            if (c.opcode == audioMasterAutomate || c.opcode == audioMasterBeginEdit ||
                c.opcode == audioMasterEndEdit)
                out.push_back(c);
        return out;
    }

    static CPoint centre(int row) {
        const ControlDescriptor& d = kControlTable[row];
        return {d.x + d.width / 2, d.y + d.height / 2};
    }

    Display* display = nullptr;
    Window parent = 0;
    Window panel = 0;
    testhost::TestHost host;
};

constexpr int kThresholdKnob = 18; // tag 11 at (173, 37), centre (182, 46)
constexpr int kAttackKnob = 5;     // tag 3 at (34, 133)
constexpr int kAttackDisplay = 6;  // tag 3 at (54, 136), 25 x 12
constexpr int kGateButton = 0;     // tag 0 at (74, 2)
constexpr int kEq1Switch = 16;     // tag 9 at (121, 163), 9 x 40

TEST_P(X11Editor, PanelIsAChildOfTheHostWindowAndShowsTheHeadlessPicture) {
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, panel, &a));
    EXPECT_EQ(a.width, 619);
    EXPECT_EQ(a.height, 206);
    EXPECT_EQ(a.map_state, IsViewable);
    // The host's keys are taken by the editor; key-up and knob mode keep the base answer.
    EXPECT_EQ(host.dispatch(effEditKeyDown, 0, VKEY_UP), 1);
    EXPECT_EQ(host.dispatch(effEditKeyUp, 0, VKEY_UP), 0);
    EXPECT_EQ(host.dispatch(effSetEditKnobMode, 0, 2), 0);
    expectSame(screenshot("default"), headlessPicture([](Vst2Effect&) {}), "default");
}

TEST_P(X11Editor, KnobDragFollowsThePointerAndTheHostSeesBeginAutomateEnd) {
    // Press straight above the centre (0.5), drag to straight right (0.8).
    xdotool(at(182, 40) + " mousedown 1 sleep 0.2 " + at(212, 46) + " sleep 0.2 mouseup 1");
    EXPECT_FLOAT_EQ(settledParameter(kCompThreshold, 0.8f, 1e-6f), 0.8f);
    const auto calls = editCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(calls.back().opcode, audioMasterEndEdit);
    for (const auto& c : calls)
        EXPECT_EQ(c.index, kCompThreshold);
    for (size_t i = 1; i + 1 < calls.size(); ++i)
        EXPECT_EQ(calls[i].opcode, audioMasterAutomate);
    EXPECT_FLOAT_EQ(calls[calls.size() - 2].opt, 0.8f);

    // Control + click puts it back to its default, with no edit brackets.
    host.clearCalls();
    xdotool("keydown ctrl " + at(182, 40) + " click 1 keyup ctrl");
    EXPECT_EQ(settledParameter(kCompThreshold, kParamInfo[kCompThreshold].defaultValue),
              kParamInfo[kCompThreshold].defaultValue);
    const auto reset = editCalls();
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0].opcode, audioMasterAutomate);
}

TEST_P(X11Editor, DisplayDraggedUpwardStepsOncePerPixelAndKeepsThePointerInPlace) {
    // Gate attack: rule 0, 200 steps. Ten pixels up are ten steps.
    const double start = std::floor(double(host.getParameter(kGateAttack)) * 200 + 0.5);
    const CPoint press = centre(kAttackDisplay);
    // (Held long enough that a press handled late, on a loaded machine, still finds the button down.)
    xdotool(at(press.x, press.y) + " mousedown 1 sleep 0.2 mousemove_relative -- 0 -10 sleep 0.8 mouseup 1");
    EXPECT_FLOAT_EQ(settledParameter(kGateAttack, float((start + 10) / 200), 1e-6f),
                    float((start + 10) / 200));
    EXPECT_EQ(pointer(), press);
    const auto calls = editCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(calls.back().opcode, audioMasterEndEdit);
}

TEST_P(X11Editor, ButtonClickTogglesAndSwitchClickSelectsAPosition) {
    const CPoint b = centre(kGateButton);
    ASSERT_EQ(host.getParameter(kGateOn), 0.0f);
    xdotool(at(b.x, b.y) + " click 1");
    EXPECT_EQ(settledParameter(kGateOn, 1.0f), 1.0f);
    xdotool("click 1");
    EXPECT_EQ(settledParameter(kGateOn, 0.0f), 0.0f);

    // Switch 163..203: ten pixel rows per position, position 3 at the top.
    const float unit = 1.0f / 3.0f;
    struct Case {
        int y;
        float value;
    };
    for (const Case c : {Case{168, 3 * unit}, Case{185, 1 * unit}, Case{200, 0.0f}, Case{176, 2 * unit}}) {
        SCOPED_TRACE(c.y);
        // The pointer first, then a press held a moment: on a loaded machine
        // the panel may still be handling the last click's release when a
        // quick click arrives, and drops the new press.
        pointerTo(125, c.y);
        xdotool("mousedown 1 sleep 0.1 mouseup 1");
        const float expected = c.value > 1.0f ? 1.0f : c.value;
        EXPECT_EQ(settledParameter(kEq1Mode, expected), expected);
    }
}

TEST_P(X11Editor, ArrowKeysStepTheHoveredKnobWhileTheHostWindowHasTheFocus) {
    const CPoint k = centre(kAttackKnob);
    pointerTo(k.x, k.y);
    pump(200);
    const double start = std::floor(double(host.getParameter(kGateAttack)) * 200 + 0.5);
    xdotool("keydown Up sleep 0.35 keyup Up");
    const double after = double(host.getParameter(kGateAttack)) * 200;
    EXPECT_NEAR(after, std::round(after), 1e-3);
    EXPECT_GE(std::round(after) - start, 1); // once per 100 ms tick while held
    EXPECT_LE(std::round(after) - start, 5);

    // The highlight shows on the knob's display (cyan); with the focus on
    // another window it goes, and the keys do nothing.
    const ControlDescriptor& d = kControlTable[kAttackDisplay];
    const Picture hover = screenshot("hover");
    EXPECT_EQ(hover.at(d.x + 1, d.y + 1), quantized(0x00ffffu, hover.bits));
    const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 300, 50, 50, 0, 0, 0);
    XMapWindow(display, other);
    XSync(display, False);
    pump(100);
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    XSync(display, False);
    pump(300);
    const Picture unfocused = screenshot("unfocused");
    EXPECT_EQ(unfocused.at(d.x + 1, d.y + 1), quantized(0x9494adu, unfocused.bits));
    const float before = host.getParameter(kGateAttack);
    xdotool("keydown Up sleep 0.3 keyup Up");
    EXPECT_EQ(host.getParameter(kGateAttack), before);
    XDestroyWindow(display, other);
}

TEST_P(X11Editor, ChangedStateLooksTheSameAsTheHeadlessPicture) {
    auto prepare = [](auto& target) {
        target.setParameter(kCompThreshold, 0.3f);
        target.setParameter(kGateOn, 1.0f);
        target.setParameter(kEq2Mode, 1.0f);
        target.setParameter(kOutputGain, 0.9f);
    };
    prepare(host);
    pump(300);
    expectSame(screenshot("changed"), headlessPicture([&](Vst2Effect& e) { prepare(e); }), "changed");
}

TEST_P(X11Editor, MeterValuesFromProcessingReachTheBarsAndLights) {
    // A loud 1 kHz tone, block by block, as a host's audio thread would.
    constexpr int kBlock = 512;
    std::vector<float> left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    auto render = [&](auto&& process) {
        for (int block = 0; block < 80; ++block) {
            for (int i = 0; i < kBlock; ++i) {
                const double t = double(block * kBlock + i) / 44100.0;
                left[size_t(i)] = right[size_t(i)] = float(1.2 * std::sin(2 * 3.141592653589793 * 1000 * t));
            }
            process(inputs, outputs, kBlock);
        }
    };
    const Picture before = screenshot("meters-before");
    host.dispatch(effMainsChanged, 0, 1);
    render([&](float** in, float** out, int n) { host.processReplacing(in, out, n); });
    if (host.callsWithOpcode(audioMasterGetOutputLatency).empty())
        GTEST_SKIP() << "this build delivers no meter values yet";
    pump(300);
    const Picture shot = screenshot("meters");
    EXPECT_GT(compare(shot, before).count, 0);
    const Picture expected = headlessPicture([&](Vst2Effect& e) {
        e.resume();
        render([&](float** in, float** out, int n) { e.processReplacing(in, out, n); });
    });
    expectSame(shot, expected, "meters");
}

// The parent window destroyed by another X client (a bridged host, a
// window manager's kill) while the user holds the button on a control: the
// drag loop ends once the window is gone, the host sees the gesture's
// end-edit, and the pointer moves freely afterwards, button still held.
class X11EditorWindowGone : public X11Editor {
  protected:
    void dragWhileTheParentIsDestroyed(CPoint press, const std::string& motion) {
        const Window doomed = parent;
        const pid_t destroyer = fork();
        if (destroyer == 0) {
            usleep(700 * 1000);
            Display* other = XOpenDisplay(nullptr);
            if (other == nullptr)
                _exit(1);
            XDestroyWindow(other, doomed);
            XSync(other, False);
            XCloseDisplay(other);
            _exit(0);
        }
        ASSERT_GT(destroyer, 0);
        // A loop that never ends would hold the test forever: give up loudly.
        std::atomic<bool> returned{false};
        std::thread watchdog([&] {
            const auto end = Clock::now() + std::chrono::seconds(15);
            while (!returned.load() && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!returned.load()) {
                std::fprintf(stderr, "the drag loop did not end after its window was destroyed\n");
                std::_Exit(1);
            }
        });
        const auto start = Clock::now();
        xdotool(at(press.x, press.y) + " mousedown 1 sleep 0.2 " + motion, 300);
        int status = 0;
        waitpid(destroyer, &status, 0);
        returned.store(true);
        watchdog.join();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
        parent = 0; // gone: the fixture must not destroy it again

        // The button is still held, and the pointer goes where it is sent.
        Window root, child;
        int rx = 0, ry = 0, wx, wy;
        unsigned int mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
        EXPECT_TRUE(mask & Button1Mask);
        xdotool("mousemove 500 600", 200);
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
        EXPECT_EQ(rx, 500);
        EXPECT_EQ(ry, 600);
        xdotool("mouseup 1", 50);

        const auto calls = editCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front().opcode, audioMasterBeginEdit);
        EXPECT_EQ(calls.back().opcode, audioMasterEndEdit);
        // The effect goes on: the editor closes and opens in a new window.
        host.dispatch(effEditClose);
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kParentWidth, kParentHeight,
                                     0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
        pump(100);
        awaitPanel();
    }
};

TEST_P(X11EditorWindowGone, KnobDragEnds) {
    dragWhileTheParentIsDestroyed(centre(kThresholdKnob).offset(0, -6), at(212, 46));
}

TEST_P(X11EditorWindowGone, SwitchDragEnds) {
    dragWhileTheParentIsDestroyed({125, 185}, at(125, 170));
}

TEST_P(X11EditorWindowGone, DisplayDragEndsAndLetsThePointerGo) {
    dragWhileTheParentIsDestroyed(centre(kAttackDisplay), "mousemove_relative -- 0 -10");
}

int hostErrors = 0;
int countHostError(Display*, XErrorEvent*) {
    ++hostErrors;
    return 0;
}

// A host with its own connection and error handler destroys its window
// before it closes the editor: the plug-in's errors stay its own, the host's
// still reach the host's handler, and the plug-in goes on working.
TEST_P(X11Editor, HostWindowDestroyedFirstDisturbsNeitherTheHostNorThePlugIn) {
    hostErrors = 0;
    XSetErrorHandler(&countHostError);
    XDestroyWindow(display, parent);
    XSync(display, False);
    parent = 0;
    pump(200);
    host.setParameter(kCompThreshold, 0.5f); // the fan-out still works
    pump(100);
    host.dispatch(effEditClose);
    EXPECT_EQ(hostErrors, 0);

    XMapWindow(display, Window(0x1fffffff)); // no such window: the host's own error
    XSync(display, False);
    EXPECT_EQ(hostErrors, 1);
    EXPECT_EQ(XSetErrorHandler(nullptr), &countHostError);

    // A new window, a new panel.
    parent =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kParentWidth, kParentHeight, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    pump(200);
    awaitPanel();
    panel = childOf(parent);
    expectSame(screenshot("reopened"),
               headlessPicture([](Vst2Effect& e) { e.setParameter(kCompThreshold, 0.5f); }), "reopened");
}

std::string hostIdleName(const ::testing::TestParamInfo<HostIdle>& info) {
    return info.param == HostIdle::kCalls ? "Idles" : "NeverIdles";
}
INSTANTIATE_TEST_SUITE_P(Host, X11Editor, ::testing::Values(HostIdle::kCalls, HostIdle::kNever),
                         hostIdleName);
INSTANTIATE_TEST_SUITE_P(Host, X11EditorWindowGone, ::testing::Values(HostIdle::kCalls, HostIdle::kNever),
                         hostIdleName);

} // namespace
