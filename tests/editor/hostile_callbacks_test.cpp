// Hosts that act from inside the callbacks a drag makes: the panel closed
// (effEditClose), the plug-in closed (effClose), the panel closed and opened
// again, or a program chosen, from inside audioMasterBeginEdit,
// audioMasterAutomate or audioMasterEndEdit while the user drags a knob, a
// switch, a display or clicks a button. The press reaches the panel the way a
// real one does, from the window's events inside effEditIdle. Nothing may
// touch a freed control (the tests run under AddressSanitizer in CI), every
// drag loop returns, and the effect goes on working.
//
// Also: two panels open in one process keep their own drag state.
#include "contract/parameters.h"
#include "editor/layout.h"
#include "formats/vst2/vst2_editor.h"
#include "formats/vst2/vst2_effect.h"
#include "tests/common/inprocess_host.h"
#include "toolkit/CFrame.h"
#include "toolkit/headless/ScriptedUser.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The host of the one effect under test: its edit calls, and the reaction to each.
using Call = testhost::EditCall;
std::vector<Call>& calls = testhost::recordedEdits;
std::function<void(AEffect*, VstInt32 opcode)>& reaction = testhost::onEditCall;
constexpr audioMasterCallback host = &testhost::recordingHostCallback;

bool effectDestroyed = false;

class WatchedEffect : public Vst2Effect {
  public:
    WatchedEffect() : Vst2Effect(host) {}
    ~WatchedEffect() override { effectDestroyed = true; }
};

CPoint centreOf(int row) {
    const ControlDescriptor& d = kControlTable[row];
    return {d.x + d.width / 2, d.y + d.height / 2};
}

constexpr int kThresholdKnob = 18; // tag 11
constexpr int kAttackDisplay = 6;  // tag 3
constexpr int kGateButton = 0;     // tag 0
constexpr int kEq1Switch = 16;     // tag 9, 9 x 40

class HostileCallbacks : public ::testing::Test {
  protected:
    void SetUp() override {
        calls.clear();
        reaction = nullptr;
        effectDestroyed = false;
        effect = new WatchedEffect;
        new Vst2Editor(effect); // owned by the effect
        e = effect->getAeffect();
        ASSERT_EQ(dispatch(effEditOpen, 0, &user), 1);
    }
    void TearDown() override {
        reaction = nullptr;
        if (!effectDestroyed)
            dispatch(effClose);
    }

    VstIntPtr dispatch(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr) {
        return e->dispatcher(e, opcode, 0, value, ptr, 0.0f);
    }
    CEffectEditor* editor() { return static_cast<Vst2Editor*>(effect->getEditor()); }

    // A press on layout row `row`, delivered from inside effEditIdle, with
    // the pointer moved by (dx, dy) per pass for `moves` passes, then held
    // still for `rests` passes before the release.
    void dragThroughIdle(int row, int dx, int dy, int moves, int rests = 0) {
        CFrame* frame = editor()->getFrame();
        ASSERT_NE(frame, nullptr);
        const CPoint at = centreOf(row);
        user.then([frame, at](headless::ScriptedUser& u) { u.press(*frame, at, kLButton); });
        for (int i = 0; i < moves; ++i)
            user.thenMoveBy(dx, dy);
        user.thenIdle(rests);
        user.thenRelease();
        dispatch(effEditIdle);
        user.clearSteps();
    }

    int count(VstInt32 opcode) const {
        int n = 0;
        for (const Call& c : calls)
            n += c.opcode == opcode;
        return n;
    }

    headless::ScriptedUser user;
    WatchedEffect* effect = nullptr;
    AEffect* e = nullptr;
};

struct Gesture {
    const char* name;
    int row;
    int dx, dy;
};
constexpr Gesture kGestures[] = {
    {"knob", kThresholdKnob, 4, 0},
    {"switch", kEq1Switch, 0, -9},
    {"display", kAttackDisplay, 0, -2},
    {"button", kGateButton, 0, 0},
};
constexpr VstInt32 kTriggers[] = {audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit};

TEST_F(HostileCallbacks, PanelClosedFromInsideAnyCallbackOfADrag) {
    for (const Gesture& g : kGestures) {
        for (const VstInt32 trigger : kTriggers) {
            SCOPED_TRACE(std::string(g.name) + ", opcode " + std::to_string(trigger));
            if (!editor()->isOpened()) {
                ASSERT_EQ(dispatch(effEditOpen, 0, &user), 1);
            }
            calls.clear();
            int closes = 0;
            reaction = [&](AEffect* effectRecord, VstInt32 opcode) {
                if (opcode == trigger && closes++ == 0)
                    effectRecord->dispatcher(effectRecord, effEditClose, 0, 0, nullptr, 0.0f);
            };
            dragThroughIdle(g.row, g.dx, g.dy, 3);
            reaction = nullptr;
            const bool triggerSeen = count(trigger) > 0;
            EXPECT_EQ(editor()->isOpened(), !triggerSeen);
            EXPECT_EQ(editor()->getFrame() == nullptr, triggerSeen);
            // The loop stopped at the close: nothing more reached the host.
            if (triggerSeen) {
                EXPECT_EQ(calls.back().opcode, trigger);
            }
            EXPECT_TRUE(user.pointerVisible);
        }
    }
    // The effect goes on: a new panel opens and a block is processed.
    ASSERT_EQ(dispatch(effEditOpen, 0, &user), 1);
    float l[32] = {}, r[32] = {};
    float* io[2] = {l, r};
    e->processReplacing(e, io, io, 32);
    dispatch(effEditIdle);
}

TEST_F(HostileCallbacks, PluginClosedFromInsideADragIsDestroyedOnceTheIdleReturns) {
    for (const VstInt32 trigger : kTriggers) {
        SCOPED_TRACE(trigger);
        if (effectDestroyed)
            SetUp();
        reaction = [&](AEffect* effectRecord, VstInt32 opcode) {
            if (opcode == trigger && !effectDestroyed) {
                effectRecord->dispatcher(effectRecord, effClose, 0, 0, nullptr, 0.0f);
                EXPECT_FALSE(effectDestroyed); // not under the running drag
            }
        };
        dragThroughIdle(kThresholdKnob, 4, 0, 3);
        reaction = nullptr;
        EXPECT_TRUE(effectDestroyed);
    }
}

TEST_F(HostileCallbacks, PanelReopenedFromInsideADragLeavesTheNewPanelWorking) {
    reaction = [&](AEffect* effectRecord, VstInt32 opcode) {
        if (opcode == audioMasterAutomate && count(audioMasterAutomate) == 1) {
            effectRecord->dispatcher(effectRecord, effEditClose, 0, 0, nullptr, 0.0f);
            effectRecord->dispatcher(effectRecord, effEditOpen, 0, 0, &user, 0.0f);
        }
    };
    dragThroughIdle(kThresholdKnob, 4, 0, 3);
    reaction = nullptr;
    EXPECT_EQ(count(audioMasterAutomate), 1);
    ASSERT_TRUE(editor()->isOpened());
    ASSERT_NE(editor()->getFrame(), nullptr);
    EXPECT_FALSE(editor()->getFrame()->isDragActive());
    // The new panel takes a drag of its own.
    calls.clear();
    dragThroughIdle(kThresholdKnob, 4, 0, 2);
    EXPECT_EQ(calls.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(calls.back().opcode, audioMasterEndEdit);
}

// A host that loads a program whenever it hears of an automated change
// (here the next of ten): the dragged control shows the program's value, and only
// the pointer's own moves are sent, not the pointer's value again on every
// pass against each newly loaded program.
TEST_F(HostileCallbacks, ProgramChosenFromInsideAutomationIsNotSentBack) {
    for (const Gesture& g : kGestures) {
        if (g.row == kGateButton)
            continue;
        SCOPED_TRACE(g.name);
        calls.clear();
        int programChanges = 0;
        reaction = [&](AEffect* effectRecord, VstInt32 opcode) {
            if (opcode == audioMasterAutomate)
                effectRecord->dispatcher(effectRecord, effSetProgram, 0, 1 + programChanges++ % 10, nullptr,
                                         0.0f);
        };
        constexpr int kMoves = 3;
        dragThroughIdle(g.row, g.dx, g.dy, kMoves, 10);
        reaction = nullptr;
        EXPECT_LE(count(audioMasterAutomate), 1 + kMoves);
        EXPECT_GE(count(audioMasterAutomate), 1);
        EXPECT_EQ(calls.front().opcode, audioMasterBeginEdit);
        EXPECT_EQ(calls.back().opcode, audioMasterEndEdit);
    }
}

// Two instances in one host, both panels open: a drag on one leaves the
// other's hover highlight free to follow its pointer.
TEST(TwoPanels, EachKeepsItsOwnDrag) {
    headless::ScriptedUser userA, userB;
    Vst2Effect effectA(host), effectB(host);
    auto* editorA = new Vst2Editor(&effectA);
    auto* editorB = new Vst2Editor(&effectB);
    ASSERT_TRUE(editorA->open(&userA));
    ASSERT_TRUE(editorB->open(&userB));
    userB.pointer = centreOf(kThresholdKnob);
    editorB->idle();
    ASSERT_EQ(editorB->getHoveredIndex(), kThresholdKnob);

    int hoveredDuringDrag = -2;
    bool otherDragActive = true;
    const CPoint knobA = centreOf(kThresholdKnob);
    userA.thenMoveBy(4, 0)
        .then([&](headless::ScriptedUser&) {
            userB.pointer = centreOf(kGateButton);
            editorB->idle();
            hoveredDuringDrag = editorB->getHoveredIndex();
            otherDragActive = editorB->getFrame()->isDragActive();
        })
        .thenRelease();
    userA.press(*editorA->getFrame(), knobA, kLButton);
    EXPECT_FALSE(otherDragActive);
    EXPECT_EQ(hoveredDuringDrag, kGateButton);
    EXPECT_FALSE(editorA->getFrame()->isDragActive());

    // Both dragging at once (a host with a GUI thread per panel): each drag
    // ends its own panel's flag, and each value goes to its own effect.
    bool aDuringB = false, bDuringB = false, aAfterB = true, bAfterB = true;
    userB.thenMoveBy(0, -10)
        .then([&](headless::ScriptedUser&) {
            aDuringB = editorA->getFrame()->isDragActive();
            bDuringB = editorB->getFrame()->isDragActive();
        })
        .thenRelease();
    userA.thenMoveBy(-8, 0)
        .then([&](headless::ScriptedUser&) {
            userB.press(*editorB->getFrame(), centreOf(kEq1Switch), kLButton);
            aAfterB = editorA->getFrame()->isDragActive();
            bAfterB = editorB->getFrame()->isDragActive();
        })
        .thenRelease();
    userA.press(*editorA->getFrame(), knobA, kLButton);
    EXPECT_TRUE(aDuringB);
    EXPECT_TRUE(bDuringB);
    EXPECT_TRUE(aAfterB) << "B's drag ended, A's goes on";
    EXPECT_FALSE(bAfterB);
    EXPECT_FALSE(editorA->getFrame()->isDragActive());
    EXPECT_EQ(effectB.getParameter(kEq1Mode), 1.0f) << "the top position of B's switch";
    EXPECT_NE(effectA.getParameter(kCompThreshold), effectB.getParameter(kCompThreshold));
}

} // namespace
