// Parameter values from a host, any 32-bit (LV2 control ports) or 64-bit
// (CLAP parameter events, at any sample of a block, and flush) number,
// NaN, infinities and huge values included, into the LV2 and CLAP
// adapters, linked in and driven through their entry points (lv2_descriptor,
// clap_entry) as hosts drive the modules. With finite program material in,
// every output sample must be finite, and every value CLAP's get_value
// answers must lie inside the parameter's range.
#include "formats/clap/clap_abi.h"
#include "formats/lv2/lv2_ports.h"
#include "fuzz_common.h"

#include <lv2/core/lv2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);
extern "C" const clap_plugin_entry clap_entry;

namespace {

// Sizes the audio buffers of both runs and is also the maximum block length announced to the CLAP
// plug-in, so no block drawn below may exceed it.
constexpr int kMaxFrames = 512;

// Aborting is what makes the fuzzer record the input as a failure. The count need not be audio
// frames: the LV2 run also passes its meter values through here.
void requireFinite(const float* samples, int frames) {
    for (int i = 0; i < frames; ++i)
        if (!std::isfinite(samples[i]))
            std::abort();
}

// ----------------------------------------------------------------- LV2

struct Lv2Run {
    const LV2_Descriptor* descriptor = lv2_descriptor(0);
    // Depends on the descriptor member above, which is initialised first because members are
    // initialised in declaration order.
    LV2_Handle handle = descriptor->instantiate(descriptor, 44100.0, "", nullptr);
    float controls[kNumParams];
    float meters[kMeterCount] = {};
    float inL[kMaxFrames], inR[kMaxFrames], outL[kMaxFrames], outR[kMaxFrames];
    uint64_t t = 0;

    Lv2Run() {
        // Starting from the defaults lets a first block without changes run on known values. The
        // address is connected once; later writes to the array reach the plug-in at its next run.
        for (int i = 0; i < kNumParams; ++i) {
            controls[i] = kParamInfo[i].defaultValue;
            descriptor->connect_port(handle, lv2ports::kFirstParameter + uint32_t(i), &controls[i]);
        }
        for (int m = 0; m < kMeterCount; ++m)
            descriptor->connect_port(handle, lv2ports::kFirstMeter + uint32_t(m), &meters[m]);
        descriptor->connect_port(handle, lv2ports::kAudioInLeft, inL);
        descriptor->connect_port(handle, lv2ports::kAudioInRight, inR);
        descriptor->connect_port(handle, lv2ports::kAudioOutLeft, outL);
        descriptor->connect_port(handle, lv2ports::kAudioOutRight, outR);
        descriptor->activate(handle);
    }
    ~Lv2Run() {
        descriptor->deactivate(handle);
        descriptor->cleanup(handle);
    }
    void block(FuzzedDataProvider& in) {
        // A changed control keeps its value in later blocks, so a NaN written now stays in effect
        // until the same index is drawn again.
        const int changes = in.ConsumeIntegralInRange(0, 4);
        for (int c = 0; c < changes; ++c)
            controls[in.ConsumeIntegralInRange(0, kNumParams - 1)] = fuzz::pickFloat(in);
        const int frames = in.ConsumeIntegralInRange(1, kMaxFrames);
        // The position t carries on from the previous block, so the sine waves continue without a
        // jump even when block lengths differ.
        fuzz::fillMusic(inL, inR, frames, t);
        descriptor->run(handle, uint32_t(frames));
        requireFinite(outL, frames);
        requireFinite(outR, frames);
        requireFinite(meters, kMeterCount);
    }
};

// ---------------------------------------------------------------- CLAP

double pickDouble(FuzzedDataProvider& in) {
    static constexpr double kSpecial[] = {
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        1e300,
        -1e300,
        1e30,
        -1e30,
        3.0,
        4.0,
        1.5,
        -0.5,
        std::numeric_limits<double>::denorm_min(),
    };
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
        return in.PickValueInArray(kSpecial);
    case 1:
        return std::bit_cast<double>(in.ConsumeIntegral<uint64_t>());
    default:
        return in.ConsumeFloatingPointInRange(-1.0, 4.0);
    }
}

// An event list with the CLAP interfaces to read it. Both interfaces store this object's address
// as their context, so a copy would still read the original's list.
struct Events {
    std::vector<clap_event_param_value> list;
    clap_input_events in{this,
                         [](const clap_input_events* e) -> uint32_t {
                             return uint32_t(static_cast<const Events*>(e->ctx)->list.size());
                         },
                         [](const clap_input_events* e, uint32_t i) -> const clap_event_header* {
                             // The pointer leads into the vector's storage, so the list must be
                             // complete before the plug-in reads it; a later push_back could move
                             // the events.
                             return &static_cast<const Events*>(e->ctx)->list[i].header;
                         }};
    clap_output_events out{this, [](const clap_output_events*, const clap_event_header*) { return true; }};
};

struct ClapRun {
    clap_host host{};
    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    float inL[kMaxFrames], inR[kMaxFrames], outL[kMaxFrames], outR[kMaxFrames];
    uint64_t t = 0;

    ClapRun() {
        host.clap_version = CLAP_VERSION_DECLARED;
        host.name = "fuzz";
        host.vendor = host.url = host.version = "";
        // The plug-in finds no host extensions, so it has to work with the core host calls alone.
        host.get_extension = [](const clap_host*, const char*) -> const void* { return nullptr; };
        host.request_restart = host.request_process = host.request_callback = [](const clap_host*) {};
        const auto* factory =
            static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
        plugin = factory->create_plugin(factory, &host, factory->get_plugin_descriptor(factory, 0)->id);
        // CLAP requires init to succeed before extensions are queried or the plug-in is activated.
        if (plugin == nullptr || !plugin->init(plugin))
            std::abort();
        params = static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        plugin->activate(plugin, 44100.0, 1, kMaxFrames);
        plugin->start_processing(plugin);
    }
    // Undoes the constructor's steps in reverse. The host member is still alive here, because
    // members are destroyed only after this body.
    ~ClapRun() {
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
        plugin->destroy(plugin);
    }
    void addEvents(FuzzedDataProvider& in, Events& events, uint32_t frames) {
        const int count = in.ConsumeIntegralInRange(0, 6);
        uint32_t time = 0;
        for (int c = 0; c < count; ++c) {
            clap_event_param_value e{};
            // Each time is drawn from the previous one upwards: with 100 frames and a first event
            // at 40, the next falls in 40..100. The flush passes 0 frames, which puts all its
            // events at time 0.
            time = in.ConsumeIntegralInRange<uint32_t>(time, frames); // in order, as hosts send them
            e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            // The upper end is inclusive, so an id one past the last parameter also occurs and
            // must be tolerated.
            e.param_id = in.ConsumeIntegralInRange<clap_id>(0, kNumParams);
            e.note_id = -1;
            e.port_index = e.channel = e.key = -1;
            e.value = pickDouble(in);
            events.list.push_back(e);
        }
    }
    void block(FuzzedDataProvider& in) {
        const int frames = in.ConsumeIntegralInRange(1, kMaxFrames);
        Events events;
        addEvents(in, events, uint32_t(frames));
        if (in.ConsumeBool()) {
            Events flushed;
            addEvents(in, flushed, 0);
            // Flushed values arrive before the block's own events, although those were drawn from
            // the input first.
            params->flush(plugin, &flushed.in, &flushed.out);
        }
        fuzz::fillMusic(inL, inR, frames, t);
        float* ins[2] = {inL, inR};
        float* outs[2] = {outL, outR};
        clap_audio_buffer input{ins, nullptr, 2, 0, 0};
        clap_audio_buffer output{outs, nullptr, 2, 0, 0};
        clap_process p{};
        // In CLAP, -1 means that no steady time is available.
        p.steady_time = -1;
        p.frames_count = uint32_t(frames);
        p.audio_inputs = &input;
        p.audio_outputs = &output;
        p.audio_inputs_count = p.audio_outputs_count = 1;
        p.in_events = &events.in;
        p.out_events = &events.out;
        if (plugin->process(plugin, &p) != CLAP_PROCESS_CONTINUE)
            std::abort();
        requireFinite(outL, frames);
        requireFinite(outR, frames);
        // The same number serves as index for get_info and as id for get_value, so parameter ids
        // must equal their indices. The negated range test also catches NaN, for which both
        // comparisons are false.
        for (clap_id id = 0; id < kNumParams; ++id) {
            clap_param_info info{};
            double value = 0.0;
            if (!params->get_info(plugin, id, &info) || !params->get_value(plugin, id, &value) ||
                !(value >= info.min_value && value <= info.max_value))
                std::abort();
        }
    }
};

} // namespace

// Runs once before the first input, since the entry must be initialised before get_factory is
// called.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return clap_entry.init("") ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Each input drives one format with a fresh instance, so no plug-in instance carries over from
    // one input to the next.
    if (in.ConsumeBool()) {
        Lv2Run lv2;
        // Ends because each block draws at least one byte while any remain. Draws made after the
        // data runs out give the lowest value of their range, such as 1 frame.
        while (in.remaining_bytes() > 0)
            lv2.block(in);
    } else {
        ClapRun clap;
        while (in.remaining_bytes() > 0)
            clap.block(in);
    }
    return 0;
}
