// The panel at twice its size (and between): the picture against the panel
// at its own size, every control's hit area, drags and keys through the
// scripted user, a scale change while open, and the bitmaps a large panel
// holds. The scripted user works in window pixels, as a person at a
// high-density screen does.
#include "contract/parameters.h"
#include "editor/CEffectEditor.h"
#include "editor/layout.h"
#include "editor/panel_controller.h"
#include "editor/panel_scale.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CFrame.h"
#include "toolkit/headless/ScriptedUser.h"
#include "toolkit/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The plug-in side: values, and every change passed back to the panel as an
// adapter does.
struct Values : PanelController {
    float values[kNumParams];
    CEffectEditor* editor = nullptr;
    int changes = 0;
    Values() {
        for (int i = 0; i < kNumParams; ++i)
            values[i] = kParamInfo[i].defaultValue;
    }
    float parameterValue(int32_t index) override { return values[index]; }
    void beginEdit(int32_t) override {}
    void endEdit(int32_t) override {}
    void changeParameter(int32_t index, float value) override {
        values[index] = value;
        ++changes;
        if (editor)
            editor->setParameter(index, value);
    }
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// One panel at a scale in the headless backend, with the scripted user.
struct Bench {
    headless::ScriptedUser user{1000};
    Values values;
    std::unique_ptr<CEffectEditor> editor;

    explicit Bench(double scale) : editor(std::make_unique<CEffectEditor>(&values)) {
        values.editor = editor.get();
        user.pointer = {-50, -50};
        editor->setScale(scale);
    }
    bool open() { return editor->open(&user); }
    headless::HeadlessBackend& backend() { return *headless::backendOf(*editor->getFrame()); }
    void idleAfter(uint32_t ms) {
        user.advance(ms);
        editor->idle();
    }
    Picture picture() {
        headless::HeadlessBackend& b = backend();
        Picture p{b.getWidth(), b.getHeight(), {}};
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.pixels.push_back(b.pixel(x, y));
        return p;
    }
    // A busy panel: settings away from the defaults and meters of loud singing.
    void makeBusy() {
        values.values[kCompThreshold] = 0.3f;
        values.values[kEq1Mode] = 2.0f / 3.0f;
        values.values[kGateOn] = 1.0f;
    }
    void deliverBusyMeters() {
        const float meters[kMeterCount] = {0.62f, 1, 0.3f, 1, 0, 1, 0.72f, 0.6f, 0,
                                           1,     0, 1,    0, 1, 0, 1.0f,  0.61f};
        for (int m = 0; m < kMeterCount; ++m)
            editor->setParameter(-1 - m, meters[m]);
    }
};

int channel(uint32_t p, int shift) {
    return int((p >> shift) & 0xFF);
}

double meanDifference(const Picture& a, const Picture& b) {
    double total = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : {16, 8, 0})
            total += std::abs(channel(a.pixels[i], shift) - channel(b.pixels[i], shift));
    return total / (3.0 * a.pixels.size());
}

Picture halve(const Picture& big) {
    Picture small{big.width / 2, big.height / 2, {}};
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) {
            uint32_t out = 0;
            for (int shift : {16, 8, 0}) {
                const int sum =
                    channel(big.at(2 * x, 2 * y), shift) + channel(big.at(2 * x + 1, 2 * y), shift) +
                    channel(big.at(2 * x, 2 * y + 1), shift) + channel(big.at(2 * x + 1, 2 * y + 1), shift);
                out |= uint32_t((sum + 2) / 4) << shift;
            }
            small.pixels.push_back(out);
        }
    return small;
}

// Sum of squared differences of neighbouring pixels: how much sharp detail
// a picture has (a drawing with one-pixel edges at twice the size has about
// twice its small version's; a smoothed enlargement less than the small one).
double edgeEnergy(const Picture& p) {
    double e = 0;
    auto d2 = [](uint32_t a, uint32_t b) {
        double s = 0;
        for (int shift : {16, 8, 0}) {
            const int d = channel(a, shift) - channel(b, shift);
            s += d * d;
        }
        return s;
    };
    for (int y = 0; y + 1 < p.height; ++y)
        for (int x = 0; x + 1 < p.width; ++x)
            e += d2(p.at(x, y), p.at(x + 1, y)) + d2(p.at(x, y), p.at(x, y + 1));
    return e;
}

Picture busyPictureAt(double scale) {
    Bench b(scale);
    b.makeBusy();
    EXPECT_TRUE(b.open());
    b.deliverBusyMeters();
    b.editor->idle();
    return b.picture();
}

size_t bitmapBytesAtPanelSize() {
    size_t total = 0;
    for (const BitmapInfo& info : kBitmapInfo)
        total += size_t(info.width) * info.height * 4;
    return total;
}

} // namespace

// ------------------------------------------------------------ size

TEST(PanelScale, WindowSizeAtEachScale) {
    struct Case {
        double factor;
        int32_t width, height;
    };
    const Case cases[] = {{1.0, 619, 206},
                          {2.0, 1238, 412},
                          {1.5, 929, 309},
                          {1.25, 774, 258},
                          {1.999, 1238, 412}, // a host's 200 %
                          {3.0, 1238, 412},   // at most twice
                          {0.5, 619, 206},    // never smaller
                          {std::numeric_limits<double>::quiet_NaN(), 619, 206}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        EXPECT_EQ(panelSizeAt(c.factor).width, c.width);
        EXPECT_EQ(panelSizeAt(c.factor).height, c.height);
        Bench b(c.factor);
        const CRect& rect = b.editor->getEditorRect();
        EXPECT_EQ(rect.right - rect.left, c.width);
        EXPECT_EQ(rect.bottom - rect.top, c.height);
        ASSERT_TRUE(b.open());
        EXPECT_EQ(b.backend().getWidth(), c.width);
        EXPECT_EQ(b.backend().getHeight(), c.height);
        EXPECT_EQ(b.editor->getFrame()->getSize(), CRect(0, 0, 619, 206)); // controls stay in panel pixels
        b.backend().resetPresented();
        b.editor->idle();
        EXPECT_EQ(b.backend().presentedArea, CRect(0, 0, c.width, c.height));
    }
}

// ------------------------------------------------------------ pictures

// The panel at 2, every control drawn, reduced 2:1 is the panel at 1 (mean
// difference at most 8 of 255), with the detail of a drawing at that
// resolution: more than a pixel-doubled panel's edges, and detail inside the
// 2 x 2 blocks that doubling never has.
TEST(PanelScale, TwiceSizePanelReducedIsThePanelAndHasItsOwnDetail) {
    const Picture one = busyPictureAt(1.0), two = busyPictureAt(2.0);
    ASSERT_EQ(two.width, 1238);
    ASSERT_EQ(two.height, 412);
    const double mean = meanDifference(halve(two), one);
    EXPECT_LE(mean, 8.0);
    const double energy = edgeEnergy(two) / edgeEnergy(one);
    EXPECT_GT(energy, 1.3);
    double inside = 0;
    for (int y = 0; y < two.height; y += 2)
        for (int x = 0; x < two.width; x += 2)
            for (int shift : {16, 8, 0}) {
                const int q[4] = {channel(two.at(x, y), shift), channel(two.at(x + 1, y), shift),
                                  channel(two.at(x, y + 1), shift), channel(two.at(x + 1, y + 1), shift)};
                const double m = (q[0] + q[1] + q[2] + q[3]) / 4.0;
                for (int v : q)
                    inside += std::fabs(v - m);
            }
    inside /= 3.0 * two.pixels.size();
    EXPECT_GT(inside, 0.5);
    std::printf("scale 2 reduced 2:1 vs scale 1: mean difference %.2f / 255; edge energy x%.2f; "
                "detail inside 2 x 2 blocks %.2f\n",
                mean, energy, inside);

    // The value displays' text in particular: drawn from the atlas at twice
    // the size, not enlarged.
    const ControlDescriptor& display = controlRow(firstRowWithTag(kCompThreshold) + 1);
    ASSERT_EQ(display.kind, kKindValueDisplay);
    int partial = 0;
    for (int y = 2 * display.y; y < 2 * display.bottom(); y += 2)
        for (int x = 2 * display.x; x < 2 * display.right(); x += 2)
            partial += two.at(x, y) != two.at(x + 1, y) || two.at(x, y) != two.at(x, y + 1);
    EXPECT_GT(partial, 10) << "the text's edges fall inside 2 x 2 blocks";
}

// Between 1 and 2 the panel is the large drawing reduced: the same picture as
// at 1 where sampled at the same place, and sharper than the small one.
TEST(PanelScale, OneAndAHalfIsTheLargePanelReducedCrisply) {
    const Picture one = busyPictureAt(1.0), between = busyPictureAt(1.5);
    ASSERT_EQ(between.width, 929);
    ASSERT_EQ(between.height, 309);
    Picture sampled{between.width, between.height, {}};
    for (int y = 0; y < between.height; ++y)
        for (int x = 0; x < between.width; ++x)
            sampled.pixels.push_back(one.at(std::min(int(x / 1.5), 618), std::min(int(y / 1.5), 205)));
    const double mean = meanDifference(between, sampled);
    EXPECT_LE(mean, 12.0);
    EXPECT_GT(edgeEnergy(between) / edgeEnergy(one), 1.15);
    std::printf("scale 1.5 vs scale 1 sampled: mean difference %.2f / 255; edge energy x%.2f\n", mean,
                edgeEnergy(between) / edgeEnergy(one));
}

// ------------------------------------------------------------ hit areas

// Every control is found where it is shown: at 2 the user's pointer at the
// window pixels of a panel point finds the control the panel point finds at
// 1: each control's corners, its centre and the points just outside.
TEST(PanelScale, EveryControlIsHoveredWhereItIsShown) {
    Bench small(1.0), large(2.0);
    ASSERT_TRUE(small.open());
    ASSERT_TRUE(large.open());
    auto hoveredAt = [](Bench& b, CPoint window) {
        b.user.moveTo(window.x, window.y);
        b.idleAfter(10);
        return b.editor->getHoveredIndex();
    };
    int checked = 0;
    for (int r = 0; r < kControlCount; ++r) {
        const CRect c = small.editor->getControl(r)->getMouseableArea();
        const CPoint points[] = {
            {c.left, c.top},     {c.right, c.bottom},     {(c.left + c.right) / 2, (c.top + c.bottom) / 2},
            {c.left - 1, c.top}, {c.right + 1, c.bottom}, {c.left, c.top - 1}};
        for (const CPoint p : points) {
            const int expected = hoveredAt(small, p);
            // Both window pixels of the panel pixel.
            EXPECT_EQ(hoveredAt(large, {2 * p.x, 2 * p.y}), expected)
                << "row " << r << " at " << p.x << "," << p.y;
            EXPECT_EQ(hoveredAt(large, {2 * p.x + 1, 2 * p.y + 1}), expected)
                << "row " << r << " at " << p.x << "," << p.y;
            ++checked;
        }
        EXPECT_EQ(hoveredAt(large, {2 * ((c.left + c.right) / 2), 2 * ((c.top + c.bottom) / 2)}), r);
    }
    EXPECT_EQ(checked, 6 * kControlCount);
}

// ------------------------------------------------------------ drags and keys

// The same gestures at 1 and at 2 (the window points and the screen travel
// in window pixels) set the same values: a value display steps once per
// screen pixel at both sizes, a knob follows the pointer's angle, a switch
// and a button take their clicks, the arrow keys step the hovered control.
TEST(PanelScale, DragsClicksAndKeysSetTheSameValuesAtTwiceTheSize) {
    struct Gesture {
        const char* name;
        int tag;
        int kind;
        // Runs the gesture on a bench at scale s; `at` is a panel point.
        void (*run)(Bench& b, int s, CPoint at);
        CPoint offset; // from the control's top-left corner, panel pixels
    };
    const Gesture gestures[] = {
        {"display drag up 7 screen pixels",
         kCompThreshold,
         kKindValueDisplay,
         [](Bench& b, int s, CPoint at) {
             b.user.thenMoveBy(0, -3).thenMoveBy(0, -4).thenRelease();
             b.user.press(*b.editor->getFrame(), {s * at.x, s * at.y}, kLButton);
         },
         {5, 4}},
        {"display drag down 5 screen pixels",
         kGateThreshold,
         kKindValueDisplay,
         [](Bench& b, int s, CPoint at) {
             b.user.thenMoveBy(0, 5).thenRelease();
             b.user.press(*b.editor->getFrame(), {s * at.x, s * at.y}, kLButton);
         },
         {3, 3}},
        {"knob turned to the left",
         kCompThreshold,
         kKindKnob,
         [](Bench& b, int s, CPoint at) {
             b.user.thenMoveTo(s * (at.x - 6), s * (at.y + 3)).thenRelease();
             b.user.press(*b.editor->getFrame(), {s * at.x, s * at.y}, kLButton);
         },
         {9, 9}},
        {"switch clicked in its third zone",
         kEq1Mode,
         kKindModeSwitch,
         [](Bench& b, int s, CPoint at) {
             b.user.thenRelease();
             b.user.press(*b.editor->getFrame(), {s * at.x, s * at.y}, kLButton);
         },
         {4, 14}},
        {"button clicked",
         kGateOn,
         kKindButton,
         [](Bench& b, int s, CPoint at) {
             b.user.thenRelease();
             b.user.press(*b.editor->getFrame(), {s * at.x, s * at.y}, kLButton);
         },
         {4, 4}},
        {"arrow keys on a hovered knob",
         kEq2Gain,
         kKindKnob,
         [](Bench& b, int s, CPoint at) {
             b.user.moveTo(s * at.x, s * at.y);
             b.idleAfter(100);
             b.user.pressKey(kKeyUp);
             b.idleAfter(100);
             b.idleAfter(100);
             b.user.releaseKey(kKeyUp);
             b.user.pressKey(kKeyLeft);
             b.idleAfter(100);
             b.user.releaseKey(kKeyLeft);
         },
         {9, 9}},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        int row = -1;
        for (int16_t r : rowsWithTag(g.tag))
            if (controlRow(r).kind == g.kind)
                row = r;
        ASSERT_GE(row, 0);
        const ControlDescriptor& d = controlRow(row);
        const CPoint at{d.x + g.offset.x, d.y + g.offset.y};
        float results[2];
        int changes[2];
        for (int s : {1, 2}) {
            Bench b(s);
            ASSERT_TRUE(b.open());
            b.editor->idle();
            g.run(b, s, at);
            results[s - 1] = b.values.values[g.tag];
            changes[s - 1] = b.values.changes;
        }
        EXPECT_NE(results[0], kParamInfo[g.tag].defaultValue) << "the gesture changes the value";
        EXPECT_EQ(results[1], results[0]);
        EXPECT_EQ(changes[1], changes[0]);
    }
}

// ------------------------------------------------------------ scale change

// A scale set while the panel is open rebuilds it at the new size in the same
// parent: every value and meter reading stays, the whole window is painted,
// and the picture is the one a panel opened at that scale shows. Asked for
// during a drag, the change waits for the drag's end.
TEST(PanelScale, AScaleChangeWhileOpenRepaintsAtTheNewSizeKeepingTheValues) {
    Bench b(1.0);
    b.makeBusy();
    ASSERT_TRUE(b.open());
    b.deliverBusyMeters();
    b.editor->idle();
    const Picture atOne = b.picture();

    ASSERT_TRUE(b.editor->setScale(2.0));
    ASSERT_TRUE(b.editor->isOpened());
    EXPECT_EQ(b.editor->getScale(), 2.0);
    EXPECT_EQ(b.editor->getFrame()->getParentWindow(), &b.user);
    EXPECT_EQ(b.backend().getWidth(), 1238);
    for (int r = 0; r < kControlCount; ++r) {
        const ControlDescriptor& row = controlRow(r);
        if (row.tag >= 0) {
            EXPECT_EQ(b.editor->getControl(r)->getValue(), b.values.values[row.tag]) << r;
        }
    }
    EXPECT_FLOAT_EQ(b.editor->getControl(firstRowWithTag(kMeterNumberCompGainReduction))->getValue(), 0.72f);
    b.backend().resetPresented();
    b.editor->idle();
    EXPECT_EQ(b.backend().presentedArea, CRect(0, 0, 1238, 412));
    EXPECT_LE(meanDifference(b.picture(), busyPictureAt(2.0)), 0.01);

    ASSERT_TRUE(b.editor->setScale(1.0));
    b.editor->idle();
    EXPECT_EQ(b.backend().getWidth(), 619);
    EXPECT_LE(meanDifference(b.picture(), atOne), 0.01);

    // During a knob drag: the drag goes on at the old size, the panel grows
    // at the first idle after it.
    const ControlDescriptor& knob = controlRow(firstRowWithTag(kCompThreshold));
    CFrame* during = nullptr;
    b.user
        .then([&](headless::ScriptedUser&) {
            b.editor->setScale(2.0);
            during = b.editor->getFrame();
        })
        .thenMoveTo(knob.x + 2, knob.y + 15)
        .thenRelease();
    b.user.press(*b.editor->getFrame(), {knob.x + 9, knob.y + 9}, kLButton);
    EXPECT_EQ(during, b.editor->getFrame()) << "the frame outlives the drag";
    EXPECT_EQ(b.backend().getWidth(), 619);
    b.editor->idle();
    EXPECT_EQ(b.backend().getWidth(), 1238);
    EXPECT_EQ(b.editor->getControl(firstRowWithTag(kCompThreshold))->getValue(),
              b.values.values[kCompThreshold]);
}

// ------------------------------------------------------------ memory

// A panel at 2 decodes only the bitmaps at twice the resolution (four times
// the bytes of the small set), and gives them back when it closes.
TEST(PanelScale, TwiceSizePanelHoldsOnlyTheLargeBitmapsWhileOpen) {
    const size_t before = toolkit::sharedBitmapBytes();
    Bench b(2.0);
    EXPECT_EQ(toolkit::sharedBitmapBytes(), before);
    ASSERT_TRUE(b.open());
    EXPECT_EQ(toolkit::sharedBitmapBytes() - before, 4 * bitmapBytesAtPanelSize());
    for (int n = 1; n <= kBitmapCount; ++n)
        EXPECT_EQ(b.editor->getBitmap(n)->getImageScale(), 2) << n;
    b.editor->close();
    EXPECT_EQ(toolkit::sharedBitmapBytes(), before);
}
