// The built VocalEnhancer.clap loaded the way a CLAP host loads it: its
// entry and factories, every extension's answers, audio equal to the VST 2
// build sample for sample, state saved and restored, damaged state refused,
// and parameter events applied at their exact sample.
#include "clap_test_host.h"

#include "contract/parameters.h"
#include "editor/layout.h"
#include "formats/clap/state_format.h"
#include "plugin/programs.h"
#include "tests/common/stereo_render.h"
#include "tests/common/testhost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

using claptest::ClapHost;
using claptest::EventList;
using stereotest::Render;
using stereotest::Signal;

namespace {

// The largest block either host is given. 40 blocks of 512 make 20480 samples; the 15000th falls
// in the thirtieth block, so about ten blocks of every full render lie after the first meter
// delivery.
constexpr uint32_t kBlock = 512;
constexpr int kBlocks = 40; // past the first meter delivery (15000 samples), so its effect is compared too

// The VST 2 build: program `program` (or none), then `values` set, then
// blocks of kBlock.
Render renderVst(int program, const std::vector<std::pair<int, float>>& values, const Signal& signal,
                 const std::vector<uint32_t>& blockSizes) {
    testhost::TestHost host;
    // EXPECT and not ASSERT: a fatal gtest check returns without a value, which compiles only in a
    // function that returns void. A failed open is therefore recorded here and the function goes
    // on.
    EXPECT_NE(host.open(), nullptr) << host.loadError();
    host.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    host.dispatch(effSetBlockSize, 0, kBlock);
    host.dispatch(effMainsChanged, 0, 1);
    // The program goes first because selecting it brings in its own stored values; the values set
    // after it then win. A negative program leaves the instance as it was created.
    if (program >= 0)
        host.dispatch(effSetProgram, 0, program);
    for (const auto& [index, value] : values)
        host.setParameter(index, value);
    Render out{std::vector<float>(signal.left.size()), std::vector<float>(signal.left.size())};
    size_t at = 0;
    for (uint32_t frames : blockSizes) {
        // processReplacing takes plain float pointers for its inputs too, so the const of the
        // shared signal is cast away here.
        float* in[2] = {const_cast<float*>(signal.left.data() + at),
                        const_cast<float*>(signal.right.data() + at)};
        float* outs[2] = {out.left.data() + at, out.right.data() + at};
        host.processReplacing(in, outs, static_cast<VstInt32>(frames));
        // The offset moves by the frames really given, so block lists of uneven sizes work too.
        // The sizes together must not exceed the signal's length, since nothing here checks the
        // end.
        at += frames;
    }
    return out;
}

std::vector<uint32_t> evenBlocks() {
    return std::vector<uint32_t>(kBlocks, kBlock);
}

void loadPreset(ClapHost& host, int program) {
    // This helper returns void so that it can use ASSERT. A failed ASSERT leaves only the helper:
    // the calling test is marked as failed but runs on.
    const auto* presets = host.extension<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    ASSERT_NE(presets, nullptr);
    // The key of a program inside the plug-in is its number in decimal, for example "7", the same
    // key that preset discovery reports. The location is null because this kind of location has no
    // path.
    const std::string key = std::to_string(program);
    ASSERT_TRUE(
        presets->from_location(host.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, key.c_str()));
}

// The CLAP build: preset `program` (or none), `values` as parameter events at
// the first block's sample 0, `later` events at (block, time) positions.
struct TimedChange {
    // Counted from 0. renderClap compares it with each block in turn, so a number of kBlocks or
    // more would never be sent.
    int block;
    // The offset in samples from the start of that block, so it stays below kBlock.
    uint32_t time;
    clap_id id;
    // In the range CLAP shows for the parameter: 0 to 1, or 0 to 3 for a mode switch. The VST 2
    // side takes 0 to 1 throughout, so a mode at plain value 1 is 1/3 there.
    double plain;
};
Render renderClap(int program, const std::vector<std::pair<int, float>>& values, const Signal& signal,
                  const std::vector<TimedChange>& later = {}) {
    ClapHost host;
    EXPECT_NE(host.create(), nullptr) << host.loadError();
    EXPECT_TRUE(host.activate());
    if (program >= 0)
        loadPreset(host, program);
    Render out{std::vector<float>(signal.left.size()), std::vector<float>(signal.left.size())};
    EventList events;
    for (int block = 0; block < kBlocks; ++block) {
        // The list is reused for every block; without this the changes of earlier blocks would be
        // sent again with each later one.
        events.clear();
        if (block == 0)
            for (const auto& [index, value] : values)
                events.addParamValue(0, static_cast<clap_id>(index), value);
        // Changes are added in the order of the caller's list, after the values at sample 0. CLAP
        // wants a block's events sorted by time, so callers list the changes of one block by
        // rising time.
        for (const TimedChange& change : later)
            if (change.block == block)
                events.addParamValue(change.time, change.id, change.plain);
        const size_t at = static_cast<size_t>(block) * kBlock;
        const float* in[2] = {signal.left.data() + at, signal.right.data() + at};
        float* outs[2] = {out.left.data() + at, out.right.data() + at};
        // Each block must answer CONTINUE, also when its event list is empty. The check doesn't
        // stop the loop, so a refused block shows as a failure and the render still has its full
        // length.
        EXPECT_EQ(host.process(in, outs, kBlock, &events), CLAP_PROCESS_CONTINUE);
    }
    return out;
}

bool isSwitch(int index) {
    // The panel's layout decides what counts as a switch, which gives the tests a source apart
    // from the flags the plug-in reports. A negative row means that no control carries the tag; it
    // must be ruled out before controlRow is asked.
    const int row = firstRowWithTag(index);
    return row >= 0 && controlRow(row).kind == kKindButton;
}
bool isModeSwitch(int index) {
    const int row = firstRowWithTag(index);
    return row >= 0 && controlRow(row).kind == kKindModeSwitch;
}

// ------------------------------------------------------------------ entry

TEST(ClapEntry, FactoryDescribesOnePlugin) {
    // Only load is called, not create: the entry, the factory and the descriptor must all answer
    // before any instance exists.
    ClapHost host;
    ASSERT_TRUE(host.load()) << host.loadError();
    EXPECT_EQ(host.entry()->clap_version.major, 1u);
    const clap_plugin_factory* factory = host.pluginFactory();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    // With a count of 1 the only valid index is 0, so index 1 is the first one past the end and
    // must give null.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_STREQ(d->name, "Vocal Enhancer");
    EXPECT_STREQ(d->id, "org.vocalenhancer.vocal-enhancer");
    EXPECT_STREQ(d->vendor, "Vendor String");
    EXPECT_STREQ(d->version, "1.0.0");
    // Collected in a set, so the check depends neither on the order of the features nor on further
    // ones being there. The list itself has no count and ends with a null pointer.
    std::set<std::string> features;
    for (const char* const* f = d->features; *f != nullptr; ++f)
        features.insert(*f);
    for (const char* wanted :
         {"audio-effect", "stereo", "compressor", "equalizer", "de-esser", "gate", "distortion"})
        EXPECT_TRUE(features.count(wanted)) << wanted;
    EXPECT_EQ(host.entry()->get_factory("clap.no-such-factory"), nullptr);
}

TEST(ClapEntry, CreateRefusesAnotherIdAndOldHosts) {
    ClapHost host;
    ASSERT_TRUE(host.load());
    // The refused id comes first on purpose: the create after it, with the helper's default id,
    // shows that a refusal leaves the factory usable.
    EXPECT_EQ(host.create("org.example.other"), nullptr);
    EXPECT_NE(host.create(), nullptr);
}

TEST(ClapEntry, PresetDiscoveryListsTheNamedFactoryPrograms) {
    ClapHost host;
    ASSERT_TRUE(host.load());
    const auto* factory = static_cast<const clap_preset_discovery_factory*>(
        host.entry()->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->count(factory), 1u);
    const clap_preset_discovery_provider_descriptor* descriptor = factory->get_descriptor(factory, 0);
    ASSERT_NE(descriptor, nullptr);

    // Everything the provider reports ends up here. The callbacks are plain function pointers, so
    // their lambdas can't capture anything and reach this object through indexer_data and
    // receiver_data instead.
    struct Seen {
        std::vector<clap_preset_discovery_location> locations;
        std::vector<std::pair<std::string, std::string>> presets;
        std::vector<std::string> pluginIds;
        std::vector<uint32_t> flags;
    } seen;
    clap_preset_discovery_indexer indexer{};
    indexer.clap_version = CLAP_VERSION_DECLARED;
    indexer.name = "test indexer";
    indexer.indexer_data = &seen;
    indexer.declare_filetype = [](const clap_preset_discovery_indexer*,
                                  const clap_preset_discovery_filetype*) { return true; };
    indexer.declare_location = [](const clap_preset_discovery_indexer* i,
                                  const clap_preset_discovery_location* l) {
        // This copies the struct but not the strings its pointers lead to. The location is
        // therefore looked at before the provider is destroyed, while presets and ids are kept as
        // std::string and can be read afterwards.
        static_cast<Seen*>(i->indexer_data)->locations.push_back(*l);
        return true;
    };
    indexer.declare_soundpack = [](const clap_preset_discovery_indexer*,
                                   const clap_preset_discovery_soundpack*) { return true; };
    // The return type is written out because a lambda that returns only nullptr would have the
    // type std::nullptr_t, and would then not convert to the function pointer that the field
    // needs.
    indexer.get_extension = [](const clap_preset_discovery_indexer*, const char*) -> const void* {
        return nullptr;
    };

    const clap_preset_discovery_provider* provider = factory->create(factory, &indexer, descriptor->id);
    ASSERT_NE(provider, nullptr);
    ASSERT_TRUE(provider->init(provider));
    ASSERT_EQ(seen.locations.size(), 1u);
    EXPECT_EQ(seen.locations[0].kind, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
    EXPECT_EQ(seen.locations[0].location, nullptr);

    clap_preset_discovery_metadata_receiver receiver{};
    receiver.receiver_data = &seen;
    // The receiver starts with null function pointers. Callbacks whose data the test doesn't need
    // still get an empty body, so that the provider can call any of them.
    receiver.on_error = [](const clap_preset_discovery_metadata_receiver*, int32_t, const char*) {};
    receiver.begin_preset = [](const clap_preset_discovery_metadata_receiver* r, const char* name,
                               const char* key) {
        static_cast<Seen*>(r->receiver_data)->presets.emplace_back(name, key);
        return true;
    };
    receiver.add_plugin_id = [](const clap_preset_discovery_metadata_receiver* r,
                                const clap_universal_plugin_id* id) {
        // ABI and id are joined into one string, so that a single comparison below covers both:
        // "clap" and the plug-in's id give "clap:org.vocalenhancer.vocal-enhancer".
        static_cast<Seen*>(r->receiver_data)->pluginIds.push_back(std::string(id->abi) + ":" + id->id);
    };
    receiver.set_soundpack_id = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.set_flags = [](const clap_preset_discovery_metadata_receiver* r, uint32_t flags) {
        static_cast<Seen*>(r->receiver_data)->flags.push_back(flags);
    };
    receiver.add_creator = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.set_description = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.set_timestamps = [](const clap_preset_discovery_metadata_receiver*, clap_timestamp,
                                 clap_timestamp) {};
    receiver.add_feature = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.add_extra_info = [](const clap_preset_discovery_metadata_receiver*, const char*, const char*) {};
    ASSERT_TRUE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, &receiver));
    provider->destroy(provider);

    // Checked with ASSERT because the loop below indexes up to 10. Position, key and program
    // number must agree: the preset at position 4 has the key "4" and the name of
    // kFactoryPrograms[4].
    ASSERT_EQ(seen.presets.size(), 11u);
    for (int p = 0; p < 11; ++p) {
        EXPECT_EQ(seen.presets[p].first, kFactoryPrograms[p].name);
        EXPECT_EQ(seen.presets[p].second, std::to_string(p));
        EXPECT_EQ(seen.pluginIds[p], "clap:org.vocalenhancer.vocal-enhancer");
        EXPECT_EQ(seen.flags[p], CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
    }
    // The loop compares the plug-in with the table; this fixed name also pins the table's order,
    // on which the tests that load preset "4" rely.
    EXPECT_EQ(seen.presets[4].first, "AUTO DE-ESSER");
}

// ------------------------------------------------------------- extensions

TEST(ClapExtensions, AudioPortsAreOneStereoPairAndLatencyIsZero) {
    ClapHost host;
    ASSERT_NE(host.create(), nullptr);
    const auto* ports = host.extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    // Input and output are asked through the same functions, told apart only by the flag. Each
    // side has one port, so index 1 must be refused on both.
    for (bool input : {true, false}) {
        ASSERT_EQ(ports->count(host.plugin(), input), 1u);
        clap_audio_port_info info{};
        ASSERT_TRUE(ports->get(host.plugin(), 0, input, &info));
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO);
        EXPECT_TRUE(info.flags & CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_FALSE(ports->get(host.plugin(), 1, input, &info));
    }
    // The latency is asked only after this, because CLAP allows that call on a plug-in that is
    // active or being activated, not on one merely created.
    ASSERT_TRUE(host.activate());
    const auto* latency = host.extension<clap_plugin_latency>(CLAP_EXT_LATENCY);
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->get(host.plugin()), 0u);
    EXPECT_EQ(host.extension<void>("clap.no-such-extension"), nullptr);
}

TEST(ClapExtensions, ParametersComeFromTheTable) {
    ClapHost host;
    ASSERT_NE(host.create(), nullptr);
    const auto* params = host.extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->count(host.plugin()), 39u);
    int stepped = 0;
    for (uint32_t i = 0; i < 39; ++i) {
        SCOPED_TRACE(i);
        clap_param_info info{};
        ASSERT_TRUE(params->get_info(host.plugin(), i, &info));
        EXPECT_EQ(info.id, i);
        std::string name = kParamInfo[i].name;
        // Names in the table may be padded with spaces at the end, and the host must get them
        // without. A name "Mix  " has its last other character at 2, so erasing from 3 leaves
        // "Mix". A name of spaces alone would give npos, which wraps to 0 and erases everything.
        name.erase(name.find_last_not_of(' ') + 1);
        EXPECT_EQ(info.name, name);
        EXPECT_TRUE(info.flags & CLAP_PARAM_IS_AUTOMATABLE);
        EXPECT_GT(std::strlen(info.module), 0u); // every parameter has its panel section
        EXPECT_EQ(info.min_value, 0.0);
        const bool mode = isModeSwitch(static_cast<int>(i));
        // A mode switch has four positions, 0 to 3, shown to the host as whole numbers. Every
        // other parameter, switches included, keeps the range 0 to 1.
        EXPECT_EQ(info.max_value, mode ? 3.0 : 1.0);
        const double defaultValue = kParamInfo[i].defaultValue;
        // The table holds normalized floats. A mode stored as the float nearest 1/3 gives slightly
        // more than 1 when multiplied by 3, so rounding is needed to land on position 1. Other
        // defaults only widen from float to double, which is exact, so they can be compared for
        // equality.
        EXPECT_EQ(info.default_value, mode ? std::round(defaultValue * 3.0) : defaultValue);
        EXPECT_EQ(bool(info.flags & CLAP_PARAM_IS_STEPPED), isSwitch(static_cast<int>(i)) || mode);
        stepped += (info.flags & CLAP_PARAM_IS_STEPPED) ? 1 : 0;
        // Right after creation every value is its default.
        EXPECT_EQ(host.paramValue(i), info.default_value);
    }
    EXPECT_EQ(stepped, 13); // eleven switches and the two equalizer modes
    for (const auto& [index, module] :
         std::vector<std::pair<uint32_t, std::string>>{{kGateThreshold, "Gate"},
                                                       {kEq1Mode, "EQ 1"},
                                                       {kSidechainQ, "Sidechain"},
                                                       {kOutputGain, "Output"},
                                                       {kInputOn, "Input"}}) {
        clap_param_info info{};
        ASSERT_TRUE(params->get_info(host.plugin(), index, &info));
        EXPECT_EQ(info.module, module);
    }
    clap_param_info info{};
    // 39 is the first index and the first id past the end, as ids equal indices here. Both the
    // lookup by index and the lookup by id must refuse it.
    EXPECT_FALSE(params->get_info(host.plugin(), 39, &info));
    double value = 0;
    EXPECT_FALSE(params->get_value(host.plugin(), 39, &value));
}

// The host shows and reads values in the panel's units, through the same
// mapping as the command-line host.
TEST(ClapExtensions, ValuesAsTextInUnitsAndBack) {
    ClapHost host;
    ASSERT_NE(host.create(), nullptr);
    const auto* params = host.extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    char text[64];
    for (uint32_t i = 0; i < 39; ++i) {
        SCOPED_TRACE(i);
        const double plain = host.paramValue(i);
        ASSERT_TRUE(params->value_to_text(host.plugin(), i, plain, text, sizeof text));
        EXPECT_GT(std::strlen(text), 0u);
        // Starts outside every parameter's range, so a call that answered true without writing a
        // value would not pass unnoticed as a real one.
        double back = -1;
        ASSERT_TRUE(params->text_to_value(host.plugin(), i, text, &back)) << text;
        // The text names the panel's step for the value, which reads back as that step.
        char again[64];
        ASSERT_TRUE(params->value_to_text(host.plugin(), i, back, again, sizeof again));
        EXPECT_STREQ(again, text);
    }
    ASSERT_TRUE(params->value_to_text(host.plugin(), kCompOn, 1.0, text, sizeof text));
    EXPECT_STREQ(text, "on");
    ASSERT_TRUE(params->value_to_text(host.plugin(), kCompOn, 0.0, text, sizeof text));
    EXPECT_STREQ(text, "off");
    double value = -1;
    // Text that holds no number must be refused and not read as zero.
    EXPECT_FALSE(params->text_to_value(host.plugin(), kCompThreshold, "loud", &value));
    EXPECT_FALSE(params->value_to_text(host.plugin(), 39, 0.5, text, sizeof text));
    // A one-byte buffer holds only the terminator.
    char tiny[1] = {'x'};
    // The answer itself is not tested, only that the byte becomes the terminator. With a size of 1
    // there is no room for any character of the text.
    params->value_to_text(host.plugin(), kCompThreshold, 0.5, tiny, sizeof tiny);
    EXPECT_EQ(tiny[0], 0);
}

TEST(ClapExtensions, GuiIsAFixedEmbeddedX11Panel) {
    ClapHost host;
    ASSERT_NE(host.create(), nullptr);
    const auto* gui = host.extension<clap_plugin_gui>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->is_api_supported(host.plugin(), CLAP_WINDOW_API_X11, false));
    // The last argument asks for a floating window. The same API is accepted embedded and refused
    // floating, and create must follow the same rule as this query.
    EXPECT_FALSE(gui->is_api_supported(host.plugin(), CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE(gui->is_api_supported(host.plugin(), CLAP_WINDOW_API_WAYLAND, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(host.plugin(), &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);
    EXPECT_FALSE(gui->create(host.plugin(), CLAP_WINDOW_API_X11, true));
    ASSERT_TRUE(gui->create(host.plugin(), CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    // The size is known before set_parent has given the panel a window, so a host can prepare a
    // window that fits.
    ASSERT_TRUE(gui->get_size(host.plugin(), &width, &height));
    EXPECT_EQ(width, 619u);
    EXPECT_EQ(height, 206u);
    EXPECT_FALSE(gui->can_resize(host.plugin()));
    // Although the panel can't be resized by the user, set_size must accept the current size and
    // refuse any other.
    EXPECT_TRUE(gui->set_size(host.plugin(), 619, 206));
    EXPECT_FALSE(gui->set_size(host.plugin(), 800, 300));
    // The host's scale sets the size (1 .. 2); the user does not resize it.
    struct Scale {
        double factor;
        uint32_t width, height;
    };
    // At 1.5 the width is 928.5, rounded up to 929, and the height 309. A factor of 4 is cut to 2
    // and still answered with true. The last case returns to scale 1, so each step also shows that
    // the size is worked out from the base size and not from the step before.
    for (const Scale s :
         {Scale{2.0, 1238, 412}, Scale{1.5, 929, 309}, Scale{4.0, 1238, 412}, Scale{1.0, 619, 206}}) {
        SCOPED_TRACE(s.factor);
        EXPECT_TRUE(gui->set_scale(host.plugin(), s.factor));
        ASSERT_TRUE(gui->get_size(host.plugin(), &width, &height));
        EXPECT_EQ(width, s.width);
        EXPECT_EQ(height, s.height);
        EXPECT_TRUE(gui->set_size(host.plugin(), s.width, s.height));
    }
    // Zero is refused outright and not raised to 1, unlike 4.0 above, which is accepted and cut.
    EXPECT_FALSE(gui->set_scale(host.plugin(), 0.0));
    EXPECT_TRUE(host.resizeRequests.empty()) << "no panel open: nothing to resize";
    // Idle comes from a host timer, registered with the gui and dropped with it.
    ASSERT_EQ(host.timerPeriods.size(), 1u);
    EXPECT_GT(host.timerPeriods[0], 0u);
    EXPECT_LE(host.timerPeriods[0], 50u);
    // The API is the right one but the window handle is null, so the refusal must come from the
    // handle.
    const clap_window noWindow{CLAP_WINDOW_API_X11, {nullptr}};
    EXPECT_FALSE(gui->set_parent(host.plugin(), &noWindow));
    gui->destroy(host.plugin());
    EXPECT_EQ(host.unregisteredTimers, 1);
}

// A host that never calls set_scale gets the panel at the desktop's scale
// (here GDK_SCALE=2), from the first get_size on; its set_scale wins.
TEST(ClapExtensions, GuiWithoutTheHostsScaleTakesTheDesktops) {
    const char* before = std::getenv("GDK_SCALE");
    // The value is copied because setenv may change or free the text that getenv pointed to. After
    // this, the pointer serves only to tell whether the variable was set at all.
    const std::string saved = before ? before : "";
    // Set before the instance is created, so that the plug-in finds it whenever it reads the
    // desktop's scale.
    setenv("GDK_SCALE", "2", 1);
    ClapHost host;
    ASSERT_NE(host.create(), nullptr);
    const auto* gui = host.extension<clap_plugin_gui>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    ASSERT_TRUE(gui->create(host.plugin(), CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(host.plugin(), &width, &height));
    EXPECT_EQ(width, 1238u);
    EXPECT_EQ(height, 412u);
    EXPECT_TRUE(gui->set_scale(host.plugin(), 1.0));
    gui->destroy(host.plugin());
    // Created again, the host's last word stays.
    ASSERT_TRUE(gui->create(host.plugin(), CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(gui->get_size(host.plugin(), &width, &height));
    EXPECT_EQ(width, 619u);
    gui->destroy(host.plugin());
    // The environment belongs to the whole test process, so later tests would otherwise see scale
    // 2. A variable that was not set before is removed, as an empty one would not be the same.
    if (before)
        setenv("GDK_SCALE", saved.c_str(), 1);
    else
        unsetenv("GDK_SCALE");
}

// ------------------------------------------------------------------ sound

// Each named program plays its factory values, as in the LV2 build: the VST 2
// build sounds the same once its host sets those values (its program 0
// holds the parameter defaults instead, and sounds different).
TEST(ClapSound, FactoryProgramsSoundAsInTheVst2Build) {
    const Signal signal(kBlock * kBlocks);
    for (int program = 0; program < kNumFactoryPrograms; ++program) {
        SCOPED_TRACE(kFactoryPrograms[program].name);
        const ProgramRecord factory = factoryProgramRecord(program);
        // All 39 values are set on the VST 2 side, so nothing of the program chosen there is left
        // to be heard. That is what lets program 0 match too, although the two builds store
        // different values for it.
        std::vector<std::pair<int, float>> values;
        for (int i = 0; i < kNumParams; ++i)
            values.emplace_back(i, factory.values[i]);
        // Each render opens its own instance, so no filter or envelope state passes from one
        // program to the next.
        const Render clap = renderClap(program, {}, signal);
        EXPECT_TRUE(clap == renderVst(program, values, signal, evenBlocks()));
        if (program == 0)
            EXPECT_FALSE(clap == renderVst(0, {}, signal, evenBlocks()));
        else
            EXPECT_TRUE(clap == renderVst(program, {}, signal, evenBlocks()));
    }
}

TEST(ClapSound, EverySectionOnSoundsAsInTheVst2Build) {
    const Signal signal(kBlock * kBlocks);
    std::vector<std::pair<int, float>> vstValues;
    std::vector<std::pair<int, float>> clapValues;
    for (int i = 0; i < kNumParams; ++i)
        if (isSwitch(i) && i != kSidechainMonitor) {
            // A switch has the range 0 to 1 in both formats, so on is 1.0 in both lists. They
            // differ only in the equalizer mode added below, where the ranges differ.
            vstValues.emplace_back(i, 1.0f);
            clapValues.emplace_back(i, 1.0f);
        }
    // The first equalizer as a peak boost (position 1/3, plain value 1).
    vstValues.emplace_back(kEq1Mode, 1.0f / 3.0f);
    clapValues.emplace_back(kEq1Mode, 1.0);
    EXPECT_TRUE(renderClap(-1, clapValues, signal) == renderVst(-1, vstValues, signal, evenBlocks()));
}

// A change inside a block lands on its sample: everything before it is the
// block as it would have been, and the whole render equals the VST 2 build
// whose host split its block at that sample.
TEST(ClapSound, ParameterEventsTakeEffectAtTheirSample) {
    const Signal signal(kBlock * kBlocks);
    const Render steady = renderClap(-1, {}, signal);
    // 1 and 511 are the edges of a block of 512, where an error of one sample in splitting would
    // show: the first part or the last part is then a single sample long. 200 is an ordinary place
    // between them.
    for (uint32_t at : {1u, 200u, 511u}) {
        SCOPED_TRACE(at);
        const Render changed = renderClap(-1, {}, signal, {{5, at, kOutputGain, 0.9}});
        // For 200 this is 5 * 512 + 200 = 2760. The 2760 samples before it must be bit for bit
        // those of the steady render, and sample 2760 itself must already differ, so a change that
        // came one sample early or late would fail.
        const size_t sample = 5 * kBlock + at;
        EXPECT_EQ(std::memcmp(changed.left.data(), steady.left.data(), sample * sizeof(float)), 0);
        EXPECT_NE(changed.left[sample], steady.left[sample]);
        EXPECT_NE(changed.right[sample], steady.right[sample]);

        std::vector<uint32_t> blocks = evenBlocks();
        // Block 5 becomes two blocks. For 200 they have 200 and 312 samples, so the list has 41
        // blocks but still covers 20480 samples, and index 6 is the second part.
        blocks[5] = at;
        blocks.insert(blocks.begin() + 6, kBlock - at);
        // The VST 2 host sets the value between its two parts of block 5.
        testhost::TestHost vst;
        ASSERT_NE(vst.open(), nullptr);
        vst.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        vst.dispatch(effMainsChanged, 0, 1);
        Render split{std::vector<float>(signal.left.size()), std::vector<float>(signal.left.size())};
        size_t pos = 0;
        for (size_t b = 0; b < blocks.size(); ++b) {
            // Between the two callbacks the first part is already done, so the value holds from
            // sample 2760 on in the example. The event carried 0.9 as a double; the plug-in keeps
            // floats, so 0.9f is the same value to it.
            if (b == 6)
                vst.setParameter(kOutputGain, 0.9f);
            float* in[2] = {const_cast<float*>(signal.left.data() + pos),
                            const_cast<float*>(signal.right.data() + pos)};
            float* outs[2] = {split.left.data() + pos, split.right.data() + pos};
            vst.processReplacing(in, outs, static_cast<VstInt32>(blocks[b]));
            pos += blocks[b];
        }
        // Only the audio before the meter deliveries start compares here: the
        // split host makes one more callback, which moves its deliveries.
        const size_t compared = 28 * kBlock;
        EXPECT_EQ(std::memcmp(changed.left.data(), split.left.data(), compared * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(changed.right.data(), split.right.data(), compared * sizeof(float)), 0);
    }
}

TEST(ClapSound, EventsInOrderAndOutOfRangeAreHandled) {
    // Two changes of one parameter in one block: the later wins from its sample on.
    const Signal signal(kBlock * kBlocks);
    const Render once = renderClap(-1, {}, signal, {{2, 100, kOutputGain, 0.9}});
    const Render twice = renderClap(-1, {}, signal, {{2, 50, kOutputGain, 0.2}, {2, 100, kOutputGain, 0.9}});
    // 2 * 512 + 100 = 1124, the sample of the second change. The earlier change at 1074 must be
    // heard before it, so the first comparison expects a difference; from 1124 on the renders must
    // be equal to the last bit.
    const size_t from = 2 * kBlock + 100;
    EXPECT_NE(std::memcmp(once.left.data(), twice.left.data(), from * sizeof(float)), 0);
    // This can be asked only of a parameter whose former value leaves no trace in later samples.
    // One that feeds a filter or an envelope would not serve here.
    EXPECT_EQ(std::memcmp(once.left.data() + from, twice.left.data() + from,
                          (once.left.size() - from) * sizeof(float)),
              0);
    // Events for ids that are not parameters change nothing.
    const Render steady = renderClap(-1, {}, signal);
    // 39 is the first id past the table, and CLAP_INVALID_ID is the largest 32-bit number, which
    // turns into -1 when cast to int. Together they try both sides of a range check made on a
    // signed index.
    EXPECT_TRUE(renderClap(-1, {}, signal, {{3, 10, 39, 1.0}, {3, 20, CLAP_INVALID_ID, 1.0}}) == steady);
}

// ------------------------------------------------------------------ state

TEST(ClapState, SaveAndLoadRestoreEveryValueAndTheProgram) {
    ClapHost first;
    ASSERT_NE(first.create(), nullptr);
    ASSERT_TRUE(first.activate());
    loadPreset(first, 7);
    EXPECT_EQ(first.rescanValuesCalls, 1);
    EXPECT_EQ(first.presetLoadedCalls, 1);
    EventList events;
    // These edits come after the preset, so the saved state holds program 7 with two values that
    // differ from it. Restoring by program number alone would not bring them back.
    events.addParamValue(0, kCompThreshold, 0.123);
    events.addParamValue(0, kEq2Mode, 2.0);
    first.flush(&events, nullptr);
    const std::vector<double> saved = first.allParamValues();
    // The event's double is narrowed to float when it is stored, so the value read back is 0.123f
    // widened again and not 0.123 itself.
    EXPECT_EQ(saved[kCompThreshold], static_cast<double>(0.123f));
    EXPECT_EQ(saved[kEq2Mode], 2.0);
    const std::vector<unsigned char> bytes = first.saveState();
    // The size is a literal, so any change to the layout of the record shows here, even one that
    // saving and loading would both follow.
    ASSERT_EQ(bytes.size(), 180u);

    ClapHost second;
    ASSERT_NE(second.create(), nullptr);
    ASSERT_TRUE(second.loadState(bytes));
    EXPECT_EQ(second.allParamValues(), saved);
    EXPECT_EQ(second.rescanValuesCalls, 1);
    // The program came back too: what it saves is the same record.
    EXPECT_EQ(second.saveState(), bytes);

    // And it sounds the same from then on.
    ASSERT_TRUE(second.activate());
    const Signal signal(kBlock * 4);
    std::vector<float> a(kBlock * 4), b(kBlock * 4), c(kBlock * 4), d(kBlock * 4);
    for (int block = 0; block < 4; ++block) {
        const size_t at = static_cast<size_t>(block) * kBlock;
        const float* in[2] = {signal.left.data() + at, signal.right.data() + at};
        float* out1[2] = {a.data() + at, b.data() + at};
        float* out2[2] = {c.data() + at, d.data() + at};
        first.process(in, out1, kBlock);
        second.process(in, out2, kBlock);
    }
    // Both engines started from the same settings but the first one ran
    // without audio before; compare the second against a fresh instance.
    ClapHost fresh;
    ASSERT_NE(fresh.create(), nullptr);
    ASSERT_TRUE(fresh.loadState(bytes));
    // The order is the same as for the second instance: create, load the state, then activate.
    // Only then do both begin from the same engine state, so that their output can be compared
    // sample for sample.
    ASSERT_TRUE(fresh.activate());
    std::vector<float> e(kBlock * 4), f(kBlock * 4);
    for (int block = 0; block < 4; ++block) {
        const size_t at = static_cast<size_t>(block) * kBlock;
        const float* in[2] = {signal.left.data() + at, signal.right.data() + at};
        float* out[2] = {e.data() + at, f.data() + at};
        fresh.process(in, out, kBlock);
    }
    EXPECT_EQ(c, e);
    EXPECT_EQ(d, f);
}

TEST(ClapState, DamagedOrForeignStateIsRefusedAndChangesNothing) {
    ClapHost source;
    ASSERT_NE(source.create(), nullptr);
    loadPreset(source, 4);
    const std::vector<unsigned char> good = source.saveState();

    ClapHost host;
    ASSERT_NE(host.create(), nullptr);
    // The host holds another program than the good state, 9 against 4, so values taken over from a
    // damaged record would show as a change.
    loadPreset(host, 9);
    const std::vector<double> before = host.allParamValues();
    const std::vector<unsigned char> stateBefore = host.saveState();
    const int rescansBefore = host.rescanValuesCalls;

    std::vector<std::vector<unsigned char>> bad;
    bad.push_back({});                                                       // empty
    bad.push_back(std::vector<unsigned char>(good.begin(), good.end() - 1)); // cut short
    bad.push_back(good);
    bad.back().push_back(0); // a longer stream
    bad.push_back(good);
    // One bit flips while the length and the first bytes stay right, so neither a size check nor a
    // look at the header can find this one.
    bad.back()[100] ^= 0x40; // a damaged value
    bad.push_back(good);
    bad.back()[0] = 'X';                                   // another plug-in's state
    bad.push_back(std::vector<unsigned char>(4096, 0xab)); // noise
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(host.loadState(bad[i]));
        // Checked after each record and not once at the end, so the trace names the one that got
        // through. Comparing the saved state as well covers the program, which the parameter
        // values don't show.
        EXPECT_EQ(host.allParamValues(), before);
        EXPECT_EQ(host.saveState(), stateBefore);
    }
    // The host is told to read values again only when they have changed, so the refused records
    // must not add to this count.
    EXPECT_EQ(host.rescanValuesCalls, rescansBefore);
    // The good record comes last and must still load, which shows that the refusals were due to
    // the damage and left the loader working.
    EXPECT_TRUE(host.loadState(good));
    EXPECT_EQ(host.allParamValues(), source.allParamValues());
}

TEST(ClapPresets, OnlyTheNamedProgramsInsideThePluginLoad) {
    ClapHost host;
    ASSERT_NE(host.create(), nullptr);
    const auto* presets = host.extension<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    ASSERT_NE(presets, nullptr);
    const std::vector<double> before = host.allParamValues();
    // Valid keys run from "0" to "10", so "11" is the first past the end although the bank has 64
    // programs. "4x" starts with a valid number, so the whole key has to be read, not just its
    // leading digits.
    for (const char* key : {"11", "-1", "x", "", "4x"})
        EXPECT_FALSE(
            presets->from_location(host.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, key))
            << key;
    // The key "0" would be valid inside the plug-in, so this refusal is due to the kind of
    // location.
    EXPECT_FALSE(presets->from_location(host.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp/x", "0"));
    // Five keys and one location: each refused load reports one error to the host.
    EXPECT_EQ(host.presetErrorCalls, 6);
    EXPECT_EQ(host.allParamValues(), before);
    ASSERT_TRUE(presets->from_location(host.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "4"));
    EXPECT_EQ(host.paramValue(kSidechainAuto), 1.0);
    EXPECT_EQ(host.paramValue(kCompThreshold), static_cast<double>(0.6801042f));
    // Only the load that succeeded marks the host's project as changed; the six refused ones did
    // not.
    EXPECT_EQ(host.markDirtyCalls, 1);
}

// ------------------------------------------------------- hostile hosts

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

double maxOf(clap_id id) {
    // Works on an instance of its own, so the caller's host keeps its values and counters. The
    // answer is 1, or 3 for a mode switch. The id must be a valid one, or get_info fails and the
    // test with it.
    ClapHost host;
    EXPECT_NE(host.create(), nullptr);
    const auto* params = host.extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    clap_param_info info{};
    EXPECT_TRUE(params->get_info(host.plugin(), id, &info));
    EXPECT_EQ(info.min_value, 0.0);
    return info.max_value;
}

// Values a host should never send (as multiples of the parameter's maximum),
// and what each must become: NaN keeps the last value, everything else
// outside the range is the nearer end of it.
struct Wild {
    double value;
    // Set for NaN alone; toMax then means nothing and is not read.
    bool ignored;
    bool toMax;
};
// 1e300 is too large for a float and 1e30 is not, so the first would get past a check made only
// after narrowing, if that turned it into something unexpected. 1.0001 lies just past the end:
// times 3 it is 3.0003, which must become 3. The second entry is NaN with its sign flipped.
constexpr Wild kWildValues[] = {
    {kNaN, true, false},   {-kNaN, true, false},  {kInf, false, true},
    {-kInf, false, false}, {1e300, false, true},  {-1e300, false, false},
    {1e30, false, true},   {-1e30, false, false}, {1.0001, false, true},
};

// Every parameter given every wild value inside a block, in process and in
// flush: the sound stays finite and is the sound of the value it became, and
// get_value answers that value, inside [min, max].
TEST(ClapHostile, OutOfRangeValuesAreClampedAndNaNKeepsTheLastValue) {
    const Signal signal(kBlock * kBlocks);
    // Every id meets nine values with two full renders each, 702 renders for the 39 parameters,
    // which makes this a slow test.
    for (clap_id id = 0; id < static_cast<clap_id>(kNumParams); ++id) {
        const double max = maxOf(id);
        const double earlier = max > 1.0 ? 1.0 : 0.5; // a mode switch's positions are whole numbers
        for (const Wild& wild : kWildValues) {
            const double value = wild.value * max;
            SCOPED_TRACE(testing::Message() << "parameter " << id << " value " << value);
            // The earlier value is set in block 3 and the wild one in block 6, so there is a known
            // last value to keep, and the engine has run with it for a while.
            const Render got = renderClap(-1, {}, signal, {{3, 100, id, earlier}, {6, 7, id, value}});
            for (size_t i = 0; i < got.left.size(); ++i)
                ASSERT_TRUE(std::isfinite(got.left[i]) && std::isfinite(got.right[i])) << i;
            const double becomes = wild.ignored ? earlier : (wild.toMax ? max : 0.0);
            // The reference sends the value it must become at the same sample. For NaN that is the
            // earlier value once more, so both renders have events at the same places and differ
            // in nothing but the number sent.
            EXPECT_TRUE(got == renderClap(-1, {}, signal, {{3, 100, id, earlier}, {6, 7, id, becomes}}));

            ClapHost host;
            ASSERT_NE(host.create(), nullptr);
            EventList events;
            events.addParamValue(0, id, earlier);
            // Both events have time 0, so their order in the list decides: the wild value is
            // handled after the earlier one and has to fall back on it if it is NaN.
            events.addParamValue(0, id, value);
            host.flush(&events, nullptr);
            // This equality is exact because 0, 0.5, 1 and 3 lose nothing when stored as floats.
            EXPECT_EQ(host.paramValue(id), becomes);
        }
    }
}

TEST(ClapHostile, ValueToTextTakesAnyNumber) {
    ClapHost host;
    ASSERT_NE(host.create(), nullptr);
    const auto* params = host.extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    for (clap_id id = 0; id < static_cast<clap_id>(kNumParams); ++id) {
        const double max = maxOf(id);
        for (const Wild& wild : kWildValues) {
            const double value = wild.value * max;
            SCOPED_TRACE(testing::Message() << "parameter " << id << " value " << value);
            char text[64] = "untouched";
            if (wild.ignored) {
                // NaN has no nearest end, so there is no text to give and the call must fail.
                EXPECT_FALSE(params->value_to_text(host.plugin(), id, value, text, sizeof text));
                continue;
            }
            ASSERT_TRUE(params->value_to_text(host.plugin(), id, value, text, sizeof text));
            char end[64];
            // An out-of-range number must read exactly like the end of the range it is clamped to,
            // so the expected text comes from the plug-in itself and not from a copy of its
            // format.
            ASSERT_TRUE(params->value_to_text(host.plugin(), id, wild.toMax ? max : 0.0, end, sizeof end));
            EXPECT_STREQ(text, end);
        }
    }
}

// process with buffers a host should not hand over: each block is refused
// (or skipped) without touching memory, its parameter events still apply,
// and the plug-in plays on normally.
TEST(ClapHostile, ProcessChecksEveryPointer) {
    ClapHost host;
    ASSERT_NE(host.create(), nullptr);
    ASSERT_TRUE(host.activate());
    std::vector<float> l(kBlock, 0.25f), r(kBlock, -0.25f), ol(kBlock), orr(kBlock);
    struct Case {
        const char* what;
        bool nullInLeft, nullInRight, nullOutLeft, nullOutRight, nullInPorts, nullOutPorts,
            nullEventFunctions;
    };
    const Case cases[] = {
        {"no left input", true, false, false, false, false, false, false},
        {"no right input", false, true, false, false, false, false, false},
        {"no left output", false, false, true, false, false, false, false},
        {"no right output", false, false, false, true, false, false, false},
        {"no input ports, count 1", false, false, false, false, true, false, false},
        {"no output ports, count 1", false, false, false, false, false, true, false},
        {"an event list without functions", false, false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float* ins[2] = {c.nullInLeft ? nullptr : l.data(), c.nullInRight ? nullptr : r.data()};
        float* outs[2] = {c.nullOutLeft ? nullptr : ol.data(), c.nullOutRight ? nullptr : orr.data()};
        // Two channels of 32-bit samples; the 64-bit pointer stays null. The channel count remains
        // 2 even when one channel's pointer is null, so the plug-in has to look at each pointer
        // and can't go by the count.
        clap_audio_buffer input{ins, nullptr, 2, 0, 0};
        clap_audio_buffer output{outs, nullptr, 2, 0, 0};
        EventList events;
        // Two changes, at samples 100 and 300. The later one, 0.75, is the value expected below,
        // so the events have to be applied in order to the end of the block even when its audio is
        // refused.
        events.addParamValue(100, kOutputGain, 0.25);
        events.addParamValue(300, kOutputGain, 0.75);
        // The list is there but its size and get functions are null, so testing the list pointer
        // alone would not be enough.
        clap_input_events noFunctions{nullptr, nullptr, nullptr};
        EventList out;
        clap_process p{};
        // In CLAP, -1 says that the host has no steady time to give.
        p.steady_time = -1;
        p.frames_count = kBlock;
        p.audio_inputs = c.nullInPorts ? nullptr : &input;
        p.audio_outputs = c.nullOutPorts ? nullptr : &output;
        // The counts stay at 1 even when the port arrays are null, so the count alone doesn't show
        // that a port can be read.
        p.audio_inputs_count = 1;
        p.audio_outputs_count = 1;
        p.in_events = c.nullEventFunctions ? &noFunctions : events.input();
        p.out_events = out.output();
        const clap_process_status status = host.plugin()->process(host.plugin(), &p);
        // Here the audio buffers are good, so the block is played and answered as usual. Its
        // events can't be read, so the gain is not compared in this case.
        if (c.nullEventFunctions) {
            EXPECT_EQ(status, CLAP_PROCESS_CONTINUE);
        } else {
            EXPECT_EQ(status, CLAP_PROCESS_ERROR);
            EXPECT_EQ(host.paramValue(kOutputGain), static_cast<double>(0.75f));
        }
        // The same instance goes through all the cases, and a proper block follows each one. A
        // refusal must not leave the plug-in in a state where it refuses good buffers or puts out
        // numbers that are not finite.
        const float* goodIn[2] = {l.data(), r.data()};
        float* goodOut[2] = {ol.data(), orr.data()};
        EXPECT_EQ(host.process(goodIn, goodOut, kBlock), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE(std::isfinite(ol[kBlock - 1]));
    }
}

// A saved record with a valid checksum and a value out of range is refused
// whole: nothing of it is taken.
TEST(ClapHostile, StateWithAValueOutOfRangeIsRefused) {
    ClapHost host;
    ASSERT_NE(host.create(), nullptr);
    std::vector<unsigned char> bytes = host.saveState();
    ASSERT_EQ(bytes.size(), kStateBytes);
    SavedState state{};
    ASSERT_EQ(decodeState(bytes.data(), bytes.size(), state), StateError::none);
    const std::vector<double> before = host.allParamValues();
    // Valid values lie between 0 and 1. One of these is far outside, and the other two are only
    // just past the upper and the lower end.
    for (float wild : {-1e30f, 1.5f, -0.001f}) {
        SCOPED_TRACE(wild);
        SavedState bad = state;
        // A valid change stands beside the bad one. If values were taken over while they are being
        // checked, the output gain could move to 0.1 before the record is refused, and the
        // comparison below would show it.
        bad.values[kOutputGain] = 0.1f;
        bad.values[kCompRatio] = wild;
        unsigned char record[kStateBytes];
        // The changed record is encoded afresh, so its checksum fits and only the check of the
        // range can refuse it.
        encodeState(bad, record);
        EXPECT_FALSE(host.loadState({record, record + kStateBytes}));
        EXPECT_EQ(host.allParamValues(), before);
    }
}

// Preset loading under the final id and both draft ids, and the host's
// own extension found under any of them.
TEST(ClapHostile, PresetLoadUnderTheFinalAndTheDraftIds) {
    ClapHost host;
    ASSERT_NE(host.create(), nullptr);
    const void* final = host.extension<void>("clap.preset-load/2");
    ASSERT_NE(final, nullptr);
    // The pointers are compared, so every id must lead to the same object and not just to one that
    // works alike.
    EXPECT_EQ(host.extension<void>("clap.preset-load"), final);
    EXPECT_EQ(host.extension<void>("clap.preset-load.draft/2"), final);
    EXPECT_EQ(host.extension<void>("clap.preset-load/3"), nullptr);
    loadPreset(host, 4);
    // The plug-in can report a loaded preset only if it found the host's side of the extension, so
    // this count shows that the search succeeded.
    EXPECT_EQ(host.presetLoadedCalls, 1);
}

// A host that destroys the plug-in from inside the plug-in's own calls to it:
// the plug-in is freed when its call returns, never under its feet (ASan in
// the sanitizer stage), and the timer it had is given back.
TEST(ClapHostile, DestroyFromInsideTheHostsCallbacks) {
    {
        ClapHost host;
        ASSERT_NE(host.create(), nullptr);
        ASSERT_TRUE(host.activate());
        // The rescan is called while from_location is still running, so the plug-in has more to do
        // after the host has asked for its destruction.
        host.onRescan = [&] { host.destroyPlugin(); };
        const auto* presets = host.extension<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
        // Kept in a variable because host.plugin() becomes null during the call.
        const clap_plugin* plugin = host.plugin();
        // The load still counts as done, as the values were taken before the host was told of
        // them.
        EXPECT_TRUE(presets->from_location(plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "3"));
        EXPECT_EQ(host.plugin(), nullptr);
    }
    {
        ClapHost host;
        ASSERT_NE(host.create(), nullptr);
        const auto* gui = host.extension<clap_plugin_gui>(CLAP_EXT_GUI);
        // Here the destruction comes while create waits for its timer, so create has to answer
        // false and return the timer it receives just afterwards. The one registered period and
        // the one unregistered timer show that none is left.
        host.onRegisterTimer = [&] { host.destroyPlugin(); };
        EXPECT_FALSE(gui->create(host.plugin(), CLAP_WINDOW_API_X11, false));
        EXPECT_EQ(host.plugin(), nullptr);
        EXPECT_EQ(host.timerPeriods.size(), 1u);
        EXPECT_EQ(host.unregisteredTimers, 1);
    }
}

// gui.destroy from inside register_timer: the timer just given is given back
// and the panel counts as not created; a later create works.
TEST(ClapHostile, GuiDestroyInsideRegisterTimerLeavesNoTimer) {
    ClapHost host;
    ASSERT_NE(host.create(), nullptr);
    const auto* gui = host.extension<clap_plugin_gui>(CLAP_EXT_GUI);
    host.onRegisterTimer = [&] {
        // Cleared so that the destroy happens once; the second create below then registers its
        // timer undisturbed.
        host.onRegisterTimer = nullptr;
        gui->destroy(host.plugin());
    };
    EXPECT_FALSE(gui->create(host.plugin(), CLAP_WINDOW_API_X11, false));
    EXPECT_EQ(host.timerPeriods.size(), 1u);
    EXPECT_EQ(host.unregisteredTimers, 1);
    ASSERT_TRUE(gui->create(host.plugin(), CLAP_WINDOW_API_X11, false));
    // The list of periods only grows, so 2 means one registration per create. Two unregistered
    // timers at the end balance them.
    EXPECT_EQ(host.timerPeriods.size(), 2u);
    gui->destroy(host.plugin());
    EXPECT_EQ(host.unregisteredTimers, 2);
}

} // namespace
