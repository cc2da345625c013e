// The built plug-in loaded as a host loads it: entry points, identity,
// capabilities and the parameter operations, all through the AEffect record.
#include "contract/parameters.h"
#include "plugin/programs.h"
#include "tests/common/testhost.h"

#include <gtest/gtest.h>

#include <cstring>

using testhost::TestHost;

namespace {

struct LoadedEffect : ::testing::Test {
    TestHost host;
    AEffect* effect = nullptr;
    void SetUp() override {
        effect = host.open();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // effect without checking for null again.
        ASSERT_NE(effect, nullptr) << host.loadError();
    }
};

} // namespace

TEST(EntryPoint, BothNamesCreateAnEffectAndAskTheHostVersionFirst) {
    for (const char* name : {"VSTPluginMain", "main"}) {
        TestHost host;
        AEffect* effect = host.open(name);
        ASSERT_NE(effect, nullptr) << name << ": " << host.loadError();
        auto calls = host.calls();
        // Fatal, because front() on an empty list would be undefined.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front().opcode, audioMasterVersion);
        // The question comes from the entry point while there is no effect record yet to pass
        // along.
        EXPECT_FALSE(calls.front().withEffect);
        EXPECT_EQ(calls.front().index, 0);
        EXPECT_EQ(calls.front().value, 0);
    }
}

TEST(EntryPoint, HostAnsweringVersionZeroGetsNothing) {
    TestHost host;
    // Has to be set before open(), since the entry point asks for the version while the effect is
    // being created.
    host.versionAnswer = 0;
    EXPECT_EQ(host.open(), nullptr);
    // Separates a refusal from a failed load: a library that could not be loaded would give a null
    // effect as well.
    ASSERT_TRUE(host.loaded());
    // Only the version question was asked: no effect came to life to call back.
    auto calls = host.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode, audioMasterVersion);
}

// The identity is written out in literals, so a changed constant cannot move both sides of a
// comparison together and go unnoticed.
TEST_F(LoadedEffect, RecordCarriesTheIdentity) {
    EXPECT_EQ(effect->magic, fourCharCode("VstP"));
    EXPECT_EQ(effect->numPrograms, 64);
    EXPECT_EQ(effect->numParams, 39);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    // 1 for the editor, 8 for mono and 16 for replacing add up to 25, which is 0x19. The
    // comparison is exact, so an additional flag fails too.
    EXPECT_EQ(effect->flags, effFlagsHasEditor | effFlagsCanMono | effFlagsCanReplacing); // 0x19
    EXPECT_EQ(effect->uniqueID, 0x684D747A);                                              // 'hMtz'
    EXPECT_EQ(effect->version, 1);
    EXPECT_EQ(effect->initialDelay, 0);
    EXPECT_EQ(effect->ioRatio, 1.0f);
    EXPECT_NE(effect->process, nullptr);
    EXPECT_NE(effect->processReplacing, nullptr);
    EXPECT_EQ(effect->processDoubleReplacing, nullptr);
}

TEST_F(LoadedEffect, IdentityAndCapabilityAnswers) {
    EXPECT_EQ(host.text(effGetEffectName), "Effect");
    EXPECT_EQ(host.text(effGetVendorString), "Vendor String");
    EXPECT_EQ(host.text(effGetProductString), "Effect Demo");

    struct {
        VstInt32 opcode;
        VstIntPtr answer;
    } const cases[] = {
        {effGetVendorVersion, 1},
        {effGetVstVersion, 2200},
        {effProcessEvents, 1},
        {effGetPlugCategory, 0},
        {effGetTailSize, 0},
        {effIdentify, 0x4E764566},
        {effKeysRequired, 1},
        {effGetNumProgramCategories, 1},
        {effGetVu, 0},
        {effGetChunk, 0},
        {effString2Parameter, 0},
        {effGetParameterProperties, 0},
    };
    for (auto c : cases) {
        char scratch[256] = {};
        void* chunk = nullptr;
        // The chunk request expects the address of a pointer to fill in, while the other requests
        // get a zeroed buffer with room for whatever they might write.
        void* ptr = c.opcode == effGetChunk ? static_cast<void*>(&chunk) : scratch;
        EXPECT_EQ(host.dispatch(c.opcode, 0, 0, ptr), c.answer) << "opcode " << c.opcode;
    }
    // In VST 2 an answer of -1 is a definite no, where 0 would mean "don't know". Even the empty
    // string has to get the definite no.
    for (const char* text : {"", "receiveVstEvents", "sendVstMidiEvent", "bypass", "receiveVstTimeInfo"}) {
        char buffer[64];
        std::strcpy(buffer, text);
        EXPECT_EQ(host.dispatch(effCanDo, 0, 0, buffer), -1) << '"' << text << '"';
    }
}

TEST_F(LoadedEffect, PinProperties) {
    struct {
        VstInt32 opcode, index;
        const char* label;
    } const cases[] = {
        {effGetInputProperties, 0, "My 1 In"},
        {effGetInputProperties, 1, "My 2 In"},
        {effGetOutputProperties, 0, "Vstx 1"},
        {effGetOutputProperties, 1, "Vstx 2"},
    };
    for (auto c : cases) {
        VstPinProperties p;
        // The fill pattern makes leftovers visible: flags that were merely or-ed into the record,
        // or a field never set, would not match below.
        std::memset(&p, 0x55, sizeof p);
        EXPECT_EQ(host.dispatch(c.opcode, c.index, 0, &p), 1);
        EXPECT_STREQ(p.label, c.label);
        EXPECT_EQ(p.flags, kVstPinIsActive | kVstPinIsStereo);
    }
    for (VstInt32 opcode : {effGetInputProperties, effGetOutputProperties}) {
        // One index just below the two pins and one just above. The record must come back byte for
        // byte as it was, not merely with an answer of 0.
        for (VstInt32 index : {-1, 2}) {
            VstPinProperties p, before;
            std::memset(&p, 0x55, sizeof p);
            before = p;
            EXPECT_EQ(host.dispatch(opcode, index, 0, &p), 0);
            EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << "pin " << index << " was written";
        }
    }
}

TEST_F(LoadedEffect, ResumeAsksForEvents) {
    // Drops the calls recorded while the effect was opened, so the count of one below belongs to
    // the resume alone.
    host.clearCalls();
    host.dispatch(effMainsChanged, 0, 1);
    auto wants = host.callsWithOpcode(audioMasterWantMidi);
    ASSERT_EQ(wants.size(), 1u);
    EXPECT_EQ(wants[0].value, 1);
    EXPECT_TRUE(wants[0].withEffect);
}

TEST_F(LoadedEffect, ParametersStartAtTheirDefaults) {
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(host.getParameter(i), kParamInfo[i].defaultValue) << "parameter " << i;
    // Pinned as a number too, because the loop above would follow any change to the default table.
    EXPECT_EQ(host.getParameter(kCompOn), 1.0f);
    EXPECT_EQ(host.dispatch(effGetProgram), 0);
}

TEST_F(LoadedEffect, ParameterNamesLabelsAndDisplays) {
    struct {
        VstInt32 index;
        const char* name;
    } const names[] = {
        {20, "SdcQ    "}, {21, "SdcMonit"}, {37, "OutGain "}, {38, "inpONOFF  "}, {6, "EQ1Gain "}};
    for (auto n : names) {
        EXPECT_EQ(host.text(effGetParamName, n.index), n.name);
        EXPECT_EQ(host.text(effGetParamLabel, n.index), n.name) << "the label is the name";
    }
    for (int i = 0; i < kNumParams; ++i) {
        std::string name = host.text(effGetParamName, i);
        EXPECT_EQ(name.size(), i == kInputOn ? 10u : 8u) << i;
        // Only the first three characters are held against the table; the full spelling is checked
        // for the five names above.
        EXPECT_EQ(name.substr(0, 3), std::string(kParamInfo[i].name).substr(0, 3));
    }

    struct {
        float value;
        // Five decimals throughout, and values outside 0 to 1 are neither clamped in the text nor
        // in storage.
        const char* display;
    } const displays[] = {{0.5f, "0.50000"}, {1.0f, "1.00000"},    {0.68731f, "0.68731"},
                          {1.5f, "1.50000"}, {-0.25f, "-0.25000"}, {0.0f, "0.00000"}};
    for (auto d : displays) {
        host.setParameter(12, d.value);
        EXPECT_EQ(host.text(effGetParamDisplay, 12), d.display);
        EXPECT_EQ(host.getParameter(12), d.value) << "stored unclamped";
    }
}

TEST_F(LoadedEffect, OutOfRangeIndicesAreIgnored) {
    // -1 and 39 are the nearest indices on either side of the valid range 0 to 38.
    for (VstInt32 index : {-1, -17, 39, 1000}) {
        EXPECT_EQ(host.getParameter(index), 0.0f);
        EXPECT_EQ(host.dispatch(effCanBeAutomated, index), 0);
        for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            char buffer[64];
            // Even an empty string would put a zero into the first byte, so an 'x' still there
            // shows that no text was written.
            std::memset(buffer, 'x', sizeof buffer);
            host.dispatch(opcode, index, 0, buffer);
            EXPECT_EQ(buffer[0], 'x') << "opcode " << opcode << " index " << index;
        }
    }
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(host.dispatch(effCanBeAutomated, i), 1);
    // A meter number through the parameter entry point stores nothing.
    host.setParameter(-7, 0.3f);
    host.setParameter(39, 0.5f);
    // Checks the whole set, so a write that landed on some other parameter would show as well.
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(host.getParameter(i), kParamInfo[i].defaultValue);
}

TEST_F(LoadedEffect, HugeDisplayValuesStayInsideTheHostBuffer) {
    // Printed in full with five decimals this value takes 39 digits, a point and 5 more digits, 45
    // characters in all, so the text has to be cut short.
    host.setParameter(3, 3.0e38f);
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    host.dispatch(effGetParamDisplay, 3, 0, buffer);
    EXPECT_LT(std::strlen(buffer), 32u);
    // A short string alone would not prove enough: text written in full and terminated early
    // afterwards would have overwritten this byte.
    EXPECT_EQ(buffer[40], 'x');
}

TEST_F(LoadedEffect, BlockSizeAndSampleRateAreAccepted) {
    // The block size travels in the value argument and the rate in the float argument; the
    // combined request uses both.
    EXPECT_EQ(host.dispatch(effSetBlockSize, 0, 256), 0);
    EXPECT_EQ(host.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f), 0);
    EXPECT_EQ(host.dispatch(effSetBlockSizeAndSampleRate, 0, 128, nullptr, 96000.0f), 0);
}

TEST(EffectLifetime, CloseAnswersOneAndInstancesAreIndependent) {
    TestHost a, b;
    ASSERT_NE(a.open(), nullptr);
    ASSERT_NE(b.open(), nullptr);
    a.setParameter(5, 1.0f);
    EXPECT_EQ(a.getParameter(5), 1.0f);
    EXPECT_EQ(b.getParameter(5), 0.0f);
    EXPECT_EQ(a.close(), 1);
    // Read again after the other effect is closed, so state shared between the two would show up
    // when it is torn down.
    EXPECT_EQ(b.getParameter(5), 0.0f);
}

// ---------------------------------------------------------------- programs

namespace {

// Reads a name by number and leaves the current program as it is, so tests can look at any slot
// without switching.
std::string programNameIndexed(TestHost& host, VstInt32 index) {
    return host.text(effGetProgramNameIndexed, index);
}

} // namespace

TEST_F(LoadedEffect, ProgramsComeFromTheFactoryBankAndProgramZeroHoldsTheDefaults) {
    for (int p = 0; p < kNumPrograms; ++p)
        EXPECT_EQ(programNameIndexed(host, p), p < kNumFactoryPrograms ? kFactoryPrograms[p].name : "Default")
            << p;
    EXPECT_EQ(programNameIndexed(host, 0), "VOCAL EXCITER 1");
    EXPECT_EQ(programNameIndexed(host, 11), "Default");
    EXPECT_EQ(host.text(effGetProgramName), "VOCAL EXCITER 1");
    // The bank stores 0.0 for the compressor switch in program 0; construction
    // set the table default into it.
    EXPECT_EQ(host.getParameter(kCompOn), 1.0f);
    // Going away and back makes the values checked next the ones program 0 holds, not just those
    // in place since construction.
    host.dispatch(effSetProgram, 0, 1);
    host.dispatch(effSetProgram, 0, 0);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(host.getParameter(i), kParamInfo[i].defaultValue) << "program 0 value " << i;

    // Every other program holds its factory values.
    for (int p = 1; p < kNumPrograms; ++p) {
        host.dispatch(effSetProgram, 0, p);
        const ProgramRecord expected = factoryProgramRecord(p);
        for (int i = 0; i < kNumParams; ++i)
            ASSERT_EQ(host.getParameter(i), expected.values[i]) << "program " << p << " value " << i;
    }
}

TEST_F(LoadedEffect, SelectEditSwitchBackAndCopy) {
    host.dispatch(effSetProgram, 0, 4);
    EXPECT_EQ(host.dispatch(effGetProgram), 4);
    EXPECT_EQ(host.getParameter(22), 1.0f);
    EXPECT_EQ(host.getParameter(11), 0.6801042f);
    EXPECT_EQ(host.text(effGetProgramName), "AUTO DE-ESSER");

    host.setParameter(13, 0.9f);
    host.dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(host.getParameter(13), kParamInfo[13].defaultValue);
    host.dispatch(effSetProgram, 0, 4);
    EXPECT_EQ(host.getParameter(13), 0.9f) << "the edit stayed in program 4";

    host.dispatch(effSetProgram, 0, 2);
    // The index names the destination and the current program is the source. Values and name are
    // both copied, and program 2 stays selected.
    EXPECT_EQ(host.dispatch(effCopyProgram, 20), 1);
    EXPECT_EQ(host.dispatch(effGetProgram), 2);
    EXPECT_EQ(programNameIndexed(host, 20), "VOCAL COMPRESSOR 1");
    host.dispatch(effSetProgram, 0, 20);
    const ProgramRecord compressor = factoryProgramRecord(2);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(host.getParameter(i), compressor.values[i]) << "copied value " << i;

    // Program 20 is current here and still bears the name copied from program 2, so the check on
    // program 2 below shows that the copies are separate.
    char name[] = "Lead vocal";
    host.dispatch(effSetProgramName, 0, 0, name);
    EXPECT_EQ(host.text(effGetProgramName), "Lead vocal");
    EXPECT_EQ(programNameIndexed(host, 2), "VOCAL COMPRESSOR 1") << "only the current program is renamed";
}

TEST_F(LoadedEffect, ProgramNumbersOutsideTheBankAreIgnored) {
    host.dispatch(effSetProgram, 0, 3);
    // Gives program 3 an edited value to watch: an ignored request must leave both the program
    // number and this edit alone.
    host.setParameter(5, 1.0f);
    for (VstIntPtr program : {64, -1, 1000}) {
        host.dispatch(effSetProgram, 0, program);
        EXPECT_EQ(host.dispatch(effGetProgram), 3);
        EXPECT_EQ(host.getParameter(5), 1.0f);
    }
    // Selecting passes the program number as the value, but the name and copy requests take it as
    // the index, so both routes need their own range check.
    for (VstInt32 index : {64, -1}) {
        char text[64];
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, index, 0, text), 0);
        EXPECT_EQ(text[0], 'x');
        EXPECT_EQ(host.dispatch(effCopyProgram, index), 0);
    }
}
