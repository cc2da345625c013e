// CEffectEditor through the headless backend: the effect linked in (without
// its own editor factory), the editor made on it, a scripted user at the
// mouse and keyboard, and the message boxes caught.
#include "contract/content_scale.h"
#include "contract/parameters.h"
#include "editor/CBarMeter.h"
#include "editor/CFrameLight.h"
#include "editor/CModeSwitch.h"
#include "editor/CPeakLed.h"
#include "editor/CRotaryKnob.h"
#include "editor/CToggleButton.h"
#include "editor/CValueDisplay.h"
#include "editor/control_factory.h"
#include "editor/layout.h"
#include "formats/vst2/vst2_editor.h"
#include "formats/vst2/vst2_effect.h"
#include "platform/platform.h"
#include "tests/common/inprocess_host.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CFrame.h"
#include "toolkit/headless/ScriptedUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// ------------------------------------------------------------ the host

using HostCall = testhost::EditCall;
// A reference, not a copy, so that clearing it in SetUp empties the shared record itself.
std::vector<HostCall>& hostCalls = testhost::recordedEdits;

// The texts of the message boxes in the order they were shown. SetUp installs captureBox as the
// hook, so a test compares this list instead of meeting a real box.
std::vector<std::string> boxes;
void captureBox(const char* caption, const char* text) {
    EXPECT_STREQ(caption, "Error");
    boxes.emplace_back(text);
}

// An effect whose automated changes can be made to fail.
class TestEffect : public Vst2Effect {
  public:
    TestEffect() : Vst2Effect(&testhost::recordingHostCallback) {}
    void setParameterAutomated(VstInt32 index, float value) override {
        // Thrown before the base class is called, so the effect keeps its old value and the host
        // hears nothing.
        if (failAutomation)
            throw std::runtime_error("automation failed");
        Vst2Effect::setParameterAutomated(index, value);
    }
    bool failAutomation = false;
};

// ------------------------------------------------------------ trap controls

// What a trapped control does when armed.
enum class Trap { none, setValue, draw, arrowKeyWithText, arrowKeyWithoutText, tick };

// Wraps a real control class so that one chosen method throws while the others behave as usual.
// The choice is read through a pointer at the time of the call, so a test can arm and disarm
// controls that already exist.
template <class Base> class Trapped : public Base {
  public:
    using Base::Base;
    // Must be set directly after construction, because the overrides read it without a null check.
    // Base's constructor may still call these methods: during construction such a call runs Base's
    // own version and does not touch this pointer.
    Trap* trap = nullptr;
    void setValue(float v) override {
        if (*trap == Trap::setValue)
            throw std::runtime_error("value refused");
        Base::setValue(v);
    }
    void draw(CDrawContext* context) override {
        if (*trap == Trap::draw)
            throw std::runtime_error("draw failed");
        Base::draw(context);
    }
    void arrowKey(int32_t key) override {
        if (*trap == Trap::arrowKeyWithText)
            throw std::runtime_error("key failed");
        // An int is not a std::exception and carries no text, so it takes the editor through its
        // other way of reporting.
        if (*trap == Trap::arrowKeyWithoutText)
            throw 7;
        Base::arrowKey(key);
    }
    void tick() override {
        if (*trap == Trap::tick)
            throw std::logic_error("tick failed");
        Base::tick();
    }
};

constexpr int kThresholdKnobRow = 18;    // tag 11, compressor threshold
constexpr int kThresholdDisplayRow = 19; // tag 11
constexpr int kFirstPeakLightRow = 69;   // tag -5
constexpr CPoint kNowhere{150, 150};     // a point of the panel with no control

// An editor whose controls can fail to be made, or be trapped.
class ProbeEditor : public Vst2Editor {
  public:
    using Vst2Editor::Vst2Editor;
    // The two ways a control can fail to be made: a null result at failAtRow or an exception at
    // throwAtRow. Rows count from 0, so -1 matches none.
    int failAtRow = -1;
    int throwAtRow = -1;
    // Shared by both trapped controls through their pointers; writing it here arms them or, with
    // none, disarms them together.
    Trap trap = Trap::none;
    int made = 0;

  protected:
    CEditorControl* makeControl(const LayoutRow& row) override {
        // The row number comes from the element's place in the table, so the argument must refer
        // to an element of kLayoutRows itself and not to a copy.
        const int r = int(&row - kLayoutRows);
        if (r == failAtRow)
            return nullptr;
        if (r == throwAtRow)
            throw std::bad_alloc();
        ++made;
        // The slots are indexed by bitmap number, which starts at 1, so slot 0 stays null.
        CBitmap* slots[kPanelBitmapSlots] = {};
        for (int n = 1; n < kPanelBitmapSlots; ++n)
            slots[n] = getBitmap(n);
        if (r == kThresholdKnobRow) {
            const KnobRow& knobRow = std::get<KnobRow>(row);
            auto* knob = new Trapped<CRotaryKnob>(knobRow, this, slots);
            // This branch does not go through the base class's makeControl, so the step rule has
            // to be set here. Without it the test of the opened panel, which compares the rule of
            // each parameter row, would fail for this knob.
            knob->setStepRule(valueStepRule(knobRow.grid.rule));
            knob->trap = &trap;
            return knob;
        }
        if (r == kFirstPeakLightRow) {
            auto* light = new Trapped<CPeakLed>(std::get<PeakLightRow>(row), slots);
            light->trap = &trap;
            return light;
        }
        // The remaining rows are built just as in the real editor, so apart from two wrapped
        // controls the tests run on the normal panel.
        return CEffectEditor::makeControl(row);
    }
};

// ------------------------------------------------------------ the bench

struct EditorBench : ::testing::Test {
    headless::ScriptedUser user{1000}; // the clock, before anything reads it
    // Members are destroyed in reverse order, so the effect, and with it the editor, goes before
    // the user. That matters for the tests that end with the panel still open on that user.
    TestEffect effect;
    ProbeEditor* editor = nullptr; // owned by the effect

    void SetUp() override {
        // Both lists are globals and outlive a single test, so what an earlier test left must go
        // first.
        hostCalls.clear();
        boxes.clear();
        platform::setMessageBoxHook(captureBox);
        user.pointer = {-50, -50}; // off the panel
        editor = new ProbeEditor(&effect);
    }
    void TearDown() override { platform::setMessageBoxHook(nullptr); }

    bool open() { return editor->open(&user); }
    CEditorControl* control(int row) { return editor->getControl(row); }
    // Needs an open panel, since getFrame() is null while the editor is closed.
    headless::HeadlessBackend& backend() { return *headless::backendOf(*editor->getFrame()); }
    // One idle pass `ms` milliseconds after the previous one.
    void idleAfter(uint32_t ms) {
        user.advance(ms);
        editor->idle();
    }
    std::vector<HostCall> callsOf(VstInt32 opcode) {
        std::vector<HostCall> out;
        for (const HostCall& c : hostCalls)
            if (c.opcode == opcode)
                out.push_back(c);
        return out;
    }
    // Also needs an open panel. Halves are whole pixels: the 18 pixel knob at (173, 37) gives
    // (182, 46).
    CPoint centreOf(int row) {
        const CRect r = control(row)->getSize();
        return {r.left + r.width() / 2, r.top + r.height() / 2};
    }
};

// ------------------------------------------------------------ construction

TEST_F(EditorBench, ConstructionTakesItsSizeFromTheBackgroundAndTheFirstOpenLoadsTheTwelveBitmaps) {
    EXPECT_EQ(effect.getEditor(), editor);
    EXPECT_EQ(effect.getAeffect()->flags & effFlagsHasEditor, effFlagsHasEditor);
    for (int n = 0; n <= kBitmapCount; ++n)
        EXPECT_EQ(editor->getBitmap(n), nullptr) << "nothing decoded before the panel opens: " << n;
    ERect* rect = nullptr;
    // The host may ask for the size before it opens the panel, so the answer cannot depend on a
    // frame or on loaded bitmaps.
    EXPECT_EQ(effect.dispatcher(effEditGetRect, 0, 0, &rect, 0.0f), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 206);
    EXPECT_EQ(rect->right, 619);
    EXPECT_FALSE(editor->isOpened());
    EXPECT_EQ(editor->getHoveredIndex(), -1);
    EXPECT_EQ(editor->getPreviousHoveredIndex(), -1);
    // The time is the scripted clock's start, 1000, read when the editor was made. This is why the
    // user must exist first.
    EXPECT_EQ(editor->getLastTickTime(), 1000u);

    ASSERT_EQ(effect.dispatcher(effEditOpen, 0, 0, &user, 0.0f), 1);
    effect.dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    // Closing keeps the bitmaps, so they can be checked here. Number 0 stands for no bitmap, and
    // kBitmapInfo counts from 0, hence the n - 1 below.
    EXPECT_EQ(editor->getBitmap(0), nullptr);
    for (int n = 1; n <= kBitmapCount; ++n) {
        SCOPED_TRACE(n);
        const CBitmap* b = editor->getBitmap(n);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getWidth(), kBitmapInfo[n - 1].width);
        EXPECT_EQ(b->getHeight(), kBitmapInfo[n - 1].height);
    }
}

// The VST 2 editor keeps 619 x 206 unless the host sends the content-scale
// request; then effEditGetRect and the panel's window follow the scale. A
// request with another value code is not this one and changes nothing.
TEST_F(EditorBench, TheHostsContentScaleRequestSetsTheEditorsSize) {
    // Asks through the dispatcher anew at each call, as a host would, so it shows the size
    // reported at that moment. A missing rectangle comes out as 0 x 0 and fails the comparison.
    auto rectSize = [&] {
        ERect* rect = nullptr;
        effect.dispatcher(effEditGetRect, 0, 0, &rect, 0.0f);
        return rect ? std::make_pair(rect->right - rect->left, rect->bottom - rect->top)
                    : std::make_pair(0, 0);
    };
    EXPECT_EQ(effect.dispatcher(effVendorSpecific, kVendorContentScale, kVendorContentScaleValue + 1, nullptr,
                                2.0f),
              0);
    EXPECT_EQ(rectSize(), std::make_pair(619, 206));
    // A scale of 0 is refused even with the right codes, and the refusal is reported as 0.
    EXPECT_EQ(
        effect.dispatcher(effVendorSpecific, kVendorContentScale, kVendorContentScaleValue, nullptr, 0.0f),
        0);
    EXPECT_EQ(
        effect.dispatcher(effVendorSpecific, kVendorContentScale, kVendorContentScaleValue, nullptr, 2.0f),
        1);
    // Twice 619 x 206. The panel is still closed here, so the scale has to be remembered until it
    // opens.
    EXPECT_EQ(rectSize(), std::make_pair(1238, 412));
    ASSERT_TRUE(open());
    EXPECT_EQ(backend().getWidth(), 1238);
    EXPECT_EQ(backend().getHeight(), 412);
    // While open: rebuilt at the new size.
    EXPECT_EQ(
        effect.dispatcher(effVendorSpecific, kVendorContentScale, kVendorContentScaleValue, nullptr, 1.0f),
        1);
    EXPECT_TRUE(editor->isOpened());
    EXPECT_EQ(backend().getWidth(), 619);
    EXPECT_EQ(rectSize(), std::make_pair(619, 206));
    EXPECT_TRUE(boxes.empty());
}

// ------------------------------------------------------------ open and close

TEST_F(EditorBench, OpenBuildsEveryRowWithTheEffectsValueAndTheDefault) {
    // Values away from the defaults show that the controls ask the effect; a control left at its
    // default would otherwise go unnoticed.
    effect.setParameter(kCompThreshold, 0.25f); // not the default
    effect.setParameter(kEq1Mode, 2.0f / 3.0f);
    ASSERT_EQ(effect.dispatcher(effEditOpen, 0, 0, &user, 0.0f), 1);
    ASSERT_TRUE(editor->isOpened());
    ASSERT_EQ(editor->getFrame()->getNbViews(), kControlCount);
    EXPECT_EQ(editor->getFrame()->getBackground(), editor->getBitmap(kBitmapBackground));

    for (int r = 0; r < kControlCount; ++r) {
        SCOPED_TRACE(r);
        const ControlDescriptor& row = kControlTable[r];
        CEditorControl* c = control(r);
        ASSERT_NE(c, nullptr);
        // The frame holds its views in table order, so a row number serves as a view index as
        // well.
        EXPECT_EQ(editor->getFrame()->getView(r), c);
        EXPECT_EQ(c->getTag(), row.tag);
        EXPECT_EQ(c->getSize(), CRect(row.x, row.y, row.x + row.width, row.y + row.height));
        const std::type_info& expected = row.kind == kKindValueDisplay ? typeid(CValueDisplay)
                                         : row.kind == kKindKnob       ? typeid(CRotaryKnob)
                                         : row.kind == kKindModeSwitch ? typeid(CModeSwitch)
                                         : row.kind == kKindButton     ? typeid(CToggleButton)
                                         : row.kind == kKindBarMeter   ? typeid(CBarMeter)
                                         : row.kind == kKindPeakLight  ? typeid(CPeakLed)
                                                                       : typeid(CFrameLight);
        // typeid of a reference to an object with virtual methods gives the class it was made as.
        // Applied to the pointer it would give the pointer's declared type.
        const CEditorControl& made = *c;
        // These two rows are Trapped versions, whose type differs from the plain class, so they
        // are left out of this check.
        if (r != kThresholdKnobRow && r != kFirstPeakLightRow) {
            EXPECT_EQ(typeid(made), expected);
        }
        if (row.tag >= 0) {
            EXPECT_EQ(c->getValue(), effect.getParameter(row.tag));
            EXPECT_EQ(c->getDefaultValue(), kParamInfo[row.tag].defaultValue);
            EXPECT_EQ(c->getListener(), editor);
            EXPECT_EQ(c->getStepRule(), valueStepRule(row.stepRule));
        } else {
            EXPECT_EQ(c->getValue(), row.firstValue);
            EXPECT_EQ(c->getDefaultValue(), row.firstValue);
            EXPECT_EQ(c->getListener(), nullptr);
        }
    }
    // The knob and the display of tag 11 are separate controls and must both start at the effect's
    // value.
    EXPECT_EQ(control(kThresholdKnobRow)->getValue(), 0.25f);
    EXPECT_EQ(control(kThresholdDisplayRow)->getValue(), 0.25f);
    // The meters' first values: the gain-reduction bar full, the change bar
    // centred, the inverted light at 1.0, all others 0.
    EXPECT_EQ(control(firstRowWithTag(-7))->getValue(), 1.0f);
    EXPECT_EQ(control(firstRowWithTag(-17))->getValue(), 0.5f);
    EXPECT_EQ(control(firstRowWithTag(-3))->getValue(), 1.0f);
    EXPECT_EQ(control(firstRowWithTag(-1))->getValue(), 0.0f);

    // The first idle paints the whole panel once.
    backend().resetPresented();
    editor->idle();
    EXPECT_EQ(backend().presentedArea, CRect(0, 0, 619, 206));

    effect.dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(editor->isOpened());
    EXPECT_EQ(editor->getFrame(), nullptr);
    // After closing, getControl answers null instead of handing out a destroyed control.
    for (int r = 0; r < kControlCount; ++r)
        EXPECT_EQ(control(r), nullptr);
    // The bitmaps outlive the panel: only the editor's own reference is left.
    for (int n = 1; n <= kBitmapCount; ++n)
        EXPECT_EQ(editor->getBitmap(n)->getNbReference(), 1) << n;
}

TEST_F(EditorBench, OpenThatCannotMakeAControlLeavesNothingOpen) {
    struct Case {
        int failAt;
        int throwAt;
    };
    // Fails at the first row, halfway and at row 81, so that none, some or many finished controls
    // have to be taken down again. The last case throws instead of returning null.
    for (const Case c : {Case{0, -1}, Case{40, -1}, Case{81, -1}, Case{-1, 30}}) {
        SCOPED_TRACE(c.failAt * 100 + c.throwAt);
        editor->failAtRow = c.failAt;
        editor->throwAtRow = c.throwAt;
        // The exception must not leave the dispatcher either: both kinds of failure come back to
        // the host as a plain 0.
        EXPECT_EQ(effect.dispatcher(effEditOpen, 0, 0, &user, 0.0f), 0);
        EXPECT_FALSE(editor->isOpened());
        EXPECT_EQ(editor->getFrame(), nullptr);
        for (int r = 0; r < kControlCount; ++r)
            EXPECT_EQ(control(r), nullptr);
        // One reference means that the controls built before the failure, and the frame, have
        // given theirs back.
        for (int n = 1; n <= kBitmapCount; ++n)
            EXPECT_EQ(editor->getBitmap(n)->getNbReference(), 1) << n;
        // Nothing to do while closed.
        editor->setParameter(1, 0.5f);
        EXPECT_FALSE(editor->getUpdateFlag());
        idleAfter(200);
        EXPECT_EQ(editor->getLastTickTime(), 1000u);
    }
    // The next open works.
    editor->failAtRow = editor->throwAtRow = -1;
    EXPECT_TRUE(open());
    EXPECT_NE(control(81), nullptr);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EditorBench, KeyDownIsTakenAndTheOtherKeyOpcodesKeepTheBaseAnswer) {
    ASSERT_TRUE(open());
    // The key is taken although the pointer is on no control, so the answer does not depend on
    // whether anything can use it.
    EXPECT_EQ(effect.dispatcher(effEditKeyDown, 'a', VKEY_UP, nullptr, 0.0f), 1);
    EXPECT_EQ(effect.dispatcher(effEditKeyUp, 'a', VKEY_UP, nullptr, 0.0f), 0);
    EXPECT_EQ(effect.dispatcher(effSetEditKnobMode, 0, 2, nullptr, 0.0f), 0);
}

TEST_F(EditorBench, IdleWhileClosedDoesNothing) {
    idleAfter(500);
    EXPECT_EQ(editor->getLastTickTime(), 1000u);
    // A closed editor returns before it asks for the pointer or the keys.
    EXPECT_EQ(user.pollCount, 0);
    ASSERT_TRUE(open());
    effect.dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    effect.dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    // The clock stood at 1500 when the panel was opened, so opening and closing leave the last
    // tick time alone as well.
    EXPECT_EQ(editor->getLastTickTime(), 1000u);
    EXPECT_TRUE(boxes.empty());
}

// ------------------------------------------------------------ values by tag

TEST_F(EditorBench, SetParameterReachesEveryControlOfTheTagAndOnlyThose) {
    // Before open: nothing.
    editor->setParameter(6, 0.9f);
    EXPECT_FALSE(editor->getUpdateFlag());
    ASSERT_TRUE(open());
    editor->idle();

    struct Case {
        int tag;
        float value;
    };
    for (const Case c : {Case{6, 0.9f}, Case{-7, 0.3f}, Case{9, 1.0f}, Case{-17, 0.75f}}) {
        SCOPED_TRACE(c.tag);
        // A snapshot of all rows, so that a value landing in a control of another tag is noticed
        // too.
        std::vector<float> before;
        for (int r = 0; r < kControlCount; ++r)
            before.push_back(control(r)->getValue());
        EXPECT_FALSE(editor->getUpdateFlag());
        // Goes in through the effect, not the editor, and so covers the way from the one to the
        // other. Negative tags take the same way.
        effect.setParameter(c.tag, c.value); // the effect passes it on
        EXPECT_TRUE(editor->getUpdateFlag());
        for (int r = 0; r < kControlCount; ++r) {
            const bool ofTag = kControlTable[r].tag == c.tag;
            EXPECT_EQ(control(r)->getValue(), ofTag ? c.value : before[size_t(r)]) << r;
            // Nothing is drawn on the way: the next idle repaints.
            if (ofTag) {
                EXPECT_TRUE(control(r)->isDirty()) << r;
            }
        }
        // One idle pass redraws what the change made dirty and clears the update flag, which the
        // next case relies on.
        editor->idle();
        EXPECT_FALSE(editor->getUpdateFlag());
        for (int r = 0; r < kControlCount; ++r)
            EXPECT_FALSE(control(r)->isDirty()) << r;
    }
    // Tag 6 is a knob and a display; tag -7 only the gain-reduction bar.
    EXPECT_EQ(rowsWithTag(6).size(), 2u);
    EXPECT_EQ(rowsWithTag(-7).size(), 1u);

    // A tag no row has: only the update flag.
    editor->setParameter(45, 0.5f);
    editor->setParameter(-18, 0.5f);
    EXPECT_TRUE(editor->getUpdateFlag());

    editor->idle();
    effect.dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    editor->setParameter(6, 0.1f);
    EXPECT_FALSE(editor->getUpdateFlag());
}

TEST_F(EditorBench, PeakLightIgnoresPartialValuesFromTheFanOut) {
    ASSERT_TRUE(open());
    const int light = firstRowWithTag(-5);
    editor->setParameter(-5, 0.5f);
    // The fan-out goes through the light's own setValue, which does not trigger on 0.5. The light
    // therefore stays at 0, unlike other controls, which take the value as it is.
    EXPECT_EQ(control(light)->getValue(), 0.0f);
    editor->setParameter(-5, 1.0f);
    EXPECT_EQ(control(light)->getValue(), 1.0f);
}

TEST_F(EditorBench, ParameterChangeOfAControlGoesToTheEffectAndTheHost) {
    ASSERT_TRUE(open());
    editor->idle();
    CEditorControl* knob = control(kThresholdKnobRow);
    CEditorControl* display = control(kThresholdDisplayRow);
    CDrawContext* context = editor->getFrame()->getContext();

    // The control holds its new value before it reports: valueChanged gets no value, just the
    // control to read it from.
    knob->setValue(0.25f);
    editor->valueChanged(context, knob);
    EXPECT_EQ(effect.getParameter(kCompThreshold), 0.25f);
    // Exactly one call, although two controls share the tag. Passing the value on to the display
    // must not send it to the host a second time.
    ASSERT_EQ(callsOf(audioMasterAutomate).size(), 1u);
    EXPECT_EQ(callsOf(audioMasterAutomate)[0].index, kCompThreshold);
    EXPECT_EQ(callsOf(audioMasterAutomate)[0].opt, 0.25f);
    // Both controls of the tag have the value and drew it in the context.
    EXPECT_EQ(display->getValue(), 0.25f);
    EXPECT_EQ(knob->getLastDrawnValue(), 0.25f);
    EXPECT_EQ(display->getLastDrawnValue(), 0.25f);

    // Without a context (an arrow key) the redraw waits for the next idle.
    display->setValue(0.5f);
    editor->valueChanged(nullptr, display);
    EXPECT_EQ(effect.getParameter(kCompThreshold), 0.5f);
    EXPECT_EQ(knob->getValue(), 0.5f);
    EXPECT_EQ(knob->getLastDrawnValue(), 0.25f);
    editor->idle();
    EXPECT_EQ(knob->getLastDrawnValue(), 0.5f);
}

TEST_F(EditorBench, MeterChangeThroughValueChangedStaysInTheEditor) {
    ASSERT_TRUE(open());
    editor->idle();
    const float before = effect.getParameter(0);
    CEditorControl* bar = control(firstRowWithTag(-7));
    bar->setValue(0.4f);
    editor->valueChanged(editor->getFrame()->getContext(), bar);
    // A meter's tag is negative and is no parameter index, so neither the host nor the effect may
    // receive it.
    EXPECT_TRUE(hostCalls.empty());
    EXPECT_EQ(effect.getParameter(0), before);
    EXPECT_EQ(bar->getLastDrawnValue(), 0.4f);
    EXPECT_TRUE(editor->getUpdateFlag());
}

TEST_F(EditorBench, MouseGesturesReachTheEffectWithBeginAndEndEdit) {
    ASSERT_TRUE(open());
    editor->idle();
    // Knob of tag 11 at (173, 37), centre (182, 46): the pointer straight to
    // the right of the centre is 90 degrees, value (90 + 150) / 300 = 0.8.
    user.thenMoveTo(212, 46).thenRelease();
    user.press(*editor->getFrame(), centreOf(kThresholdKnobRow), kLButton);
    EXPECT_EQ(effect.getParameter(kCompThreshold), 0.8f);
    // At least a begin, one value and an end. The number of values between them is left open.
    ASSERT_GE(hostCalls.size(), 3u);
    EXPECT_EQ(hostCalls.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(hostCalls.front().index, kCompThreshold);
    EXPECT_EQ(hostCalls.back().opcode, audioMasterEndEdit);
    EXPECT_EQ(callsOf(audioMasterAutomate).back().opt, 0.8f);

    // Control + left click resets to the default; no edit brackets.
    hostCalls.clear();
    user.press(*editor->getFrame(), centreOf(kThresholdKnobRow), kLButton | kControl);
    EXPECT_EQ(effect.getParameter(kCompThreshold), kParamInfo[kCompThreshold].defaultValue);
    ASSERT_EQ(hostCalls.size(), 1u);
    EXPECT_EQ(hostCalls[0].opcode, audioMasterAutomate);

    // A button flips on the press.
    const int button = firstRowWithTag(kGateOn);
    // Read first, so that the test holds whichever state the gate starts in.
    const float gate = effect.getParameter(kGateOn);
    user.press(*editor->getFrame(), centreOf(button), kLButton);
    EXPECT_EQ(effect.getParameter(kGateOn), gate == 0.0f ? 1.0f : 0.0f);
}

// ------------------------------------------------------------ idle

TEST_F(EditorBench, HoverHighlightsEveryControlOfTheTagAndFollowsThePointer) {
    ASSERT_TRUE(open());
    // Checks the assumption behind kNowhere. Edges are included because the hover search counts
    // them as part of a control.
    for (int r = 0; r < kControlCount; ++r)
        ASSERT_FALSE(control(r)->getSize().containsWithEdges(kNowhere)) << r;
    const int knob = firstRowWithTag(kEq1Gain); // row 10
    const int display = knob + 1;
    auto highlighted = [&](int r) { return control(r)->isHighlighted(); };

    user.moveTo(centreOf(knob).x, centreOf(knob).y);
    // All passes of this test together take 60 ms, less than the 100 ms between ticks, so hover
    // has to follow the pointer without waiting for a tick.
    idleAfter(10);
    EXPECT_EQ(editor->getHoveredIndex(), knob);
    EXPECT_EQ(editor->getPreviousHoveredIndex(), -1);
    EXPECT_TRUE(control(knob)->isHovered());
    EXPECT_TRUE(highlighted(knob));
    EXPECT_TRUE(highlighted(display));

    // Knob to its display: both stay highlighted, only the hover moves.
    user.moveTo(centreOf(display).x, centreOf(display).y);
    idleAfter(10);
    EXPECT_EQ(editor->getHoveredIndex(), display);
    EXPECT_EQ(editor->getPreviousHoveredIndex(), knob);
    EXPECT_FALSE(control(knob)->isHovered());
    EXPECT_TRUE(control(display)->isHovered());
    EXPECT_TRUE(highlighted(knob));
    EXPECT_TRUE(highlighted(display));
    EXPECT_EQ(user.cursor, CCursorType::kVerticalSize);

    // The edge of a control belongs to it; the first row in table order wins.
    const CRect k = control(knob)->getSize();
    // The right and bottom coordinates lie one past the last pixel drawn, yet the knob is still
    // found there.
    user.moveTo(k.right, k.bottom);
    idleAfter(10);
    EXPECT_EQ(editor->getHoveredIndex(), knob);
    EXPECT_EQ(user.cursor, CCursorType::kArrow);

    // Away from every control: nothing hovered, nothing highlighted.
    user.moveTo(kNowhere.x, kNowhere.y);
    idleAfter(10);
    EXPECT_EQ(editor->getHoveredIndex(), -1);
    for (int r = 0; r < kControlCount; ++r)
        EXPECT_FALSE(highlighted(r) || control(r)->isHovered()) << r;

    // The part of row 63 beyond the panel's right edge is never found.
    user.moveTo(620, 45);
    idleAfter(10);
    // The panel is 619 wide, so x = 620 is outside it even though the control of row 63 reaches
    // that far.
    EXPECT_EQ(editor->getHoveredIndex(), -1);
    user.moveTo(600, 45);
    idleAfter(10);
    EXPECT_EQ(editor->getHoveredIndex(), 63);
}

TEST_F(EditorBench, WithoutFocusTheHighlightGoesAndTheArrowKeysAreIgnored) {
    ASSERT_TRUE(open());
    const int knob = kThresholdKnobRow;
    user.moveTo(centreOf(knob).x, centreOf(knob).y);
    idleAfter(100);
    ASSERT_TRUE(control(knob)->isHighlighted());

    user.focus = false;
    user.pressKey(VKEY_UP);
    const float before = control(knob)->getValue();
    // A full 100 ms, so that a tick is due and the held key would step the knob if the focus were
    // not checked.
    idleAfter(100);
    EXPECT_EQ(editor->getHoveredIndex(), -1);
    EXPECT_FALSE(control(knob)->isHighlighted());
    EXPECT_FALSE(control(knob)->isHovered());
    EXPECT_FALSE(control(kThresholdDisplayRow)->isHighlighted());
    idleAfter(100);
    EXPECT_EQ(control(knob)->getValue(), before);
    EXPECT_EQ(editor->getHoveredIndex(), -1);

    // The focus back: hover and keys again.
    user.focus = true;
    // The key is still held, so this one pass finds the knob again, highlights it and steps it.
    idleAfter(100);
    EXPECT_EQ(editor->getHoveredIndex(), knob);
    EXPECT_NE(control(knob)->getValue(), before);
}

TEST_F(EditorBench, HeldArrowKeyStepsOncePerTickAfterTheRepaint) {
    ASSERT_TRUE(open());
    // Gate attack: rule 0, 200 steps; its knob is row 5.
    const int knob = firstRowWithTag(kGateAttack);
    user.moveTo(centreOf(knob).x, centreOf(knob).y);
    idleAfter(100); // a tick pass: hover entered, no key yet
    const float start = control(knob)->getValue();
    // The step grid has 200 steps, so the value is turned into the nearest index before steps are
    // counted.
    const double startIndex = std::floor(double(start) * 200 + 0.5);

    user.pressKey(VKEY_UP);
    int ticks = 0;
    uint32_t last = editor->getLastTickTime();
    for (int i = 0; i < 10; ++i) {
        idleAfter(30);
        // A changed tick time is the sign that this pass was a tick pass; keys are handled in no
        // other.
        if (editor->getLastTickTime() != last) {
            ++ticks;
            last = editor->getLastTickTime();
            // The key came after this pass's repaint: drawn at the next idle.
            EXPECT_NE(control(knob)->getLastDrawnValue(), control(knob)->getValue());
        }
    }
    // The 100 ms count from the pass that last ticked, here at 120 and 240 ms. Ticks tied to fixed
    // multiples of 100 would give a third within these 300 ms.
    EXPECT_EQ(ticks, 2); // 30 ms apart: a tick every fourth pass
    EXPECT_FLOAT_EQ(control(knob)->getValue(), float((startIndex + 2) / 200));
    EXPECT_FLOAT_EQ(effect.getParameter(kGateAttack), control(knob)->getValue());

    // Left and up together, in the order left, right, up, down: two steps
    // down, then one up.
    user.pressKey(VKEY_LEFT);
    const float before = control(knob)->getValue();
    idleAfter(100);
    EXPECT_FLOAT_EQ(control(knob)->getValue(), float((std::floor(double(before) * 200 + 0.5) - 1) / 200));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EditorBench, PeakLightsTickEvery100MsAndTheTickIsDrawnInTheSamePass) {
    ASSERT_TRUE(open());
    editor->idle();
    const int light = firstRowWithTag(-8);
    editor->setParameter(-8, 1.0f);
    // 18 ticks of hold (1800 ms), then the first step down of 1/13.
    for (int i = 0; i < 17; ++i)
        idleAfter(100);
    // The seventeenth tick is still part of the hold. The 50 ms pass after it must not count as a
    // tick, and the next one completes the eighteenth.
    EXPECT_EQ(control(light)->getValue(), 1.0f);
    idleAfter(50); // no tick
    EXPECT_EQ(control(light)->getValue(), 1.0f);
    idleAfter(50);
    EXPECT_FLOAT_EQ(control(light)->getValue(), 1.0f - 1.0f / 13.0f);
    // Ticks run before the repaint of their pass, whereas arrow keys run after it and wait for the
    // next one.
    EXPECT_EQ(control(light)->getLastDrawnValue(), control(light)->getValue());
}

TEST_F(EditorBench, HoverStaysWhileADragHoldsIt) {
    ASSERT_TRUE(open());
    user.moveTo(centreOf(kThresholdKnobRow).x, centreOf(kThresholdKnobRow).y);
    idleAfter(10);
    // Sets the frame's drag flag by hand, which lets the test run idle passes in the middle of a
    // drag.
    editor->getFrame()->setDragActive(true);
    user.moveTo(kNowhere.x, kNowhere.y);
    idleAfter(10);
    EXPECT_EQ(editor->getHoveredIndex(), kThresholdKnobRow);
    EXPECT_TRUE(control(kThresholdKnobRow)->isHighlighted());
    editor->getFrame()->setDragActive(false);
    idleAfter(10);
    EXPECT_EQ(editor->getHoveredIndex(), -1);
}

TEST_F(EditorBench, ReopenedPanelStartsWithNothingHovered) {
    ASSERT_TRUE(open());
    user.moveTo(centreOf(kThresholdKnobRow).x, centreOf(kThresholdKnobRow).y);
    idleAfter(10);
    editor->close();
    ASSERT_TRUE(open());
    idleAfter(10);
    // The pointer has not moved, but the knob is a new object that was not highlighted before.
    // Entering it has to happen again after a reopening.
    EXPECT_EQ(editor->getHoveredIndex(), kThresholdKnobRow);
    EXPECT_TRUE(control(kThresholdKnobRow)->isHighlighted());
}

// ------------------------------------------------------------ errors

TEST_F(EditorBench, FailuresAreShownInMessageBoxesAndTheEditorGoesOn) {
    ASSERT_TRUE(open());
    editor->idle();
    CEditorControl* knob = control(kThresholdKnobRow);
    user.moveTo(centreOf(kThresholdKnobRow).x, centreOf(kThresholdKnobRow).y);
    // Held through all four cases, so that the 100 ms passes reach arrowKey, where two of the
    // traps sit.
    user.pressKey(VKEY_UP);

    struct Case {
        Trap trap;
        std::vector<std::string> texts;
    };
    // An exception with text gives two boxes, the place and then its own message. One without text
    // gives a single box that names the row instead, 18 for the threshold knob.
    const Case cases[] = {
        {Trap::arrowKeyWithText, {"Oh No! Error in idle key() function!", "key failed"}},
        {Trap::arrowKeyWithoutText, {"Oh No! Error in idle key() function!\nControl: 18\n"}},
        {Trap::tick, {"Oh No! Error in idle key() function XXX!", "tick failed"}},
        {Trap::draw, {"Oh No! Error in AEffGUIEditor::idle() function!", "draw failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts[0]);
        boxes.clear();
        editor->trap = c.trap;
        // An idle pass draws dirty controls, so without this the draw trap might not be reached.
        if (c.trap == Trap::draw)
            knob->setDirty(true);
        idleAfter(100);
        editor->trap = Trap::none;
        // Compares the whole list, so a second failure in the same pass would show up as an extra
        // box.
        EXPECT_EQ(boxes, c.texts);
        EXPECT_TRUE(editor->isOpened());
    }
    // A held key would step the knob after the repaint of the last pass below and leave it dirty,
    // against the final check.
    user.releaseKey(VKEY_UP);

    // setParameter: the fan-out fails at the trapped knob.
    boxes.clear();
    editor->trap = Trap::setValue;
    // The knob's exception is caught in the editor and does not come back through the effect to
    // the caller.
    effect.setParameter(kCompThreshold, 0.25f);
    editor->trap = Trap::none;
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "CEffect::setParameter function!\nDEBUG INFO: 2\nID: 11\nValue: 0.25000\n"});
    // The flag is set in spite of the failure, so the next idle still repaints.
    EXPECT_TRUE(editor->getUpdateFlag());

    // valueChanged: the effect refuses (stage 1), the redraw fails (stage 3).
    boxes.clear();
    // Set while no trap is armed. The boxes below show this value, read from the control, with
    // five decimals.
    knob->setValue(0.375f);
    effect.failAutomation = true;
    editor->valueChanged(editor->getFrame()->getContext(), knob);
    effect.failAutomation = false;
    editor->trap = Trap::draw;
    // Automation works again, so the call gets past the effect and fails at the drawing. Its box
    // therefore says that the update was already done.
    editor->valueChanged(editor->getFrame()->getContext(), knob);
    editor->trap = Trap::none;
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "CEffectEditor::valueChanged function!\nDEBUG INFO: 1:1\nTag: 11\nValue: "
                         "0.37500\nbefore automated",
                         "CEffectEditor::valueChanged function!\nDEBUG INFO: 3:1\nTag: 11\nValue: "
                         "0.37500\nafter single update",
                     }));

    // Still working afterwards.
    boxes.clear();
    idleAfter(100);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(knob->isDirty());
}

// ------------------------------------------------------------ threads

// Meter values arrive on the audio thread while the GUI thread opens, idles
// and closes the panel: no value may land in a control being destroyed.
TEST_F(EditorBench, FanOutFromAnotherThreadNeverOutlivesThePanel) {
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        float v = 0.0f;
        while (!stop.load()) {
            // The tags of the meters and lights, which arrive from processing and not from the
            // user.
            for (int tag = -1; tag >= -17; --tag)
                editor->setParameter(tag, v);
            // Eighths are exact in binary, so v reaches exactly 1.0 after eight rounds and then
            // starts again at 0.
            v = v >= 1.0f ? 0.0f : v + 0.125f;
        }
    });
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(open());
        idleAfter(100);
        editor->close();
    }
    // Must come before the join, since the thread ends just when it sees this flag.
    stop.store(true);
    audio.join();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EditorBench, EffectDestroyedWithThePanelOpenFreesEverything) {
    // Uses an effect of its own, because the fixture destroys its effect after the test body.
    auto* other = new TestEffect;
    auto* second = new Vst2Editor(other);
    ASSERT_TRUE(second->open(&user));
    second->idle();
    // From here on second points to a destroyed editor and must not be used. There is nothing left
    // to compare: the test passes if the destruction runs through.
    delete other; // the effect's base destroys the editor, which closes first
}

} // namespace
