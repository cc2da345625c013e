// Knobs and value displays through the headless backend with a scripted
// pointer: frames drawn, values sent, begin/end edit, pointer handling.
#include "editor/CBarMeter.h"
#include "editor/CRotaryKnob.h"
#include "editor/CValueDisplay.h"
#include "tests/controls/panel_fixture.h"

#include <gtest/gtest.h>

using namespace bench;

namespace {

constexpr int kKnobRow = 1;       // tag 1, rule 1, 960 steps, at (34, 37)
constexpr int kDisplayRow = 2;    // tag 1, scale 96, offset -96, formatter 6, at (54, 40) 31 x 12
constexpr int kLinearKnobRow = 5; // tag 3, rule 0, 200 steps

// Halving rounds down: a 19 x 19 knob at (34, 37) has its centre at pixel (43, 46), with nine
// pixels on every side.
CPoint knobCentre(const CRotaryKnob& k) {
    const CRect& r = k.getSize();
    return {r.left + r.width() / 2, r.top + r.height() / 2};
}

// The strip has 31 frames, 0 to 30. 0.999 must already show the last one, so truncating value * 30
// (29.97) would fail here, and values outside 0..1 must stay on the end frames. Reading both the
// centre and the corner pixel shows that the whole knob comes from one frame.
TEST(Knob, DrawsTheStripFrameOfItsValue) {
    PanelBench b;
    auto* knob = b.add<CRotaryKnob>(kKnobRow, 0.0f);
    ASSERT_NE(knob, nullptr);
    const CPoint c = knobCentre(*knob);
    for (auto [value, frame] :
         {std::pair{0.0f, 0}, {0.5f, 15}, {0.999f, 30}, {1.0f, 30}, {-0.2f, 0}, {3.0f, 30}}) {
        knob->setValue(value);
        b.frame->idle();
        EXPECT_EQ(frameAt(b.pixel(c.x, c.y), 31), frame) << value;
        EXPECT_EQ(frameAt(b.pixel(knob->getSize().left, knob->getSize().top), 31), frame) << value;
    }
}

// A quarter turn from straight up changes the value by 0.3, so the full range spans 300 degrees
// and leaves a 60 degree gap at the bottom. Inside the gap the value sticks to the nearer end,
// hence the jump from 0 to 1 across straight down. The centre pixel has no angle and gives 0. The
// last check shows that only the angle matters, not the distance.
TEST(Knob, PointerAngleGivesTheValue) {
    PanelBench b;
    auto* knob = b.add<CRotaryKnob>(kKnobRow, 0.0f);
    const CPoint c = knobCentre(*knob);
    EXPECT_FLOAT_EQ(knob->valueFromPoint(c.offset(0, -30)), 0.5f); // straight up
    EXPECT_FLOAT_EQ(knob->valueFromPoint(c.offset(40, 0)), 0.8f);  // right
    EXPECT_FLOAT_EQ(knob->valueFromPoint(c.offset(-40, 0)), 0.2f); // left
    EXPECT_EQ(knob->valueFromPoint(c.offset(1, 40)), 1.0f);        // just right of straight down
    EXPECT_EQ(knob->valueFromPoint(c.offset(-1, 40)), 0.0f);       // just left of it
    EXPECT_EQ(knob->valueFromPoint(c), 0.0f);                      // the centre pixel
    EXPECT_FLOAT_EQ(knob->valueFromPoint(c.offset(0, -2)), knob->valueFromPoint(c.offset(0, -200)));
}

// The moves and the release are queued before press(), because the drag runs inside that call and
// is over when it returns. The press point, straight above the centre, already gives 0.5, which
// differs from the initial 0.1 and so makes the first change; the move to the right makes the
// second, 0.8. No idle() follows, so frame 24 at the end can only have been drawn during the
// gesture.
TEST(Knob, DragFollowsThePointerBetweenBeginAndEndEdit) {
    PanelBench b;
    auto* knob = b.add<CRotaryKnob>(kKnobRow, 0.1f);
    b.frame->idle();
    const CPoint c = knobCentre(*knob);
    bool activeDuringDrag = false;
    b.user.thenMoveTo(c.x + 40, c.y)
        .then([&](headless::ScriptedUser&) { activeDuringDrag = b.frame->isDragActive(); })
        .thenRelease();
    b.user.press(*b.frame, c.offset(0, -5), kLButton);

    EXPECT_TRUE(activeDuringDrag);
    EXPECT_FALSE(b.frame->isDragActive());
    ASSERT_EQ(b.listener.changes.size(), 2u);
    EXPECT_EQ(b.listener.changes[0], (Change{1, 0.5f, true}));
    EXPECT_FLOAT_EQ(b.listener.changes[1].value, 0.8f);
    EXPECT_EQ(hostEdits(), (std::vector<HostEdit>{{kBeginEdit, 1}, {kEndEdit, 1}}));
    // The listener redrew the knob in the gesture's context.
    EXPECT_EQ(frameAt(b.pixel(c.x, c.y), 31), 24);
}

TEST(Knob, DuringADragTheIdleHookKeepsTheEditorIdleAndRepaintsGoingEvery100Ms) {
    PanelBench b;
    auto* knob = b.add<CRotaryKnob>(kKnobRow, 0.1f);
    auto* meter = b.add<CBarMeter>(65, 0.0f);
    b.frame->idle();
    b.editor->idleCalls = 0;
    bool meterDrawnDuringDrag = false;
    // Starts at -1 so that the 0 expected below also proves that the step ran.
    int idleCallsAt50 = -1;
    b.user
        .then([&](headless::ScriptedUser&) { meter->setValue(1.0f); }) // a meter value arrives
        .thenWait(50)
        .then([&](headless::ScriptedUser& u) { idleCallsAt50 = b.editor->idleCalls, u.advance(50); })
        .then([&](headless::ScriptedUser&) { meterDrawnDuringDrag = !meter->isDirty(); })
        .thenRelease();
    b.user.press(*b.frame, knobCentre(*knob).offset(0, -5), kLButton);
    EXPECT_EQ(idleCallsAt50, 0);
    EXPECT_EQ(b.editor->idleCalls, 1);
    EXPECT_TRUE(meterDrawnDuringDrag);
}

// A left press at this point, right of the centre, would set 0.8; the right button leaves 0.3 but
// still sends one begin-edit and one end-edit.
TEST(Knob, RightButtonOnlyEditsNothingButStillBracketsTheHost) {
    PanelBench b;
    auto* knob = b.add<CRotaryKnob>(kKnobRow, 0.3f);
    b.user.press(*b.frame, knobCentre(*knob).offset(5, 0), kRButton);
    EXPECT_TRUE(b.listener.changes.empty());
    EXPECT_EQ(knob->getValue(), 0.3f);
    EXPECT_EQ(hostEdits().size(), 2u);
}

// The reset is a single change outside any begin/end pair, and it sends nothing when the value is
// already the default. Adding Shift turns the click into an ordinary press, which takes 0.5 from
// the point above the centre and brackets it for the host.
TEST(Knob, ControlClickResetsToTheDefaultOnceWithShiftItDrags) {
    PanelBench b;
    auto* knob = b.add<CRotaryKnob>(kKnobRow, 0.3f, 0.75f);
    const CPoint at = knobCentre(*knob).offset(0, -5);
    b.user.press(*b.frame, at, kLButton | kControl);
    EXPECT_EQ(knob->getValue(), 0.75f);
    ASSERT_EQ(b.listener.changes.size(), 1u);
    EXPECT_TRUE(hostEdits().empty());

    b.listener.changes.clear();
    b.user.press(*b.frame, at, kLButton | kControl); // already at the default
    EXPECT_TRUE(b.listener.changes.empty());

    b.user.press(*b.frame, at, kLButton | kControl | kShift); // an ordinary press
    EXPECT_EQ(knob->getValue(), 0.5f);
    EXPECT_EQ(hostEdits().size(), 2u);
}

// In steps of 1/200 the value starts at 100: right gives 102, up 103, left 101 and down 100 again.
// Key changes arrive without a drawing context, as no mouse gesture is running.
TEST(Knob, ArrowKeysStepTwiceSidewaysOnceUpOrDown) {
    PanelBench b;
    auto* knob = b.add<CRotaryKnob>(kLinearKnobRow, 0.5f);
    b.frame->idle();
    knob->arrowKey(kKeyRight);
    EXPECT_FLOAT_EQ(knob->getValue(), 102 / 200.0f);
    ASSERT_EQ(b.listener.changes.size(), 1u);
    EXPECT_FALSE(b.listener.changes[0].withContext);
    knob->arrowKey(kKeyUp);
    EXPECT_FLOAT_EQ(knob->getValue(), 103 / 200.0f);
    knob->arrowKey(kKeyLeft);
    knob->arrowKey(kKeyDown);
    EXPECT_FLOAT_EQ(knob->getValue(), 100 / 200.0f);
    knob->setValue(1.0f);
    b.frame->idle();
    b.listener.changes.clear();
    knob->arrowKey(kKeyRight); // clamped, unchanged: nothing sent
    // A key code that is no arrow is ignored.
    knob->arrowKey(99);
    EXPECT_TRUE(b.listener.changes.empty());
}

TEST(Display, DrawsTheFormattedValueOnItsBackgroundAndCyanWhenHighlighted) {
    PanelBench b;
    auto* display = b.add<CValueDisplay>(kDisplayRow, 0.5f);
    ASSERT_NE(display, nullptr);
    // 0.5 * 96 - 96 = -48; the full value 1.0 gives 0, which the formatter writes with a decimal.
    EXPECT_FLOAT_EQ(display->displayValue(), -48.0f);
    char text[256];
    display->formatText(text, sizeof text);
    EXPECT_STREQ(text, "-48");
    display->setValue(1.0f);
    display->formatText(text, sizeof text);
    EXPECT_STREQ(text, "0.0");
    display->setValue(0.5f);

    b.frame->idle();
    const CRect r = display->getSize();
    // Counts the control's pixels of exactly this colour; right and bottom are exclusive, so
    // (r.right, r.top) below already lies outside.
    auto count = [&](uint32_t colour) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += b.pixel(x, y) == colour;
        return n;
    };
    EXPECT_EQ(b.pixel(r.left, r.top), 0x9494ADu); // (148, 148, 173)
    EXPECT_GT(count(0x000000u), 3);               // black ink
    EXPECT_LT(count(0x9494ADu), r.width() * r.height());

    display->highlightOn();
    b.frame->idle();
    EXPECT_EQ(b.pixel(r.left, r.top), 0x00FFFFu);
    EXPECT_EQ(b.pixel(r.right - 1, r.bottom - 1), 0x00FFFFu);
    EXPECT_EQ(b.pixel(r.right, r.top), 0u); // nothing beyond the control
}

// Moving up raises the value. The pointer returns to the press point after every pass, so each
// queued move is measured from there and not from the previous move. Near the top of the range one
// pixel is one index of 960: 900 becomes 901.
TEST(Display, DragStepsOncePerPixelWithThePointerHiddenAndHeld) {
    PanelBench b;
    auto* display = b.add<CValueDisplay>(kDisplayRow, 900 / 960.0f);
    b.frame->idle();
    const CPoint at = display->getSize().topLeft().offset(5, 5);
    bool hiddenDuringDrag = false;
    b.user.thenMoveBy(0, -1)
        .then([&](headless::ScriptedUser& u) { hiddenDuringDrag = !u.pointerVisible; })
        .thenRelease();
    b.user.press(*b.frame, at, kLButton);
    ASSERT_EQ(b.listener.changes.size(), 1u);
    EXPECT_FLOAT_EQ(display->getValue(), 901 / 960.0f);
    EXPECT_TRUE(hiddenDuringDrag);
    EXPECT_TRUE(b.user.pointerVisible);
    EXPECT_EQ(b.user.pointer, at); // put back every pass
    EXPECT_EQ(hostEdits().size(), 2u);

    // In the coarse zone one pixel is ten indices; three pixels down at once, thirty.
    display->setValue(800 / 960.0f);
    b.frame->idle();
    b.user.thenMoveBy(0, -1).thenMoveBy(0, 3).thenRelease();
    b.user.press(*b.frame, at, kLButton);
    // One pixel up and three down: 800 + 10 - 30 = 780.
    EXPECT_FLOAT_EQ(display->getValue(), 780 / 960.0f);
}

// A press that a busy GUI thread handles only after the pointer moved on:
// the motion since the press counts, and the pointer is held at the press.
TEST(Display, MotionBeforeThePressIsHandledCountsAndThePointerReturnsToThePress) {
    PanelBench b;
    auto* display = b.add<CValueDisplay>(kDisplayRow, 900 / 960.0f);
    b.frame->idle();
    const CPoint at = display->getSize().topLeft().offset(5, 5);
    b.user.thenMoveBy(0, -1).thenRelease();
    b.user.moveTo(at.x, at.y - 2); // already two pixels up when the press arrives
    b.user.setButtons(kLButton);
    // Calls the frame directly, with the button already down, so that the press point and the
    // current pointer position can differ.
    b.frame->onMouseDown(at);
    b.user.setButtons(0);
    // Two pixels moved before the press was handled and one queued after it make three steps: 900
    // to 903.
    EXPECT_FLOAT_EQ(display->getValue(), 903 / 960.0f);
    EXPECT_EQ(b.user.pointer, at);
}

TEST(Display, WithoutStepsADragChangesNothingAndAtTheDefaultAResetDoesNothing) {
    PanelBench b;
    b.custom = std::get<DisplayRow>(*layoutRow(kDisplayRow));
    b.custom.grid.steps = 0.0f;
    // Built by hand because add() takes the layout row as it is, while this one needs a copy with
    // zero steps.
    auto* still = new CValueDisplay(b.custom, &b.listener);
    still->setValue(0.4f);
    b.frame->addView(still);
    b.frame->idle();
    const CPoint at = still->getSize().topLeft().offset(3, 3);
    b.user.thenMoveBy(0, -4).thenRelease();
    b.user.press(*b.frame, at, kLButton);
    EXPECT_EQ(still->getValue(), 0.4f);
    EXPECT_TRUE(b.listener.changes.empty());
    // Even a drag that cannot change the value hides the pointer, and must show it again exactly
    // once.
    EXPECT_EQ(b.user.hideCount, 1);
    EXPECT_EQ(b.user.showCount, 1);

    still->setDefaultValue(0.4f);
    // Drops what the drag recorded, so that the empty check at the end covers the reset alone.
    hostEdits().clear();
    b.user.press(*b.frame, at, kLButton | kControl);
    EXPECT_EQ(b.user.hideCount, 1); // the pointer was never hidden
    EXPECT_TRUE(b.listener.changes.empty());
    EXPECT_TRUE(hostEdits().empty());
}

// Called directly, without moving the pointer, so this covers the control's own reaction and not
// how the frame finds the hovered view.
TEST(Display, HoverShowsTheUpDownPointerAndLeavingRestoresTheArrow) {
    PanelBench b;
    auto* display = b.add<CValueDisplay>(kDisplayRow, 0.5f);
    display->hoverEnter();
    EXPECT_EQ(b.user.cursor, CCursorType::kVerticalSize);
    EXPECT_TRUE(display->isHovered());
    display->hoverLeave();
    EXPECT_EQ(b.user.cursor, CCursorType::kArrow);
}

TEST(Display, SettersMarkDirtyOnlyWhenTheStyleChanges) {
    PanelBench b;
    auto* display = b.add<CValueDisplay>(kDisplayRow, 0.5f);
    // Drawing first clears the dirty flag; otherwise the check after the setters could not tell
    // their effect from the initial state.
    b.frame->idle();
    display->setBackColor({148, 148, 173, 99}); // same colour, other spare byte
    display->setFontId(0);
    display->setTextAlign(1);
    display->setFormatter(nullptr);
    EXPECT_FALSE(display->isDirty());
    // One unit of red away from the black ink is enough to need a redraw.
    display->setFontColor({1, 0, 0, 0});
    EXPECT_TRUE(display->isDirty());
}

} // namespace
