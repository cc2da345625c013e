// Meter readout: the accumulators of one processing call turned into a
// MeterSnapshot, and their reset at the start of the next call.
#include "engine/engine.h"

#include <cstddef>

namespace {

// A counter's light: 1.0 when at least one sample counted, else 0.0. The
// light is written back, so a second query returns the same snapshot.
float light(float& counter) {
    counter = counter >= 1.0f ? 1.0f : 0.0f;
    return counter;
}

// The signal and clip lights: snapshot position and where the counter is
// in the state (an offset, since the equalizers' counters are members of
// their parts).
struct Light {
    MeterIndex position;
    size_t counter;
};

float& counterOf(EngineState* s, const Light& l) {
    return *reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(s) + l.counter);
}

constexpr Light kLights[] = {
    {kMeterGateSignal, offsetof(EngineState, gateSignalCount)},
    {kMeterEq1Signal, offsetof(EngineState, eq1.signalCount)},
    {kMeterEq1Clip, offsetof(EngineState, eq1.clipCount)},
    {kMeterCompSignal, offsetof(EngineState, compSignalCount)},
    {kMeterCompClip, offsetof(EngineState, compClipCount)},
    {kMeterSidechainClip, offsetof(EngineState, sidechainClipCount)},
    {kMeterEq2Signal, offsetof(EngineState, eq2.signalCount)},
    {kMeterEq2Clip, offsetof(EngineState, eq2.clipCount)},
    {kMeterDriveSignal, offsetof(EngineState, driveSignalCount)},
    {kMeterDriveClip, offsetof(EngineState, driveClipCount)},
    {kMeterRefreshSignal, offsetof(EngineState, refreshSignalCount)},
    {kMeterRefreshClip, offsetof(EngineState, refreshClipCount)},
    {kMeterOutputClip, offsetof(EngineState, outputClipCount)},
};

} // namespace

void engineQuery(void* destination, int32_t command, EngineState* s) {
    if (s->tag != kEngineTag || command != kQueryMeters)
        return;
    float* d = static_cast<float*>(destination);
    d[kMeterInputLevel] = s->inputPeak;
    for (const Light& l : kLights)
        d[l.position] = light(counterOf(s, l));
    d[kMeterGateGain] = s->gateGainMeter;
    float& gain = s->compGainMeter;
    gain = gain < 0.0f ? 0.0f : (gain > 1.0f ? 1.0f : gain);
    d[kMeterCompGainReduction] = gain;
    d[kMeterLevelChange] = s->compLevelChange;
    s->meterResetPending = 1;
}

void engineEndMeterPeriod(EngineState* s) {
    if (s->tag == kEngineTag)
        s->meterResetPending = 1;
}

void engineResetMeters(EngineState* s) {
    if (s->tag != kEngineTag)
        return;
    s->inputPeak = 0.0f;
    for (const Light& l : kLights)
        counterOf(s, l) = 0.0f;
    s->compLevelChange = 0.0f;
    s->meterResetPending = 0;
}
