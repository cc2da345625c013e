// The effect object linked directly, with an editor stand-in and a scripted
// host callback: forwarding to the editor, write-through into the current
// program, the dirty flag, the host's automation call and the error boxes.
#include "formats/vst2/vst2_effect.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct EditorCall {
    VstInt32 index;
    float value;
};

// Each call is recorded before the throw is decided, so a call that fails still appears in calls.
class RecordingEditor : public AEffEditor {
  public:
    explicit RecordingEditor(AudioEffect* effect) : AEffEditor(effect) {}
    void setParameter(VstInt32 index, float value) override {
        calls.push_back({index, value});
        if (throwOnIndex == index)
            throw std::runtime_error("editor failure");
    }
    std::vector<EditorCall> calls;
    // None of the tests here sends index 1000, so the editor does not throw until a test picks an
    // index.
    VstInt32 throwOnIndex = 1000;
};

// Kept at file scope because the callback is a plain function and gets no pointer to the test's
// own data.
struct HostState {
    std::vector<std::pair<VstInt32, float>> automations; // index, opt
    // Outside the values the tests automate, so a read-back that never happened cannot pass for a
    // real one.
    float valueSeenDuringAutomate = -1.0f;
    bool throwOnAutomate = false;
    Vst2Effect* effect = nullptr;
} host;

VstIntPtr VST_CALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate) {
        host.automations.push_back({index, opt});
        // Reading the parameter from inside the call shows whether the effect stored the value
        // before it told the host.
        if (host.effect)
            host.valueSeenDuringAutomate = host.effect->getParameter(index);
        if (host.throwOnAutomate)
            throw std::runtime_error("host failure");
    }
    return 0;
}

// Each entry is caption and text joined by "|", so one string comparison checks both.
std::vector<std::string> boxes;
void captureBox(const char* caption, const char* text) {
    boxes.push_back(std::string(caption) + "|" + text);
}

struct EffectWithEditor : ::testing::Test {
    Vst2Effect effect{hostCallback};
    RecordingEditor* editor = nullptr;
    void SetUp() override {
        // The host state and the box list outlive a single test, so both start afresh here.
        host = HostState{};
        host.effect = &effect;
        boxes.clear();
        platform::setMessageBoxHook(captureBox);
        editor = new RecordingEditor(&effect);
        effect.setEditor(editor); // owned by the effect from here on
    }
    // Runs before the effect member is destroyed, so the hook is already gone when the effect's
    // destructor runs.
    void TearDown() override { platform::setMessageBoxHook(nullptr); }
    ProgramRecord program(int index) {
        ProgramRecord r{};
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one. If the call fails, the test goes on with what is in the
        // record, zeroed beforehand.
        EXPECT_TRUE(effect.programRecord(index, r));
        return r;
    }
};

} // namespace

TEST_F(EffectWithEditor, ConstructionLeavesDefaultsInProgramZeroAndSettingsDirty) {
    ProgramRecord p0 = program(0);
    for (int i = 0; i < kNumParams; ++i) {
        EXPECT_EQ(effect.getParameter(i), kParamInfo[i].defaultValue);
        EXPECT_EQ(p0.values[i], kParamInfo[i].defaultValue);
    }
    EXPECT_TRUE(effect.isSettingsDirty());
    EXPECT_EQ(effect.getAeffect()->flags & effFlagsHasEditor, effFlagsHasEditor);
}

TEST_F(EffectWithEditor, ParameterIsStoredInCurrentProgramAndReachesTheEditor) {
    effect.setProgram(7);
    // Drops whatever the program change sent to the editor, so the count of one below belongs to
    // setParameter alone.
    editor->calls.clear();
    effect.setParameter(5, 1.0f);
    EXPECT_EQ(effect.getParameter(5), 1.0f);
    EXPECT_EQ(program(7).values[5], 1.0f);
    // Program 0 was current before the switch to 7. Its value still being 0.0 shows that the write
    // went to the current program and not to the one before it.
    EXPECT_EQ(program(0).values[5], 0.0f);
    EXPECT_TRUE(effect.isSettingsDirty());
    ASSERT_EQ(editor->calls.size(), 1u);
    EXPECT_EQ(editor->calls[0].index, 5);
    EXPECT_EQ(editor->calls[0].value, 1.0f);
}

TEST_F(EffectWithEditor, MeterNumbersAndUnknownIndicesOnlyReachTheEditor) {
    ProgramRecord before = program(0);
    // Three meter numbers from the range -1 to -17, and 39 as an unknown positive index.
    for (VstInt32 index : {-7, -1, -17, 39}) {
        editor->calls.clear();
        effect.setParameter(index, 0.3f);
        ASSERT_EQ(editor->calls.size(), 1u);
        EXPECT_EQ(editor->calls[0].index, index);
        EXPECT_EQ(editor->calls[0].value, 0.3f);
        EXPECT_TRUE(effect.isSettingsDirty());
    }
    ProgramRecord after = program(0);
    // Compares the whole record, so a stray write into the name would show as well as one into a
    // value.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(EffectWithEditor, AutomatedChangeIsStoredThenTheHostIsTold) {
    effect.setParameterAutomated(3, 0.25f);
    ASSERT_EQ(host.automations.size(), 1u);
    EXPECT_EQ(host.automations[0].first, 3);
    EXPECT_EQ(host.automations[0].second, 0.25f);
    // The callback saw 0.25 while the automation call was still running, so the store comes first.
    EXPECT_EQ(host.valueSeenDuringAutomate, 0.25f);
    ASSERT_FALSE(editor->calls.empty());
    EXPECT_EQ(editor->calls.back().index, 3);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EffectWithEditor, FailuresAreReportedInMessageBoxesAndTheValueStays) {
    // The editor throws on index 2. The exception must not leave setParameter, the value must
    // already be stored, and one box must report index and value, the latter with five decimals.
    editor->throwOnIndex = 2;
    effect.setParameter(2, 0.5f);
    EXPECT_EQ(effect.getParameter(2), 0.5f);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Error|CEffect::setParameter function!\nDEBUG INFO: 4\nID: 2\nValue: 0.50000\n");

    boxes.clear();
    // Puts the editor back to not throwing, so the single box expected next can come from the
    // host's exception alone.
    editor->throwOnIndex = 1000;
    host.throwOnAutomate = true;
    effect.setParameterAutomated(9, 0.75f);
    EXPECT_EQ(effect.getParameter(9), 0.75f);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "Error|CEffect::setParameterAutomated function!\nPlugin Host has a problem!\nID: 9\nValue: "
              "0.75000\n");
}

TEST_F(EffectWithEditor, ProgramOperations) {
    effect.setProgram(2);
    effect.setParameter(13, 0.9f);
    char name[] = "My Lead Vocal";
    effect.setProgramName(name);
    // Copies the current program, 2, into 20 with its name and values, and leaves 2 selected.
    EXPECT_TRUE(effect.copyProgram(20));
    EXPECT_EQ(effect.getProgram(), 2);
    ProgramRecord copy = program(20);
    EXPECT_STREQ(copy.name, "My Lead Vocal");
    EXPECT_EQ(copy.values[13], 0.9f);
    EXPECT_FALSE(effect.copyProgram(64));
    EXPECT_FALSE(effect.copyProgram(-1));

    effect.setProgram(0);
    EXPECT_NE(effect.getParameter(13), 0.9f);
    effect.setProgram(2);
    EXPECT_EQ(effect.getParameter(13), 0.9f) << "edits stay in the program they were made in";

    char text[64];
    // The filler shows whether a refused call wrote to the buffer: the first character must still
    // be 'x' after index 64.
    std::memset(text, 'x', sizeof text);
    EXPECT_FALSE(effect.getProgramNameIndexed(0, 64, text));
    EXPECT_EQ(text[0], 'x');
    EXPECT_TRUE(effect.getProgramNameIndexed(0, 20, text));
    EXPECT_STREQ(text, "My Lead Vocal");

    // A host name longer than the field is cut to 27 characters.
    char longName[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The name has 36 characters; the 26 letters and the first "0" make up the 27 that are kept.
    effect.setProgramName(longName);
    effect.getProgramName(text);
    EXPECT_STREQ(text, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0");
}

// A plain TEST, since the fixture would attach an editor. The dispatcher must answer 0 to each
// editor opcode here, and the rectangle pointer must stay null.
TEST(EffectWithoutEditor, EditorOpcodesAnswerZero) {
    Vst2Effect effect(hostCallback);
    AEffect* e = effect.getAeffect();
    ASSERT_EQ(effect.getEditor(), nullptr);
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    EXPECT_EQ(e->dispatcher(e, effEditGetRect, 0, 0, &rect, 0.0f), 0);
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(e->dispatcher(e, effEditOpen, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(e->dispatcher(e, effEditKeyDown, 'a', VKEY_LEFT, nullptr, 0.0f), 0);
    EXPECT_EQ(e->dispatcher(e, effEditKeyUp, 'a', VKEY_LEFT, nullptr, 0.0f), 0);
    EXPECT_EQ(e->dispatcher(e, effSetEditKnobMode, 0, 2, nullptr, 0.0f), 0);
    EXPECT_EQ(e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f), 0);
}
