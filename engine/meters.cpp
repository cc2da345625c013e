// Meter readout: the accumulators of one processing call turned into a
// MeterSnapshot, and their reset at the start of the next call.
#include "engine/engine.h"

namespace {

// A counter's light: 1.0 when at least one sample counted, else 0.0. The
// light is written back, so a second query returns the same snapshot.
float light(float& counter) {
    counter = counter >= 1.0f ? 1.0f : 0.0f;
    return counter;
}

// The signal and clip lights: snapshot position and counter.
struct Light {
    MeterIndex position;
    float EngineState::*counter;
};

constexpr Light kLights[] = {
    {kMeterGateSignal, &EngineState::gateSignalCount},
    {kMeterEq1Signal, &EngineState::eq1SignalCount},
    {kMeterEq1Clip, &EngineState::eq1ClipCount},
    {kMeterCompSignal, &EngineState::compSignalCount},
    {kMeterCompClip, &EngineState::compClipCount},
    {kMeterSidechainClip, &EngineState::sidechainClipCount},
    {kMeterEq2Signal, &EngineState::eq2SignalCount},
    {kMeterEq2Clip, &EngineState::eq2ClipCount},
    {kMeterDriveSignal, &EngineState::driveSignalCount},
    {kMeterDriveClip, &EngineState::driveClipCount},
    {kMeterRefreshSignal, &EngineState::refreshSignalCount},
    {kMeterRefreshClip, &EngineState::refreshClipCount},
    {kMeterOutputClip, &EngineState::outputClipCount},
};

} // namespace

void engineQuery(void* destination, int32_t command, EngineState* s) {
    if (s->tag != kEngineTag || command != kQueryMeters)
        return;
    float* d = static_cast<float*>(destination);
    d[kMeterInputLevel] = s->inputPeak;
    for (const Light& l : kLights)
        d[l.position] = light(s->*l.counter);
    d[kMeterGateGain] = s->gateGainMeter;
    float& gain = s->compGainMeter;
    gain = gain < 0.0f ? 0.0f : (gain > 1.0f ? 1.0f : gain);
    d[kMeterCompGainReduction] = gain;
    d[kMeterLevelChange] = s->compLevelChange;
    s->meterResetPending = 1;
}

void engineResetMeters(EngineState* s) {
    if (s->tag != kEngineTag)
        return;
    s->inputPeak = 0.0f;
    for (const Light& l : kLights)
        s->*l.counter = 0.0f;
    s->compLevelChange = 0.0f;
    s->meterResetPending = 0;
}
