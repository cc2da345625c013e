// The LV2 adapter over EffectCore: the descriptor, the ports and run().
//
// Control inputs are compared with the core's values at the start of every
// run() and passed on only when they changed, so the engine sees a change at
// the start of the block as in every other format. The chain runs at the
// host's sample rate. The meter values the core delivers (at once: an LV2
// host reports no output latency) are held and written to the meter outputs
// on every run(). Nothing in run()
// allocates, locks or prints once the meter queue's pool holds the delay
// (see plugin/meter_queue.h).
//
// For a host with the inline display (Ardour's mixer strip), run() also
// takes the block's input and output peaks and the compressor's gain for the
// small live picture (formats/lv2/inline_display.h).
#include "formats/lv2/inline_display.h"
#include "formats/lv2/lv2_ports.h"
#include "plugin/effect_core.h"

#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

class Lv2Effect final : private EffectCoreHost {
  public:
    Lv2Effect() {
        // As every other format starts: program 0 current, then the table's
        // defaults (a host sets the ports before the first run()).
        core.selectProgram(0);
        for (int i = 0; i < kNumParams; ++i)
            core.setValue(i, core.programValue(0, i));
        for (int i = 0; i < kNumParams; ++i) {
            current[i] = kParamInfo[i].defaultValue;
            core.setValue(i, current[i]);
        }
        // Every meter port starts at 0, which is rest (lv2ports::meterPortValue).
    }

    bool usable() const { return core.hasEngineState(); }
    bool setRate(double sampleRate) { return core.setRate(sampleRate, EffectCore::RateMode::HostRate); }

    void connect(uint32_t port, void* data) {
        if (port < lv2ports::kPortCount)
            ports[port] = static_cast<float*>(data);
    }

    void activate() { core.setProcessing(true); }

    void setDisplayHost(const lv2idisp::QueueDraw* host, double sampleRate) {
        display.setHost(host, sampleRate);
        showsDisplay = host != nullptr;
    }
    lv2idisp::ImageSurface* renderDisplay(uint32_t width, uint32_t maxHeight) {
        return display.render(width, maxHeight);
    }

    // The meters and lights go to rest while the plug-in is not running.
    void deactivate() {
        core.setProcessing(false);
        rest();
    }

    void run(uint32_t frames) {
        for (int i = 0; i < kNumParams; ++i) {
            const float* port = ports[lv2ports::kFirstParameter + uint32_t(i)];
            if (port == nullptr)
                continue;
            // A value outside 0..1 is taken as the nearer end; NaN is no
            // value, and the last one stays.
            const float raw = *port;
            if (std::isnan(raw))
                continue;
            const float value = std::clamp(raw, 0.0f, 1.0f);
            if (std::memcmp(&value, &current[i], sizeof value) != 0) {
                current[i] = value;
                core.setValue(i, value);
            }
        }
        const float* inputs[2] = {ports[lv2ports::kAudioInLeft], ports[lv2ports::kAudioInRight]};
        float* outputs[2] = {ports[lv2ports::kAudioOutLeft], ports[lv2ports::kAudioOutRight]};
        const bool audio =
            inputs[0] != nullptr && inputs[1] != nullptr && outputs[0] != nullptr && outputs[1] != nullptr;
        // The input's peak before processing: the outputs may be the inputs.
        const float inputPeak = showsDisplay && audio ? peakOf(inputs, frames) : 0.0f;
        if (audio && frames > 0)
            core.processBlock(inputs, outputs, int32_t(frames), EffectCore::Output::Replace, *this);
        if (showsDisplay)
            display.update(inputPeak, audio ? peakOf(outputs, frames) : 0.0f,
                           lv2ports::meterValueOfPort(
                               meterInfo(kMeterNumberCompGainReduction),
                               meterValues[lv2ports::portOfMeterNumber(kMeterNumberCompGainReduction) -
                                           lv2ports::kFirstMeter]),
                           frames);
        for (int m = 0; m < kMeterCount; ++m)
            if (float* port = ports[lv2ports::kFirstMeter + uint32_t(m)])
                *port = meterValues[m];
    }

  private:
    static float peakOf(const float* const channels[2], uint32_t frames) {
        float peak = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                peak = std::max(peak, std::fabs(channels[c][i]));
        return peak;
    }

    // LV2 has no output latency to ask for: the meters of a block come with it.
    int32_t outputLatency() override { return 0; }
    void deliverMeterValue(int32_t meterNumber, float value) override {
        meterValues[lv2ports::portOfMeterNumber(meterNumber) - lv2ports::kFirstMeter] =
            lv2ports::meterPortValue(meterInfo(meterNumber), value);
        // As in the VST 2 build, a delivery makes the next block apply the
        // settings again (which changes no sample).
        core.setValue(meterNumber, value);
    }

    // As a suspended effect sends its panel: the peak lights keep their last
    // value (the panel lets them fall back by itself).
    void rest() {
        for (const MeterInfo& meter : kMeterTable)
            if (meter.restsOnSuspend)
                meterValues[lv2ports::portOfMeterNumber(meter.number) - lv2ports::kFirstMeter] = 0.0f;
    }

    EffectCore core;
    float* ports[lv2ports::kPortCount] = {};
    float current[kNumParams] = {};      // the values last passed to the core
    float meterValues[kMeterCount] = {}; // as the meter ports carry them
    lv2idisp::Display display;
    bool showsDisplay = false;
};

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const* features) {
    Lv2Effect* effect = new (std::nothrow) Lv2Effect();
    if (effect != nullptr && (!effect->usable() || !effect->setRate(sampleRate))) {
        delete effect;
        effect = nullptr;
    }
    if (effect != nullptr && features != nullptr)
        for (const LV2_Feature* const* f = features; *f != nullptr; ++f)
            if ((*f)->URI != nullptr && std::strcmp((*f)->URI, lv2idisp::kQueueDrawUri) == 0)
                effect->setDisplayHost(static_cast<const lv2idisp::QueueDraw*>((*f)->data), sampleRate);
    return effect;
}

void connectPort(LV2_Handle instance, uint32_t port, void* data) {
    static_cast<Lv2Effect*>(instance)->connect(port, data);
}

void activate(LV2_Handle instance) {
    static_cast<Lv2Effect*>(instance)->activate();
}

void run(LV2_Handle instance, uint32_t frames) {
    static_cast<Lv2Effect*>(instance)->run(frames);
}

void deactivate(LV2_Handle instance) {
    static_cast<Lv2Effect*>(instance)->deactivate();
}

void cleanup(LV2_Handle instance) {
    delete static_cast<Lv2Effect*>(instance);
}

lv2idisp::ImageSurface* renderDisplay(LV2_Handle instance, uint32_t width, uint32_t maxHeight) {
    return static_cast<Lv2Effect*>(instance)->renderDisplay(width, maxHeight);
}

const lv2idisp::Interface kDisplayInterface = {renderDisplay};

const void* extensionData(const char* uri) {
    if (uri != nullptr && std::strcmp(uri, lv2idisp::kInterfaceUri) == 0)
        return &kDisplayInterface;
    return nullptr;
}

const LV2_Descriptor kDescriptor = {lv2ports::kPluginUri, instantiate, connectPort,  activate, run,
                                    deactivate,           cleanup,     extensionData};

} // namespace

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
