// Buttons, mode switches, bar meters and lights through the headless
// backend: frames chosen, pixel rows lit, values sent, drag endings.
#include "editor/CBarMeter.h"
#include "editor/CFrameLight.h"
#include "editor/CModeSwitch.h"
#include "editor/CPeakLed.h"
#include "editor/CRotaryKnob.h"
#include "editor/CToggleButton.h"
#include "tests/controls/panel_fixture.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace bench;

namespace {

constexpr int kButtonRow = 0;         // tag 0, 9 x 9 at (74, 2), bitmap 105
constexpr int kSwitchRow = 16;        // tag 9, 9 x 40 at (121, 163), bitmap 103
constexpr int kInputMeterRow = 65;    // tag -1, vertical 8 x 136 at (7, 62)
constexpr int kReductionRow = 71;     // tag -7, from the end, 130 x 4 at (163, 119)
constexpr int kChangeRow = 81;        // tag -17, from the centre, 130 x 4 at (163, 129)
constexpr int kGreenLightRow = 66;    // tag -2, two frames
constexpr int kInvertedLightRow = 67; // tag -3, 13 frames, inverted
constexpr int kPeakRow = 69;          // tag -5, 13 frames, hold 1800, fall 1310

// Takes one pixel, the control's top-left corner, and hands it to frameAt with the number of
// frames in the strip. The pixel is what was last drawn, so a caller first runs an idle pass or
// makes a press that draws.
int shownFrame(PanelBench& b, const CControl& c, int frames) {
    return frameAt(b.pixel(c.getSize().left, c.getSize().top), frames);
}

TEST(Button, ShowsOnForAnyNonZeroValueAndFlipsOnThePress) {
    PanelBench b;
    auto* button = b.add<CToggleButton>(kButtonRow, 0.7f);
    ASSERT_NE(button, nullptr);
    b.frame->idle();
    EXPECT_EQ(shownFrame(b, *button, 2), 1);

    const CPoint at = button->getSize().topLeft().offset(4, 4);
    b.user.press(*b.frame, at, kLButton); // 0.7 truncates to 0: on
    EXPECT_EQ(button->getValue(), 1.0f);
    b.user.press(*b.frame, at, kLButton);
    EXPECT_EQ(button->getValue(), 0.0f);
    EXPECT_EQ(shownFrame(b, *button, 2), 0); // drawn at once in the press's context
    // The last field tells the two routes apart: true for these presses, which draw in their own
    // context, and false for the arrow key in the next test, which has none.
    EXPECT_EQ(b.listener.changes, (std::vector<Change>{{0, 1.0f, true}, {0, 0.0f, true}}));
    EXPECT_TRUE(hostEdits().empty()); // a button sends no begin/end edit
    EXPECT_FALSE(b.frame->isDragActive());

    b.user.press(*b.frame, at, kRButton);
    EXPECT_EQ(b.listener.changes.size(), 2u);
}

TEST(Button, ArrowKeysSetOffOrOnAndSendOnlyChanges) {
    PanelBench b;
    auto* button = b.add<CToggleButton>(kButtonRow, 1.0f);
    b.frame->idle();
    // The button is already on, so Up changes nothing and must not be sent; Left then really turns
    // it off.
    button->arrowKey(kKeyUp);
    EXPECT_TRUE(b.listener.changes.empty());
    button->arrowKey(kKeyLeft);
    EXPECT_EQ(b.listener.changes, (std::vector<Change>{{0, 0.0f, false}}));
}

TEST(Switch, ShowsTheFrameOfItsPosition) {
    PanelBench b;
    auto* sw = b.add<CModeSwitch>(kSwitchRow, 0.0f);
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->getStepCount(), 3.0f);
    // With 3 steps the positions lie at 0, 1/3, 2/3 and 1. The value 0.5 falls between two of them
    // (0.5 * 3 = 1.5) and must show the lower frame, 1.
    for (auto [value, frame] : {std::pair{0.0f, 0}, {1 / 3.0f, 1}, {0.5f, 1}, {2 / 3.0f, 2}, {1.0f, 3}}) {
        sw->setValue(value);
        b.frame->idle();
        EXPECT_EQ(shownFrame(b, *sw, 4), frame) << value;
    }
}

TEST(Switch, PressHeightSelectsThePositionCountedFromTheLowerEdge) {
    PanelBench b;
    auto* sw = b.add<CModeSwitch>(kSwitchRow, 0.5f);
    const CRect r = sw->getSize();
    struct Case {
        int32_t y;
        float value;
    };
    // The 40 pixels make four bands of ten. A press 9 above the lower edge is still position 0, 10
    // above starts position 1, and 25 above is position 2. The top edge is 40 above, which would
    // count as a fifth band, so it and heights beyond it are held at 1.0; heights below the lower
    // edge are held at 0.
    for (Case c : {Case{r.bottom, 0.0f}, Case{r.bottom - 9, 0.0f}, Case{r.bottom - 10, 1 / 3.0f},
                   Case{r.bottom - 25, 2 / 3.0f}, Case{r.top, 1.0f}, Case{r.top - 50, 1.0f},
                   Case{r.bottom + 30, 0.0f}}) {
        EXPECT_FLOAT_EQ(sw->valueForHeight(c.y), c.value) << c.y;
    }
    b.user.press(*b.frame, {r.left + 4, r.top}, kLButton);
    EXPECT_EQ(sw->getValue(), 1.0f);
    EXPECT_EQ(hostEdits(), (std::vector<HostEdit>{{kBeginEdit, 9}, {kEndEdit, 9}}));
}

TEST(Switch, DragFollowsThePointerAndEndsWhenAModifierChanges) {
    PanelBench b;
    auto* sw = b.add<CModeSwitch>(kSwitchRow, 0.0f);
    b.frame->idle();
    const CRect r = sw->getSize();
    // The position is read before each pass's idle hook, so a move shows one pass later.
    b.user.thenMoveTo(r.left + 4, r.bottom - 15)
        .thenIdle(1)
        .thenMoveTo(r.left + 4, r.top + 1)
        .thenIdle(1)
        .thenSetButtons(kLButton | kShift)
        .thenMoveTo(r.left + 4, r.bottom)
        .thenIdle(3);
    // The press lands in the lowest band, where the switch already stands, so it sends no change.
    // The moves to 15 and 39 pixels above the edge then give 1/3 and 1.0, the two changes counted
    // below. The whole drag runs inside this call.
    b.user.press(*b.frame, {r.left + 4, r.bottom - 1}, kLButton);
    EXPECT_EQ(sw->getValue(), 1.0f); // the drag ended with Shift, before the last move
    ASSERT_EQ(b.listener.changes.size(), 2u);
    EXPECT_FLOAT_EQ(b.listener.changes[0].value, 1 / 3.0f);
    EXPECT_EQ(b.listener.changes[1].value, 1.0f);
    // One begin and one end for the whole drag, however many values it sends.
    EXPECT_EQ(hostEdits().size(), 2u);
    // The script holds nine steps, as thenIdle(3) counts for three. The drag used five, up to the
    // change of buttons, and left the last move and its three idles.
    EXPECT_EQ(b.user.pendingSteps(), 4u);
}

TEST(Switch, ArrowsStepOnePositionUpOrDownAndStopAtTheEnds) {
    PanelBench b;
    auto* sw = b.add<CModeSwitch>(kSwitchRow, 0.0f);
    b.frame->idle();
    // Down has nowhere to go from position 0, and Left and Right do not move a switch even where
    // there is room.
    sw->arrowKey(kKeyDown);
    sw->arrowKey(kKeyLeft);
    sw->arrowKey(kKeyRight);
    EXPECT_TRUE(b.listener.changes.empty());
    sw->arrowKey(kKeyUp);
    EXPECT_FLOAT_EQ(sw->getValue(), 1 / 3.0f);
    EXPECT_EQ(b.listener.changes.size(), 1u);
}

// Lit pixels of a meter's row or column (the lit bitmap's colour).
std::vector<bool> litAlong(PanelBench& b, const CControl& c, bool vertical) {
    std::vector<bool> lit;
    const CRect r = c.getSize();
    // Index 0 of the result is the top row or the left column, so a vertical meter, which fills
    // from the bottom, has its lit part at the high indices.
    const uint32_t litColour = imageColour(vertical ? kBitmapMeterLit : kBitmapBarLit);
    if (vertical)
        for (int32_t y = r.top; y < r.bottom; ++y)
            lit.push_back(b.pixel(r.left + 3, y) == litColour);
    else
        for (int32_t x = r.left; x < r.right; ++x)
            lit.push_back(b.pixel(x, r.top + 1) == litColour);
    return lit;
}

// Returns the lit part as a half-open range: 34 lit rows at the bottom of 136 give {102, 136}.
// With nothing lit it is {-1, 0}, which is why the tests for a dark meter look at the first number
// alone.
std::pair<int, int> litSpan(const std::vector<bool>& lit) {
    int first = -1, last = -1, count = 0;
    for (int i = 0; i < int(lit.size()); ++i)
        if (lit[i]) {
            if (first < 0)
                first = i;
            last = i;
            ++count;
        }
    // A gap makes the count smaller than the distance between the outer lit pixels, so two
    // separate lit parts cannot pass as one.
    EXPECT_TRUE(first < 0 || count == last - first + 1) << "lit part not contiguous";
    return {first, last + 1};
}

TEST(BarMeter, VerticalRisesFromTheBottom) {
    PanelBench b;
    auto* meter = b.add<CBarMeter>(kInputMeterRow, 0.25f);
    ASSERT_NE(meter, nullptr);
    b.frame->idle();
    EXPECT_EQ(litSpan(litAlong(b, *meter, true)), std::pair(102, 136)); // lowest 34 rows
    meter->setValue(0.0f);
    b.frame->idle();
    EXPECT_EQ(litSpan(litAlong(b, *meter, true)).first, -1);
    meter->setValue(1.0f);
    b.frame->idle();
    EXPECT_EQ(litSpan(litAlong(b, *meter, true)), std::pair(0, 136));
}

TEST(BarMeter, FromTheEndLightsFromTheValueToTheRightEdge) {
    PanelBench b;
    auto* meter = b.add<CBarMeter>(kReductionRow, 0.8f);
    b.frame->idle();
    // The boundary is at 0.8 * 130 = 104, and the lit part is what lies beyond it, so here a
    // higher value means a shorter bar.
    EXPECT_EQ(litSpan(litAlong(b, *meter, false)), std::pair(104, 130)); // rightmost 26
    meter->setValue(1.0f);
    b.frame->idle();
    EXPECT_EQ(litSpan(litAlong(b, *meter, false)).first, -1);
    meter->setValue(0.0f);
    b.frame->idle();
    EXPECT_EQ(litSpan(litAlong(b, *meter, false)), std::pair(0, 130));
}

TEST(BarMeter, CentreGrowsToEitherSideAndValuesAboveOneAreClampedAndKept) {
    PanelBench b;
    auto* meter = b.add<CBarMeter>(kChangeRow, 0.25f);
    b.frame->idle();
    // The centre is column 65. The value's own place is 0.25 * 130 = 32.5, and the lit part starts
    // at column 33.
    EXPECT_EQ(litSpan(litAlong(b, *meter, false)), std::pair(33, 65));
    meter->setValue(0.5f);
    b.frame->idle();
    EXPECT_EQ(litSpan(litAlong(b, *meter, false)).first, -1);
    meter->setValue(1.7f);
    b.frame->idle();
    EXPECT_EQ(litSpan(litAlong(b, *meter, false)), std::pair(65, 130));
    // The clamped value is what the meter stores, not just what it draws: 1.7 reads back as 1.0.
    EXPECT_EQ(meter->getValue(), 1.0f);
    EXPECT_FALSE(meter->isDirty());
}

TEST(Lights, FrameSelectionOfTwoAndThirteenFrameStrips) {
    PanelBench b;
    auto* green = b.add<CFrameLight>(kGreenLightRow, 0.999f);
    auto* inverted = b.add<CFrameLight>(kInvertedLightRow, 1.0f);
    ASSERT_TRUE(green && inverted);
    b.frame->idle();
    // A two-frame light changes at full value: 0.999 still shows frame 0. The inverted strip
    // counts backwards, so 1.0 gives frame 0, 0.0 gives frame 12 and 0.5 the middle one, 6. Values
    // outside 0 to 1 are held at the end frames.
    EXPECT_EQ(shownFrame(b, *green, 2), 0);
    EXPECT_EQ(shownFrame(b, *inverted, 13), 0);
    green->setValue(1.0f);
    inverted->setValue(0.0f);
    b.frame->idle();
    EXPECT_EQ(shownFrame(b, *green, 2), 1);
    EXPECT_EQ(shownFrame(b, *inverted, 13), 12);
    EXPECT_EQ(inverted->frameForValue(0.5f), 6);
    EXPECT_EQ(green->frameForValue(-3.0f), 0);
    EXPECT_EQ(green->frameForValue(7.0f), 1);
}

TEST(PeakLight, HoldsSeventeenTicksThenFallsAFrameATick) {
    PanelBench b;
    auto* led = b.add<CPeakLed>(kPeakRow, 0.0f);
    ASSERT_NE(led, nullptr);
    EXPECT_TRUE(led->getWantsTick());
    EXPECT_FLOAT_EQ(led->getFallStep(), 1.0f / 13.0f);
    led->setValue(1.0f); // trigger at tick 0
    std::vector<int> frames;
    std::vector<float> values;
    for (int tick = 1; tick <= 31; ++tick) {
        led->tick();
        // Tick 18 made the first step down, so at tick 20 the light is falling. Neither value may
        // disturb the fall, which the later frames confirm.
        if (tick == 20) {
            led->setValue(0.0f); // ignored while falling
            led->setValue(0.5f);
        }
        b.frame->idle();
        frames.push_back(shownFrame(b, *led, 13));
        values.push_back(led->getValue());
    }
    for (int tick = 1; tick <= 17; ++tick)
        EXPECT_EQ(frames[tick - 1], 12) << tick;
    EXPECT_EQ(frames[17], 11); // tick 18
    EXPECT_EQ(frames[18], 10);
    // Tick 28 is the eleventh step down, leaving 2/13. Of the 12 steps between 13 frames that is
    // 1.85, shown as frame 1; one tick later 1/13 gives 0.92 and frame 0.
    EXPECT_EQ(frames[27], 1);    // tick 28
    EXPECT_EQ(frames[28], 0);    // tick 29
    // Taking 1/13 away thirteen times in float arithmetic leaves a tiny positive rest, so one more
    // tick is needed to reach 0.
    EXPECT_GT(values[29], 0.0f); // tick 30: not yet exactly 0
    EXPECT_EQ(values[30], 0.0f); // tick 31

    led->setValue(1.0f); // a new trigger restarts the hold
    led->tick();
    b.frame->idle();
    EXPECT_EQ(shownFrame(b, *led, 13), 12);
    EXPECT_EQ(led->getHoldTicks(), 1);
}

// A control is built from a row of its own kind only: a row of another kind,
// or a numbered record, does not make one (createControl reads a record into
// its typed row first).
static_assert(std::is_constructible_v<CRotaryKnob, const KnobRow&, CControlListener*, CBitmap* const*>);
static_assert(!std::is_constructible_v<CRotaryKnob, const DisplayRow&, CControlListener*, CBitmap* const*>);
static_assert(!std::is_constructible_v<CModeSwitch, const ButtonRow&, CControlListener*, CBitmap* const*>);
static_assert(
    !std::is_constructible_v<CToggleButton, const ControlDescriptor&, CControlListener*, CBitmap* const*>);
// The peak light is built without a listener, so none is passed here. With an argument too many
// the check would hold for any row type and prove nothing.
static_assert(!std::is_constructible_v<CPeakLed, const FrameLightRow&, CBitmap* const*>);
static_assert(!std::is_constructible_v<CBarMeter, const PeakLightRow&, CBitmap* const*>);

TEST(Factory, BuildsTheClassOfEveryRowWithListenersOnlyOnParameterControls) {
    SyntheticBitmaps bitmaps;
    RecordingListener listener;
    for (int r = 0; r < kControlCount; ++r) {
        const ControlDescriptor& row = controlRow(r);
        CEditorControl* c = createControl(row, &listener, bitmaps.slots);
        ASSERT_NE(c, nullptr) << r;
        EXPECT_EQ(c->getTag(), row.tag);
        EXPECT_EQ(c->getSize(), CRect(row.x, row.y, row.x + row.width, row.y + row.height));
        // Negative tags belong to meters and lights, which report to nobody.
        EXPECT_EQ(c->getListener() != nullptr, row.tag >= 0) << r;
        if (row.kind == kKindKnob || row.kind == kKindValueDisplay) {
            EXPECT_EQ(c->getStepRule(), valueStepRule(row.stepRule)) << r;
        }
        // The caller owns what createControl returns. The controls must be gone before the
        // reference counts are checked at the end.
        delete c;
    }
    ControlDescriptor unknown = controlRow(0);
    unknown.kind = 7;
    EXPECT_EQ(createControl(unknown, &listener, bitmaps.slots), nullptr);
    for (int n = 1; n <= kBitmapCount; ++n)
        EXPECT_EQ(bitmaps.slots[n]->getNbReference(), 1) << n; // every reference given back
}

} // namespace
