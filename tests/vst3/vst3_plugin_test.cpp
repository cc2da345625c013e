// The built VocalEnhancer.vst3 bundle loaded the way a VST 3 host loads it:
// module entry, factory and class info, the component's buses, parameters
// and program list, audio equal to the VST 2 build sample for sample, state
// saved, restored and refused, parameter changes at their exact sample, and
// bad input refused without harm.
#include "vst3_test_host.h"

#include "contract/parameters.h"
#include "formats/clap/state_format.h"
#include "formats/vst3/vst3_params.h"
#include "plugin/programs.h"
#include "tests/common/stereo_render.h"
#include "tests/common/testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace vst3;
using stereotest::Render;
using stereotest::Signal;
using vst3test::Host;
using vst3test::MemoryStream;
using vst3test::ParameterChanges;
using vst3test::toUtf16;
using vst3test::toUtf8;

namespace {

// Both renderers use this block size, and 40 blocks of it make 20480 samples.
constexpr int32_t kBlock = 512;
constexpr int kBlocks = 40; // past the VST 2 build's first meter delivery (15000 samples)

using Values = std::vector<std::pair<int, float>>;

// The VST 2 build: program `program` (or none), `values`, then `blocks`.
Render renderVst2(int program, const Values& values, const Signal& signal, const std::vector<int32_t>& blocks,
                  int changeBeforeBlock = -1, std::pair<int, float> change = {}) {
    // The checks in these helpers are EXPECT, not ASSERT, because ASSERT returns without a value
    // and does not compile in a function that returns one.
    testhost::TestHost host;
    EXPECT_NE(host.open(), nullptr) << host.loadError();
    // Sample rate and block size go in before the mains switch on, the order in which a VST 2 host
    // prepares a plug-in.
    host.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    host.dispatch(effSetBlockSize, 0, kBlock);
    host.dispatch(effMainsChanged, 0, 1);
    // The program comes before the single values, since selecting it afterwards would overwrite
    // them.
    if (program >= 0)
        host.dispatch(effSetProgram, 0, program);
    for (const auto& [index, value] : values)
        host.setParameter(index, value);
    Render out{std::vector<float>(signal.left.size()), std::vector<float>(signal.left.size())};
    size_t at = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        // The default of -1 matches no block, as b counts from 0; a change given with it is not
        // applied.
        if (static_cast<int>(b) == changeBeforeBlock)
            host.setParameter(change.first, change.second);
        float* in[2] = {const_cast<float*>(signal.left.data() + at),
                        const_cast<float*>(signal.right.data() + at)};
        float* outs[2] = {out.left.data() + at, out.right.data() + at};
        host.processReplacing(in, outs, blocks[b]);
        // The position advances by each block's own length, so uneven lists work too. Their sum
        // must not exceed the signal's length, or the pointers run past the buffers.
        at += static_cast<size_t>(blocks[b]);
    }
    return out;
}

std::vector<int32_t> evenBlocks() {
    // The parentheses matter: they ask for 40 entries of 512, where braces would make a list of
    // just the two numbers.
    return std::vector<int32_t>(kBlocks, kBlock);
}

// A change for the sample block × 512 + offset, so {5, 200, ...} means sample 2760. Nothing is
// checked or clamped here: tests put unknown IDs, NaN and offsets past the block in it on purpose,
// to see what the plug-in makes of them.
struct TimedChange {
    int block;
    int32_t offset;
    ParamID id;
    double value;
};

// The VST 3 build: `values` (and the program, when given) as changes at the
// first block's sample 0, `later` at their blocks and samples.
Render renderVst3(int program, const Values& values, const Signal& signal,
                  const std::vector<TimedChange>& later = {}, uint32_t presentationLatency = 0) {
    // Every call loads and starts a fresh instance, so two renders can be compared without one
    // leaving anything behind for the other.
    Host host;
    EXPECT_TRUE(host.create()) << host.error();
    // The latency is announced between create and start, so it is known before the first block is
    // processed.
    if (presentationLatency > 0) {
        auto* latency = host.componentAs<IAudioPresentationLatency>(kIAudioPresentationLatencyIid);
        EXPECT_NE(latency, nullptr);
        if (latency != nullptr) {
            latency->setAudioPresentationLatencySamples(kOutput, 0, presentationLatency);
            latency->release();
        }
    }
    EXPECT_TRUE(host.start());
    Render out{std::vector<float>(signal.left.size()), std::vector<float>(signal.left.size())};
    ParameterChanges changes;
    for (int block = 0; block < kBlocks; ++block) {
        changes.clear();
        if (block == 0) {
            if (program >= 0)
                changes.add(kVst3ProgramId, 0, vst3ProgramValue(program));
            for (const auto& [index, value] : values)
                changes.add(static_cast<ParamID>(index), 0, value);
        }
        // The whole list is scanned for every block, and matching changes are added in list order.
        // Callers therefore write the points of one parameter within a block in rising offset
        // order.
        for (const TimedChange& change : later)
            if (change.block == block)
                changes.add(change.id, change.offset, change.value);
        const size_t at = static_cast<size_t>(block) * kBlock;
        float* in[2] = {const_cast<float*>(signal.left.data() + at),
                        const_cast<float*>(signal.right.data() + at)};
        float* outs[2] = {out.left.data() + at, out.right.data() + at};
        EXPECT_EQ(host.process(in, outs, kBlock, &changes), kResultOk);
    }
    return out;
}

ParamKind kindOf(int index) {
    return kParamInfo[index].kind;
}

// A file that cannot be opened gives an empty string rather than an error, so callers must check
// for that.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A snapshot of what the controller shows, in index order and with the bypass and the program
// selector included. Tests take it before and after a refused call and compare the two, which
// catches a change to any parameter and not just to the one addressed.
std::vector<double> controllerValues(Host& host) {
    std::vector<double> values;
    for (int32 i = 0; i < host.controller()->getParameterCount(); ++i) {
        ParameterInfo info{};
        host.controller()->getParameterInfo(i, info);
        values.push_back(host.controller()->getParamNormalized(info.id));
    }
    return values;
}

// ----------------------------------------------------------------- module

TEST(Vst3Module, FactoryDescribesOneAudioEffectClass) {
    // Only the module and its factory are needed here, so the host loads the bundle and creates no
    // component.
    Host host;
    ASSERT_TRUE(host.load()) << host.error();
    IPluginFactory* factory = host.factory();
    PFactoryInfo factoryInfo{};
    ASSERT_EQ(factory->getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "Vendor String");
    EXPECT_TRUE(factoryInfo.flags & PFactoryInfo::kUnicode);
    ASSERT_EQ(factory->countClasses(), 1);

    PClassInfo info{};
    ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.name, "Vocal Enhancer");
    EXPECT_EQ(info.cardinality, kManyInstances);
    // Index 1 is the first past the end when there is one class.
    EXPECT_NE(factory->getClassInfo(1, &info), kResultOk);

    auto* factory2 = host.factoryAs<IPluginFactory2>(kIPluginFactory2Iid);
    ASSERT_NE(factory2, nullptr);
    PClassInfo2 info2{};
    ASSERT_EQ(factory2->getClassInfo2(0, &info2), kResultOk);
    // Class IDs are raw bytes that may contain zeros, so they are compared by length and not as
    // strings.
    EXPECT_EQ(std::memcmp(info2.cid, info.cid, 16), 0);
    EXPECT_STREQ(info2.subCategories, "Fx|Dynamics|EQ");
    EXPECT_STREQ(info2.vendor, "Vendor String");
    EXPECT_STREQ(info2.version, "1.0.0");
    // Only the five characters of the prefix are compared, which leaves the rest of the SDK
    // version free to change.
    EXPECT_EQ(std::strncmp(info2.sdkVersion, "VST 3", 5), 0);
    factory2->release();

    auto* factory3 = host.factoryAs<IPluginFactory3>(kIPluginFactory3Iid);
    ASSERT_NE(factory3, nullptr);
    PClassInfoW infoW{};
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &infoW), kResultOk);
    EXPECT_EQ(toUtf8(infoW.name), "Vocal Enhancer");
    EXPECT_EQ(toUtf8(infoW.vendor), "Vendor String");
    EXPECT_STREQ(infoW.subCategories, "Fx|Dynamics|EQ");
    EXPECT_EQ(factory3->setHostContext(&host.application), kResultOk);
    factory3->release();

    // Another class ID makes nothing.
    TUID other{};
    std::memcpy(other, info.cid, 16);
    // One flipped bit makes the ID as close as possible to the real one, so a factory that
    // compared only part of the 16 bytes would be caught.
    other[15] ^= 1;
    // The pointer starts as a non-null dummy so that the null found afterwards must have been
    // written by the factory; starting from null would prove nothing.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_NE(factory->createInstance(other, kIComponentIid.bytes, &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
    // The class made for an interface it does not have is released again.
    EXPECT_EQ(factory->createInstance(info.cid, kIPlugViewIid.bytes, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

// The class ID is the one of moduleinfo.json, byte for byte in this
// platform's order, and the file names the same class.
TEST(Vst3Module, ModuleInfoDescribesTheSameClass) {
    Host host;
    // The ID is taken from the running factory, not from a constant, so a change on either side
    // alone makes this test fail.
    ASSERT_TRUE(host.load());
    PClassInfo info{};
    ASSERT_EQ(host.factory()->getClassInfo(0, &info), kResultOk);
    // Two digits for each of 16 bytes, and the terminator.
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", static_cast<unsigned char>(info.cid[i]));
    const std::string json = readFile(vst3test::defaultBundlePath() + "/Contents/Resources/moduleinfo.json");
    // Stopping here gives one clear failure for a missing file instead of one for every field.
    ASSERT_FALSE(json.empty());
    EXPECT_NE(json.find(std::string("\"CID\": \"") + hex + "\""), std::string::npos) << json;
    // The file is searched as text and not parsed, so spacing and quoting have to match as well:
    // writing the same JSON in another layout fails this test.
    for (const char* field : {"\"Name\": \"Vocal Enhancer\"", "\"Category\": \"Audio Module Class\"",
                              "\"Sub Categories\": [\"Fx\", \"Dynamics\", \"EQ\"]", "\"Version\": \"1.0.0\"",
                              "\"Vendor\": \"Vendor String\""})
        EXPECT_NE(json.find(field), std::string::npos) << field;
}

// --------------------------------------------------------------- component

TEST(Vst3Component, OneStereoBusEachWayAndMonoOnRequest) {
    Host host;
    ASSERT_TRUE(host.create()) << host.error();
    IComponent* component = host.component();
    IAudioProcessor* processor = host.processor();
    EXPECT_TRUE(host.singleComponent());
    EXPECT_EQ(component->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(component->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(component->getBusCount(kEvent, kOutput), 0);
    // Each direction is checked at index 0, then at index 1 and as an event bus, both of which
    // must be refused because the counts above allow for neither.
    for (BusDirection dir : {kInput, kOutput}) {
        BusInfo bus{};
        ASSERT_EQ(component->getBusInfo(kAudio, dir, 0, bus), kResultOk);
        EXPECT_EQ(bus.channelCount, 2);
        EXPECT_EQ(bus.busType, kMain);
        EXPECT_TRUE(bus.flags & kDefaultActive);
        EXPECT_EQ(toUtf8(bus.name), dir == kInput ? "Input" : "Output");
        EXPECT_NE(component->getBusInfo(kAudio, dir, 1, bus), kResultOk);
        EXPECT_NE(component->getBusInfo(kEvent, dir, 0, bus), kResultOk);
        SpeakerArrangement arrangement = 0;
        ASSERT_EQ(processor->getBusArrangement(dir, 0, arrangement), kResultOk);
        EXPECT_EQ(arrangement, kArrStereo);
    }

    struct Case {
        std::vector<SpeakerArrangement> ins, outs;
        bool accepted;
    };
    // Four more speaker bits on top of the stereo pair make a six-channel arrangement.
    const SpeakerArrangement surround = kArrStereo | (1 << 2) | (1 << 3) | (1 << 4) | (1 << 5);
    for (const Case& c : std::vector<Case>{{{kArrStereo}, {kArrStereo}, true},
                                           {{kArrMono}, {kArrMono}, true},
                                           {{kArrMono}, {kArrStereo}, false},
                                           {{kArrStereo}, {kArrMono}, false},
                                           {{surround}, {surround}, false},
                                           {{kArrStereo, kArrStereo}, {kArrStereo}, false},
                                           {{}, {kArrStereo}, false}}) {
        // The call takes non-const pointers, so it gets copies and the table entry stays intact
        // for the checks after it.
        auto ins = c.ins, outs = c.outs;
        // The cases share one component, so each request meets the arrangement left by the one
        // before. After the second case that is mono, and the remaining ones have to be refused
        // from there.
        const tresult result = processor->setBusArrangements(ins.data(), static_cast<int32>(ins.size()),
                                                             outs.data(), static_cast<int32>(outs.size()));
        EXPECT_EQ(result == kResultTrue, c.accepted) << ins.size() << " " << (ins.empty() ? 0 : ins[0]);
        // An accepted arrangement must also show in the bus info: mono for both directions makes
        // the output report 1 channel, where it reported 2 before.
        if (c.accepted) {
            BusInfo bus{};
            component->getBusInfo(kAudio, kOutput, 0, bus);
            EXPECT_EQ(bus.channelCount, c.ins[0] == kArrMono ? 1 : 2);
        }
    }
    EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultFalse);
    // Everything but the sample size is ordinary here, so the refusal can be put down to the
    // 64-bit samples.
    ProcessSetup setup{kRealtime, kSample64, 512, 44100.0};
    EXPECT_NE(processor->setupProcessing(setup), kResultOk);
    EXPECT_EQ(processor->getLatencySamples(), 0u);
    EXPECT_EQ(processor->getTailSamples(), kInfiniteTail);
    TUID cid{};
    EXPECT_NE(component->getControllerClassId(cid), kResultOk); // a single component
    auto* requirements = host.componentAs<IProcessContextRequirements>(kIProcessContextRequirementsIid);
    ASSERT_NE(requirements, nullptr);
    // Zero means that no field of the process context is asked for.
    EXPECT_EQ(requirements->getProcessContextRequirements(), 0u);
    requirements->release();
}

// The life cycle's transitions: each allowed one answers ok, a repeated or
// out-of-order one is refused.
TEST(Vst3Component, StateTransitionsAreCheckedAsTheFormatDefinesThem) {
    Host host;
    ASSERT_TRUE(host.create());
    IComponent* component = host.component();
    // Lambdas without captures convert to plain function pointers, so steps with different calls
    // fit in one table as long as they all take the same three arguments, used or not.
    struct Step {
        const char* what;
        tresult (*call)(IComponent*, IAudioProcessor*, FUnknown*);
        bool ok;
    };
    // The order is part of the test, because one component walks through all the steps and each
    // starts where the last one ended. The host has already initialized it, which is why the first
    // step is refused. The last steps leave it initialized and inactive, as the checks after the
    // loop need it; a step added in between must keep the sequence consistent.
    const std::vector<Step> steps = {
        {"initialize again", [](IComponent* c, IAudioProcessor*, FUnknown* h) { return c->initialize(h); },
         false},
        {"deactivate while inactive",
         [](IComponent* c, IAudioProcessor*, FUnknown*) { return c->setActive(0); }, false},
        {"activate", [](IComponent* c, IAudioProcessor*, FUnknown*) { return c->setActive(1); }, true},
        {"activate again", [](IComponent* c, IAudioProcessor*, FUnknown*) { return c->setActive(1); }, false},
        {"initialize while active",
         [](IComponent* c, IAudioProcessor*, FUnknown* h) { return c->initialize(h); }, false},
        {"deactivate", [](IComponent* c, IAudioProcessor*, FUnknown*) { return c->setActive(0); }, true},
        {"terminate", [](IComponent* c, IAudioProcessor*, FUnknown*) { return c->terminate(); }, true},
        {"deactivate when terminated",
         [](IComponent* c, IAudioProcessor*, FUnknown*) { return c->setActive(0); }, false},
        {"activate when terminated",
         [](IComponent* c, IAudioProcessor*, FUnknown*) { return c->setActive(1); }, false},
        {"terminate again", [](IComponent* c, IAudioProcessor*, FUnknown*) { return c->terminate(); }, false},
        {"initialize anew", [](IComponent* c, IAudioProcessor*, FUnknown* h) { return c->initialize(h); },
         true},
        {"activate anew", [](IComponent* c, IAudioProcessor*, FUnknown*) { return c->setActive(1); }, true},
        {"deactivate anew", [](IComponent* c, IAudioProcessor*, FUnknown*) { return c->setActive(0); }, true},
    };
    // The table only tells ok from not ok, so any refusal passes here.
    for (const Step& step : steps)
        EXPECT_EQ(step.call(component, host.processor(), &host.application) == kResultOk, step.ok)
            << step.what;
    // A repeated transition is refused as kResultFalse, not as an error.
    ASSERT_EQ(component->setActive(1), kResultOk);
    EXPECT_EQ(component->setActive(1), kResultFalse);
    EXPECT_EQ(component->initialize(&host.application), kResultFalse);
    EXPECT_EQ(component->setActive(0), kResultOk);
}

// -------------------------------------------------------------- parameters

TEST(Vst3Controller, ParametersComeFromTheTable) {
    Host host;
    ASSERT_TRUE(host.create()) << host.error();
    IEditController* controller = host.controller();
    // The count is the table's parameters together with one bypass and one program selector, and
    // the loop below relies on it.
    ASSERT_EQ(controller->getParameterCount(), 41);
    // Counting over the whole list shows that there is exactly one of each, wherever it stands; a
    // host could not tell which of two bypasses to use.
    int bypasses = 0, programs = 0;
    for (int32 i = 0; i < 41; ++i) {
        SCOPED_TRACE(i);
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        // Nothing has been set yet, so a new controller must show the default of every parameter.
        EXPECT_EQ(controller->getParamNormalized(info.id), info.defaultNormalizedValue);
        if (i < kNumParams) {
            EXPECT_EQ(info.id, static_cast<ParamID>(i));
            std::string name = kParamInfo[i].name;
            // Table names may be padded with blanks at the end. For "Gain  " the last other
            // character is at index 3, so erasing starts at 4; for a name of blanks alone npos + 1
            // wraps to 0 and clears it.
            name.erase(name.find_last_not_of(' ') + 1);
            EXPECT_EQ(toUtf8(info.title), name);
            // Going from float to double is exact, so the two can be compared without a tolerance.
            EXPECT_EQ(info.defaultNormalizedValue, static_cast<double>(kParamInfo[i].defaultValue));
            EXPECT_TRUE(info.flags & ParameterInfo::kCanAutomate);
            const ParamKind kind = kindOf(i);
            // A step count is one less than the number of positions: two positions give 1, four
            // give 3, and 0 stands for a continuous value.
            EXPECT_EQ(info.stepCount, kind == ParamKind::kOnOff          ? 1
                                      : kind == ParamKind::kFourPosition ? 3
                                                                         : 0);
            EXPECT_EQ(bool(info.flags & ParameterInfo::kIsList), kind == ParamKind::kFourPosition);
            // Unit 0 is the root, so the sections, which count from 0, are shifted up by one.
            EXPECT_EQ(info.unitId, static_cast<UnitID>(kParamInfo[i].section) + 1);
        }
        // These two belong to no panel section, so they sit in the root unit.
        if (info.flags & (ParameterInfo::kIsBypass | ParameterInfo::kIsProgramChange)) {
            EXPECT_EQ(info.unitId, kRootUnitId);
        }
        if (info.flags & ParameterInfo::kIsBypass) {
            ++bypasses;
            EXPECT_EQ(info.stepCount, 1);
            EXPECT_TRUE(info.flags & ParameterInfo::kCanAutomate);
        }
        if (info.flags & ParameterInfo::kIsProgramChange) {
            ++programs;
            EXPECT_EQ(info.stepCount, kNumPrograms - 1);
            EXPECT_TRUE(info.flags & ParameterInfo::kIsList);
        }
    }
    EXPECT_EQ(bypasses, 1);
    EXPECT_EQ(programs, 1);
    ParameterInfo info{};
    // 41 and -1 are the nearest indices outside 0..40.
    EXPECT_NE(controller->getParameterInfo(41, info), kResultOk);
    EXPECT_NE(controller->getParameterInfo(-1, info), kResultOk);
    // Units in the panel's terms.
    ASSERT_EQ(controller->getParameterInfo(kGateThreshold, info), kResultOk);
    EXPECT_EQ(toUtf8(info.units), "dB");
}

TEST(Vst3Controller, ValuesAsTextInUnitsAndBack) {
    Host host;
    ASSERT_TRUE(host.create());
    IEditController* controller = host.controller();
    // One buffer serves every call in this test, so each text has to be copied or compared before
    // the next call overwrites it.
    String128 text{};
    for (int32 i = 0; i < 41; ++i) {
        ParameterInfo info{};
        controller->getParameterInfo(i, info);
        SCOPED_TRACE(toUtf8(info.title));
        const double value = controller->getParamNormalized(info.id);
        ASSERT_EQ(controller->getParamStringByValue(info.id, value, text), kResultOk);
        const std::string shown = toUtf8(text);
        EXPECT_FALSE(shown.empty());
        // The start value lies outside 0..1, so it cannot be mistaken for a result.
        double back = -1;
        // The interface takes a non-const string, which is why the text is held in a variable of
        // its own.
        std::u16string typed = toUtf16(shown);
        ASSERT_EQ(controller->getParamValueByString(info.id, typed.data(), back), kResultOk) << shown;
        // The texts are compared and not the values. A shown text can be rounded, so reading it
        // may give a slightly different value, but that value has to show as the same text again.
        ASSERT_EQ(controller->getParamStringByValue(info.id, back, text), kResultOk);
        EXPECT_EQ(toUtf8(text), shown);
        // Plain and normalized values are one another's inverse on the steps.
        for (int32 step = 0; info.stepCount > 0 && step <= info.stepCount; ++step)
            EXPECT_EQ(controller->normalizedParamToPlain(info.id,
                                                         controller->plainParamToNormalized(info.id, step)),
                      step);
    }
    struct Case {
        ParamID id;
        double value;
        const char* text;
    };
    // The selector shows program names rather than numbers; 63 lies past the factory programs and
    // so shows the common name "Default".
    for (const Case& c : {Case{kCompOn, 1.0, "on"}, Case{kCompOn, 0.0, "off"}, Case{kVst3BypassId, 1.0, "on"},
                          Case{kVst3ProgramId, vst3ProgramValue(4), "AUTO DE-ESSER"},
                          Case{kVst3ProgramId, vst3ProgramValue(63), "Default"}}) {
        ASSERT_EQ(controller->getParamStringByValue(c.id, c.value, text), kResultOk);
        EXPECT_EQ(toUtf8(text), c.text);
    }
    EXPECT_NE(controller->getParamStringByValue(39, 0.5, text), kResultOk);
    EXPECT_NE(controller->getParamStringByValue(kGateThreshold, NAN, text), kResultOk);
    double value = 0;
    // A text without any number in it has no value to return and must be refused.
    std::u16string nonsense = u"loud";
    EXPECT_NE(controller->getParamValueByString(kGateThreshold, nonsense.data(), value), kResultOk);
}

TEST(Vst3Controller, OutOfRangeIdsAndValuesAreRefused) {
    Host host;
    ASSERT_TRUE(host.create());
    IEditController* controller = host.controller();
    // Taken before the refused calls; the comparison after both loops covers them all at once.
    const std::vector<double> before = controllerValues(host);
    for (ParamID id : {39u, 999u, 1002u, 0xFFFFFFFFu})
        EXPECT_NE(controller->setParamNormalized(id, 0.5), kResultOk) << id;
    // The controller refuses values outside 0..1, while the same values sent as changes with a
    // block are clamped to the nearer end, as the sound tests show.
    for (double value : {-0.1, 1.5, double(NAN), double(INFINITY)})
        EXPECT_NE(controller->setParamNormalized(kGateThreshold, value), kResultOk) << value;
    EXPECT_EQ(controllerValues(host), before);
    // This getter has no result code, so an unknown ID reads as 0.
    EXPECT_EQ(controller->getParamNormalized(999), 0.0);
    EXPECT_EQ(controller->setParamNormalized(kGateThreshold, 0.25), kResultOk);
    // 0.25 has an exact binary form, so the comparison holds even if the value is stored as a
    // float.
    EXPECT_EQ(controller->getParamNormalized(kGateThreshold), 0.25);
}

// ------------------------------------------------------------- programs

TEST(Vst3Units, ProgramListNamesTheProgramsAndTheSelectorSetsTheirValues) {
    Host host;
    ASSERT_TRUE(host.create());
    auto* units = host.componentAs<IUnitInfo>(kIUnitInfoIid);
    ASSERT_NE(units, nullptr);
    ASSERT_EQ(units->getUnitCount(), 10); // the root and the nine panel sections
    UnitInfo unit{};
    // Unit u stands for section u - 1, the same shift as in the parameters' unit IDs.
    for (int32 u = 1; u < 10; ++u) {
        ASSERT_EQ(units->getUnitInfo(u, unit), kResultOk);
        EXPECT_EQ(unit.id, u);
        EXPECT_EQ(unit.parentUnitId, kRootUnitId);
        EXPECT_EQ(unit.programListId, kNoProgramListId);
        EXPECT_EQ(toUtf8(unit.name), parameterSectionName(static_cast<ParamSection>(u - 1)));
    }
    EXPECT_NE(units->getUnitInfo(10, unit), kResultOk);
    // The root is read last on purpose: unit must hold its data when its program list ID is
    // compared with the list's below.
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.id, kRootUnitId);
    EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
    ASSERT_EQ(units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, unit.programListId);
    EXPECT_EQ(list.programCount, kNumPrograms);
    String128 name{};
    // The names past the factory programs are all "Default", and the first index past the list is
    // refused after the loop.
    for (int p = 0; p < kNumPrograms; ++p) {
        ASSERT_EQ(units->getProgramName(list.id, p, name), kResultOk);
        EXPECT_EQ(toUtf8(name), p < kNumFactoryPrograms ? kFactoryPrograms[p].name : "Default");
    }
    EXPECT_NE(units->getProgramName(list.id, kNumPrograms, name), kResultOk);
    EXPECT_NE(units->getProgramName(list.id + 1, 0, name), kResultOk);
    units->release();

    // The host picks program 4 on the controller: its values show, and
    // nothing is called back into the host from inside the change.
    const ProgramRecord program = factoryProgramRecord(4);
    ASSERT_EQ(host.controller()->setParamNormalized(kVst3ProgramId, vst3ProgramValue(4)), kResultOk);
    // Setting the one selector must have moved every parameter of the table to the program's
    // value, widened exactly from float to double.
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(host.controller()->getParamNormalized(i), static_cast<double>(program.values[i])) << i;
    EXPECT_EQ(host.controller()->getParamNormalized(kVst3ProgramId), vst3ProgramValue(4));
    // The host made this change itself, so reporting the edits back to it would be an echo.
    EXPECT_TRUE(host.handler.calls().empty());
}

// ----------------------------------------------------------------- sound

TEST(Vst3Sound, FactoryProgramsSoundAsInTheVst2Build) {
    // The signal is exactly as long as the blocks that the renderers run, so every output sample
    // is rendered and compared.
    const Signal signal(kBlock * kBlocks);
    for (int program = 0; program < kNumFactoryPrograms; ++program) {
        SCOPED_TRACE(kFactoryPrograms[program].name);
        // A named program plays its factory values, as in the LV2 and CLAP
        // builds; only the VST 2 build's program 0 holds the defaults.
        const ProgramRecord factory = factoryProgramRecord(program);
        // The list holds every parameter, not only those that differ, so whatever the VST 2
        // program held before is fully overwritten.
        Values values;
        for (int i = 0; i < kNumParams; ++i)
            values.emplace_back(i, factory.values[i]);
        // This side gets the program selector alone, so the plug-in has to derive all the values
        // from it.
        const Render vst3 = renderVst3(program, {}, signal);
        EXPECT_TRUE(vst3 == renderVst2(program, values, signal, evenBlocks()));
        // Without the values the two builds must agree for every program but 0. For program 3 that
        // reads true == true, and for program 0 false == false, so an unexpected match there fails
        // the test too.
        EXPECT_EQ(vst3 == renderVst2(program, {}, signal, evenBlocks()), program != 0);
    }
}

TEST(Vst3Sound, EverySectionOnSoundsAsInTheVst2Build) {
    const Signal signal(kBlock * kBlocks);
    // The list ends up as the second render of vst3_host_check has it: each on/off parameter but
    // the sidechain monitor, then the first equalizer's mode.
    Values values;
    for (int i = 0; i < kNumParams; ++i)
        if (kindOf(i) == ParamKind::kOnOff && i != kSidechainMonitor)
            values.emplace_back(i, 1.0f);
    values.emplace_back(kEq1Mode, 1.0f / 3.0f); // the first equalizer as a peak boost
    EXPECT_TRUE(renderVst3(-1, values, signal) == renderVst2(-1, values, signal, evenBlocks()));
    // The meters' timing (the host's presentation latency) leaves the sound alone.
    EXPECT_TRUE(renderVst3(-1, values, signal, {}, 2048) == renderVst3(-1, values, signal));
}

// A change inside a block lands on its sample: everything before it is the
// block as it was, and the render equals the VST 2 build whose host split
// its block at that sample.
TEST(Vst3Sound, ParameterChangesTakeEffectAtTheirSample) {
    const Signal signal(kBlock * kBlocks);
    // The same render without the change shows what the samples before it must be.
    const Render steady = renderVst3(-1, {}, signal);
    // The offsets are the first sample after the block's start, one in the middle and the last one
    // of the block.
    for (int32_t at : {1, 200, 511}) {
        SCOPED_TRACE(at);
        const Render changed = renderVst3(-1, {}, signal, {{5, at, kOutputGain, 0.9}});
        // For an offset of 200 this is 5 × 512 + 200 = 2760.
        const size_t sample = 5 * kBlock + static_cast<size_t>(at);
        EXPECT_EQ(std::memcmp(changed.left.data(), steady.left.data(), sample * sizeof(float)), 0);
        // Equal up to the sample and different on it pins the change to that exact place: one
        // sample early fails the comparison above, one late fails here.
        EXPECT_NE(changed.left[sample], steady.left[sample]);
        EXPECT_NE(changed.right[sample], steady.right[sample]);

        std::vector<int32_t> blocks = evenBlocks();
        // Block 5 is cut in two: for 200 it becomes 200 samples followed by an inserted block of
        // 312. The total stays 20480, now in 41 blocks, and the change goes in before block 6, the
        // second part.
        blocks[5] = at;
        blocks.insert(blocks.begin() + 6, kBlock - at);
        // The VST 3 side gets 0.9 as a double and this one 0.9f, so the renders are equal only if
        // the plug-in rounds its value to the same float.
        const Render split = renderVst2(-1, {}, signal, blocks, 6, {kOutputGain, 0.9f});
        // Up to the VST 2 build's first meter delivery: its split host makes
        // one callback more, which moves its deliveries.
        const size_t compared = 28 * kBlock;
        // The compared part ends at 28 × 512 = 14336, below the 15000 samples of the first
        // delivery.
        EXPECT_EQ(std::memcmp(changed.left.data(), split.left.data(), compared * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(changed.right.data(), split.right.data(), compared * sizeof(float)), 0);
    }
}

TEST(Vst3Sound, ChangesInOrderAndForeignOnesAreHandled) {
    const Signal signal(kBlock * kBlocks);
    // Two points of one parameter in one block: the later wins from its sample on.
    const Render once = renderVst3(-1, {}, signal, {{2, 100, kOutputGain, 0.9}});
    // Both points fall in block 2, the first at sample 1074 and the second at 1124; the second is
    // the only one in the render above.
    const Render twice = renderVst3(-1, {}, signal, {{2, 50, kOutputGain, 0.2}, {2, 100, kOutputGain, 0.9}});
    const size_t from = 2 * kBlock + 100;
    EXPECT_EQ(std::memcmp(once.left.data() + from, twice.left.data() + from, (once.left.size() - from) * 4),
              0);
    // The part before the second point must differ, or the first point could have been dropped
    // without this test noticing.
    EXPECT_NE(std::memcmp(once.left.data(), twice.left.data(), from * 4), 0);
    // Unknown IDs and NaN change nothing; values outside 0..1 act as the
    // nearer end; offsets outside the block clamp.
    const Render steady = renderVst3(-1, {}, signal);
    EXPECT_TRUE(renderVst3(-1, {}, signal,
                           {{3, 10, 39, 1.0}, {3, 20, 0xFFFFFFFFu, 1.0}, {3, 50, kOutputGain, NAN}}) ==
                steady);
    // The first render has to act as the second does: 1.5 becomes 1.0 at sample 30 and -1.0
    // becomes 0.0 at sample 40.
    EXPECT_TRUE(renderVst3(-1, {}, signal, {{3, 30, kOutputGain, 1.5}, {3, 40, kOutputGain, -1.0}}) ==
                renderVst3(-1, {}, signal, {{3, 30, kOutputGain, 1.0}, {3, 40, kOutputGain, 0.0}}));
    // Infinity is clamped like any value that is too large, but NaN has no nearer end and is
    // skipped, so the gain stays at 1.0 from sample 30 on.
    EXPECT_TRUE(renderVst3(-1, {}, signal, {{3, 30, kOutputGain, INFINITY}, {3, 40, kOutputGain, NAN}}) ==
                renderVst3(-1, {}, signal, {{3, 30, kOutputGain, 1.0}}));
    const Render late = renderVst3(-1, {}, signal, {{3, 5000, kOutputGain, 0.9}});
    const Render next = renderVst3(-1, {}, signal, {{4, 0, kOutputGain, 0.9}});
    // An offset of 5000 in a block of 512 acts at the block's end and not on its last sample: 3 ×
    // 512 + 512 = 2048 is also the start of block 4, and the two renders agree over their whole
    // length.
    EXPECT_EQ(std::memcmp(late.left.data(), next.left.data(), late.left.size() * 4), 0);
}

TEST(Vst3Sound, BypassPassesTheInputThroughFromItsSample) {
    const Signal signal(kBlock * kBlocks);
    const Render steady = renderVst3(-1, {}, signal);
    const Render bypassed =
        renderVst3(-1, {}, signal, {{2, 300, kVst3BypassId, 1.0}, {6, 0, kVst3BypassId, 0.0}});
    // The bypass holds from sample 2 × 512 + 300 = 1324 up to, but not including, 6 × 512 = 3072.
    const size_t from = 2 * kBlock + 300, to = 6 * kBlock;
    EXPECT_EQ(std::memcmp(bypassed.left.data(), steady.left.data(), from * 4), 0);
    // The bypassed stretch is compared bit for bit with the input, so even a gain of almost 1 or a
    // short fade at its edges would fail.
    EXPECT_EQ(std::memcmp(bypassed.left.data() + from, signal.left.data() + from, (to - from) * 4), 0);
    EXPECT_EQ(std::memcmp(bypassed.right.data() + from, signal.right.data() + from, (to - from) * 4), 0);
    // Shortly after the bypass ends the output must differ from the input again, which shows that
    // the second change was heard as well.
    EXPECT_NE(bypassed.left[to + 10], signal.left[to + 10]);
}

// The chain runs at the host's rate: another rate gives another sound.
TEST(Vst3Sound, TheChainRunsAtTheHostsRate) {
    const Signal signal(kBlock * 4);
    // Each call builds its own instance, because the rate is given at start; only the left channel
    // is returned, which is enough to tell two sounds apart.
    auto render = [&](double rate) {
        Host host;
        EXPECT_TRUE(host.create());
        EXPECT_TRUE(host.start(rate));
        std::vector<float> left(kBlock * 4), right(kBlock * 4);
        ParameterChanges changes;
        changes.add(kEq1On, 0, 1.0);
        for (int b = 0; b < 4; ++b) {
            float* in[2] = {const_cast<float*>(signal.left.data() + b * kBlock),
                            const_cast<float*>(signal.right.data() + b * kBlock)};
            float* outs[2] = {left.data() + b * kBlock, right.data() + b * kBlock};
            // The change goes with the first block alone, and a null pointer stands for no changes
            // in the rest.
            EXPECT_EQ(host.process(in, outs, kBlock, b == 0 ? &changes : nullptr), kResultOk);
        }
        return left;
    };
    EXPECT_NE(render(48000.0), render(44100.0));
    EXPECT_NE(render(96000.0), render(44100.0));
}

TEST(Vst3Sound, MonoBusesRunTheLeftChannelOfAStereoPair) {
    const Signal signal(kBlock * 8);
    // Stereo with the mono signal on both sides, for the reference.
    Signal both(kBlock * 8);
    both.right = both.left;
    Host stereo, mono;
    ASSERT_TRUE(stereo.create() && mono.create());
    // The two instances run side by side, one block at a time, so the output buffers can be reused
    // and a failure names its block.
    ASSERT_TRUE(stereo.start());
    // The third argument starts this host with mono buses.
    ASSERT_TRUE(mono.start(44100.0, kBlock, true));
    std::vector<float> left(kBlock), right(kBlock), out(kBlock);
    for (int b = 0; b < 8; ++b) {
        float* in[2] = {both.left.data() + b * kBlock, both.right.data() + b * kBlock};
        float* outs[2] = {left.data(), right.data()};
        ASSERT_EQ(stereo.process(in, outs, kBlock), kResultOk);
        float* monoIn[1] = {both.left.data() + b * kBlock};
        float* monoOut[1] = {out.data()};
        // The last argument is the channel count, which has to match the one pointer in each
        // array.
        ASSERT_EQ(mono.process(monoIn, monoOut, kBlock, nullptr, 1), kResultOk);
        EXPECT_EQ(std::memcmp(out.data(), left.data(), kBlock * 4), 0) << b;
    }
}

// An output channel is flagged silent exactly when all its samples are 0
// (the chain's output for silence is not always silence: the drive's bias).
TEST(Vst3Sound, SilenceFlagsSayWhichOutputsAreSilent) {
    Host host;
    ASSERT_TRUE(host.create());
    ASSERT_TRUE(host.start());
    std::vector<float> silence(kBlock, 0.0f), left(kBlock), right(kBlock);
    const Signal signal(kBlock);
    // Both channels may point at the same zeros, since these are only inputs.
    float* quiet[2] = {silence.data(), silence.data()};
    float* halfQuiet[2] = {const_cast<float*>(signal.left.data()), silence.data()};
    float* outs[2] = {left.data(), right.data()};
    // The expected flags are worked out from the samples the block really produced, with bit 0 for
    // the left channel and bit 1 for the right, so the helper is right for any input. Callers that
    // know the answer in advance also check the value it returns.
    auto flagsFor = [&](float** in, ParameterChanges* changes) {
        EXPECT_EQ(host.process(in, outs, kBlock, changes), kResultOk);
        uint64_t expected = 0;
        for (int c = 0; c < 2; ++c)
            if (std::all_of(outs[c], outs[c] + kBlock, [](float x) { return x == 0.0f; }))
                expected |= uint64_t(1) << c;
        EXPECT_EQ(host.lastSilenceFlags(), expected);
        return host.lastSilenceFlags();
    };
    // No fixed value is expected here, because silence going into the running chain need not come
    // out as silence.
    flagsFor(quiet, nullptr);
    ParameterChanges bypass;
    bypass.add(kVst3BypassId, 0, 1.0);
    // In bypass the silent input comes out unchanged, so both bits are set: 1 + 2 = 3.
    EXPECT_EQ(flagsFor(quiet, &bypass), 3u);
    // The bypass stays on without being sent again. The left channel now carries the signal and
    // the right one zeros, which leaves only bit 1, the value 2.
    EXPECT_EQ(flagsFor(halfQuiet, nullptr), 2u);
}

// ------------------------------------------------------------- bad input

TEST(Vst3Robustness, ProcessRefusesNullBuffersAndOversizedBlocksKeepingTheChanges) {
    Host host;
    ASSERT_TRUE(host.create());
    // The host is set up for blocks of 256 at most, so the 300 frames below are too many although
    // the buffers could hold them.
    ASSERT_TRUE(host.start(44100.0, 256));
    // The outputs start at 1.0, so a zero found in them was written by the plug-in and is not left
    // from their creation.
    std::vector<float> a(1024, 0.5f), b(1024, 0.5f), c(1024, 1.0f), d(1024, 1.0f);
    float* in[2] = {a.data(), b.data()};
    float* outs[2] = {c.data(), d.data()};
    float* nulls[2] = {nullptr, nullptr};
    ParameterChanges changes;
    // This change travels with a block that is refused, and the state saved at the end of the test
    // must still contain it.
    changes.add(kOutputGain, 0, 0.75);
    EXPECT_NE(host.process(in, outs, 300, &changes), kResultOk); // more than set up
    EXPECT_EQ(c[0], 0.0f);                                       // refused as silence
    // First the channel pointers are null, for the outputs and then for the inputs; in the third
    // call the output array itself is.
    EXPECT_NE(host.process(in, nulls, 64), kResultOk);
    EXPECT_NE(host.process(nulls, outs, 64), kResultOk);
    EXPECT_NE(host.process(in, nullptr, 64), kResultOk);
    // Zero frames without buffers: the parameter changes alone (a flush).
    changes.clear();
    changes.add(kGateThreshold, 0, 0.125);
    EXPECT_EQ(host.process(nullptr, nullptr, 0, &changes), kResultOk);
    // One saved state answers for both changes: the one sent with the refused block and the one
    // sent with no audio at all.
    const std::vector<unsigned char> state = host.saveState();
    SavedState saved{};
    // Only the record's length is passed, so the bypass stored behind it plays no part here.
    ASSERT_EQ(decodeState(state.data(), kStateBytes, saved), StateError::none);
    // 0.75 and 0.125 are exact as floats, so plain equality is enough.
    EXPECT_EQ(saved.values[kOutputGain], 0.75f);
    EXPECT_EQ(saved.values[kGateThreshold], 0.125f);
    // The processor goes on as before.
    EXPECT_EQ(host.process(in, outs, 256), kResultOk);
}

TEST(Vst3State, SaveAndLoadRestoreEveryValueAndTheProgram) {
    Host first;
    ASSERT_TRUE(first.create());
    ASSERT_TRUE(first.start());
    ParameterChanges changes;
    // The program is added first and the two values after it at the same sample, so they replace
    // what the program set. The saved state then holds values that differ from its program's, and
    // a load that merely selected the program again would be noticed.
    changes.add(kVst3ProgramId, 0, vst3ProgramValue(5));
    changes.add(kGateThreshold, 0, 0.3125);
    changes.add(kRefreshDrive, 0, 0.8125);
    changes.add(kVst3BypassId, 0, 1.0);
    std::vector<float> buffer(kBlock, 0.0f);
    // One buffer serves as input and output because nothing listens to this block; it only carries
    // the changes into the processor.
    float* io[2] = {buffer.data(), buffer.data()};
    ASSERT_EQ(first.process(io, io, kBlock, &changes), kResultOk);
    const std::vector<unsigned char> bytes = first.saveState();
    // The record, then the bypass: "VEby" and 1.
    ASSERT_EQ(bytes.size(), kStateBytes + 8);
    // The flag follows its four-letter tag as four bytes, lowest first, so on is 1, 0, 0, 0.
    EXPECT_EQ(std::memcmp(bytes.data() + kStateBytes, "VEby\1\0\0\0", 8), 0);

    Host second;
    ASSERT_TRUE(second.create());
    ASSERT_EQ(second.loadState(bytes), kResultOk);
    // Saving again straight after the load must give the same bytes, which covers every field at
    // once, including those not checked one by one below.
    EXPECT_EQ(second.saveState(), bytes);
    EXPECT_EQ(second.controller()->getParamNormalized(kGateThreshold), 0.3125);
    EXPECT_EQ(second.controller()->getParamNormalized(kRefreshDrive), 0.8125);
    // The selector is restored as well, even though two values no longer match its program.
    EXPECT_EQ(second.controller()->getParamNormalized(kVst3ProgramId), vst3ProgramValue(5));
    EXPECT_EQ(second.controller()->getParamNormalized(kVst3BypassId), 1.0);
    // The bypass came back with it: the input passes through.
    ASSERT_TRUE(second.start());
    const Signal signal(kBlock);
    std::vector<float> left(kBlock), right(kBlock);
    float* in[2] = {const_cast<float*>(signal.left.data()), const_cast<float*>(signal.right.data())};
    float* outs[2] = {left.data(), right.data()};
    ASSERT_EQ(second.process(in, outs, kBlock), kResultOk);
    EXPECT_EQ(std::memcmp(left.data(), signal.left.data(), kBlock * 4), 0);
    // The record alone (as the CLAP build saves it) loads, with the bypass off.
    Host fourth;
    ASSERT_TRUE(fourth.create());
    // The copy ends right after the record, so the optional bypass part is absent rather than
    // damaged.
    ASSERT_EQ(fourth.loadState(std::vector<unsigned char>(bytes.begin(), bytes.begin() + kStateBytes)),
              kResultOk);
    EXPECT_EQ(fourth.controller()->getParamNormalized(kVst3BypassId), 0.0);
    EXPECT_EQ(fourth.controller()->getParamNormalized(kRefreshDrive), 0.8125);
    // A stream that hands out a few bytes per read is read whole.
    Host third;
    ASSERT_TRUE(third.create());
    // With 7 bytes per read no single read can deliver the state, so the plug-in has to go on
    // reading until it has everything. The stream is handed straight to the component to keep this
    // setting in force.
    MemoryStream slow(bytes);
    slow.readPiece = 7;
    ASSERT_EQ(third.component()->setState(&slow), kResultOk);
    EXPECT_EQ(third.saveState(), bytes);
}

TEST(Vst3State, DamagedTruncatedOrForeignStateIsRefusedAndChangesNothing) {
    Host source;
    ASSERT_TRUE(source.create());
    ParameterChanges changes;
    ASSERT_TRUE(source.start());
    // The saved state needs a value that a new instance does not have; otherwise a bad state that
    // was partly loaded could go unnoticed.
    changes.add(kGateThreshold, 0, 0.3125);
    std::vector<float> buffer(kBlock, 0.0f);
    float* io[2] = {buffer.data(), buffer.data()};
    source.process(io, io, kBlock, &changes);
    const std::vector<unsigned char> good = source.saveState();

    Host host;
    ASSERT_TRUE(host.create());
    // Two snapshots are needed, one of the component's state and one of the values the controller
    // shows, since either could change without the other.
    const std::vector<unsigned char> before = host.saveState();
    const std::vector<double> shown = controllerValues(host);
    // Each entry below is a copy of the good state with one thing wrong, edited through back()
    // right after it is added, so a refusal can be traced to a single cause. The position in the
    // list is what the trace prints on failure.
    std::vector<std::vector<unsigned char>> bad;
    bad.push_back({});
    bad.push_back(std::vector<unsigned char>(good.begin(), good.begin() + 100)); // truncated
    bad.push_back(good);
    bad.back().push_back(0); // longer
    bad.push_back(good);
    bad.back()[40] ^= 0x10; // damaged
    bad.push_back(good);
    bad.back()[0] = 'X'; // foreign
    bad.push_back(good);
    bad.back()[kStateBytes + 4] = 2; // a bypass that is neither off nor on
    bad.push_back(good);
    bad.back()[kStateBytes] = 'X'; // something else after the record
    std::vector<unsigned char> garbage(kStateBytes);
    // The length is that of a real record, so this entry cannot be refused for its size and has to
    // fail on its content.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<unsigned char>(i * 37 + 11);
    bad.push_back(garbage);
    // A value outside 0..1 with a correct checksum: never loaded.
    SavedState outOfRange{};
    // Decoding, changing one value and encoding again gives a record whose only fault is the 7.0.
    // It has no bypass part, which is allowed, so nothing but the range check can refuse it.
    ASSERT_EQ(decodeState(good.data(), kStateBytes, outOfRange), StateError::none);
    outOfRange.values[kOutputGain] = 7.0f;
    unsigned char encoded[kStateBytes];
    encodeState(outOfRange, encoded);
    bad.emplace_back(encoded, encoded + kStateBytes);
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        // Reading moves a stream's position, so the component and the controller each get a fresh
        // one.
        MemoryStream stream(bad[i]);
        EXPECT_NE(host.component()->setState(&stream), kResultOk);
        MemoryStream again(bad[i]);
        EXPECT_NE(host.controller()->setComponentState(&again), kResultOk);
        // Checked after every entry and not once at the end, so the trace names the very state
        // that got through.
        EXPECT_EQ(host.saveState(), before);
        EXPECT_EQ(controllerValues(host), shown);
    }
    EXPECT_NE(host.component()->setState(nullptr), kResultOk);
    // The good state still loads after all the refusals, which shows that they were due to the
    // data and left the instance usable.
    ASSERT_EQ(host.loadState(good), kResultOk);
    EXPECT_EQ(host.saveState(), good);
}

} // namespace
