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

} // namespace

void engineQuery(void* destination, int32_t command, EngineState* s) {
    if (s->tag != kEngineTag || command != kQueryMeters)
        return;
    float* d = static_cast<float*>(destination);
    d[kMeterInputLevel] = s->inputPeak;
    d[kMeterGateSignal] = light(s->gateSignalCount);
    d[kMeterEq1Signal] = light(s->eq1SignalCount);
    d[kMeterEq1Clip] = light(s->eq1ClipCount);
    d[kMeterCompSignal] = light(s->compSignalCount);
    d[kMeterCompClip] = light(s->compClipCount);
    d[kMeterSidechainClip] = light(s->sidechainClipCount);
    d[kMeterEq2Signal] = light(s->eq2SignalCount);
    d[kMeterEq2Clip] = light(s->eq2ClipCount);
    d[kMeterDriveSignal] = light(s->driveSignalCount);
    d[kMeterDriveClip] = light(s->driveClipCount);
    d[kMeterRefreshSignal] = light(s->refreshSignalCount);
    d[kMeterRefreshClip] = light(s->refreshClipCount);
    d[kMeterOutputClip] = light(s->outputClipCount);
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
    s->gateSignalCount = 0.0f;
    s->eq1SignalCount = 0.0f;
    s->eq1ClipCount = 0.0f;
    s->compSignalCount = 0.0f;
    s->compClipCount = 0.0f;
    s->sidechainClipCount = 0.0f;
    s->eq2SignalCount = 0.0f;
    s->eq2ClipCount = 0.0f;
    s->driveSignalCount = 0.0f;
    s->driveClipCount = 0.0f;
    s->refreshSignalCount = 0.0f;
    s->refreshClipCount = 0.0f;
    s->outputClipCount = 0.0f;
    s->compLevelChange = 0.0f;
    s->meterResetPending = 0;
}
