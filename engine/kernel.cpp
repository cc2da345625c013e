// The processing kernel: block start, pass-through loop and the main loop
// of the chain, shared by the accumulating and the replacing entry point.
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/sections.h"

#include <cmath>

using namespace engine_detail;

namespace {

// The only difference between the two entry points: how a result reaches
// the output buffer.
struct StoreReplacing {
  static void store(float* out, float value) { *out = value; }
};
struct StoreAccumulating {
  static void store(float* out, float value) { *out += value; }
};

// Input switch off: the host's samples pass unscaled and unlimited; only
// the input meter runs. Afterwards the gain meters rest at 1 and the level
// change at 0.
template <class Store>
void passThrough(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t frames,
                 EngineState* s) {
  float peak = s->inputPeak;
  for (int32_t i = 0; i < frames; ++i) {
    const float a = inLeft[i];
    const float b = inRight[i];
    const float level = static_cast<float>(std::fabs((static_cast<double>(a) + b) / 2.0));
    if (level > peak) peak = level;
    Store::store(outLeft + i, a);
    Store::store(outRight + i, b);
  }
  s->inputPeak = peak;
  s->gateGainMeter = 1.0f;
  s->compGainMeter = 1.0f;
  s->compLevelChange = 0.0f;
}

// Host sample to engine units, limited to +-32767. A NaN sample is taken as
// silence so that it never reaches a filter or envelope memory (where it
// would stay until the next switch change); +-infinity is limited like any
// other sample beyond full scale.
inline float engineInput(float sample) {
  float x = kFullScale * sample;
  if (x != x) x = 0.0f;
  if (x > kInputLimit) x = kInputLimit;
  if (x < -kInputLimit) x = -kInputLimit;
  return x;
}

// One equalizer section around its routine: signal light on the input mean
// (the first section's test includes epsilon), clip light on either channel.
inline void equalizerStep(float& left, float& right, EngineState* s, EqRoutine routine, float& signalCount,
                          float& clipCount, double offset) {
  if (std::fabs((static_cast<double>(left) + right) / 2.0 + offset) > kSignalLevel) signalCount += 1.0f;
  routine(&left, &right, s);
  if (std::fabs(left) > kClipLevel || std::fabs(right) > kClipLevel) clipCount += 1.0f;
}

template <class Store>
void mainLoop(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t frames,
              EngineState* s, EqRoutine eq1, EqRoutine eq2, const BlockConstants& constants) {
  // The settings cannot change during a call; test the switches once.
  const bool gateOn = s->gateOn == 1.0f;
  const bool eq1On = s->eq1On == 1.0f;
  const bool compOn = s->compOn == 1.0f;
  const bool monitorOn = compOn && s->sidechainOn == 1.0f && s->sidechainMonitor == 1.0f;
  const bool eq2On = s->eq2On == 1.0f;
  const bool driveOn = s->driveOn == 1.0f;
  const bool refreshOn = s->refreshOn == 1.0f;
  const double outputGain = s->outputGain;

  for (int32_t i = 0; i < frames; ++i) {
    float left = engineInput(inLeft[i]);
    float right = engineInput(inRight[i]);

    const float level = static_cast<float>(std::fabs((static_cast<double>(left) + right) / 2.0) / 32768.0);
    if (level > s->inputPeak) s->inputPeak = level;

    if (gateOn)
      gateStep(left, right, s, constants);
    else
      s->gateGainMeter = 1.0f;

    if (eq1On) equalizerStep(left, right, s, eq1, s->eq1SignalCount, s->eq1ClipCount, kEps);

    float monitor = 0.0f;
    if (compOn) {
      monitor = compressorStep(left, right, s, constants);
    } else {
      s->compGainMeter = 1.0f;
      s->compLevelChange = 0.0f;
    }

    if (eq2On) equalizerStep(left, right, s, eq2, s->eq2SignalCount, s->eq2ClipCount, 0.0);
    if (driveOn) driveStep(left, right, s);
    if (refreshOn) refreshStep(left, right, s);

    left = static_cast<float>(left * outputGain);
    right = static_cast<float>(right * outputGain);
    if (std::fabs(left) > kClipLevel || std::fabs(right) > kClipLevel) s->outputClipCount += 1.0f;

    // Monitor: the output carries the detector signal itself (after the clip test).
    if (monitorOn) {
      left = monitor;
      right = monitor;
    }

    Store::store(outLeft + i, static_cast<float>(left / 32768.0));
    Store::store(outRight + i, static_cast<float>(right / 32768.0));
  }
}

template <class Store>
void processBlock(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t frames,
                  EngineState* s) {
  const EqRoutine eq1 = kEq1Routines[eqRoutineIndex(s->eq1Mode)];
  const EqRoutine eq2 = kEq2Routines[eqRoutineIndex(s->eq2Mode)];
  const BlockConstants constants = makeBlockConstants(s);
  if (s->meterResetPending == 1) engineResetMeters(s);
  if (s->inputOff == 1.0f)
    passThrough<Store>(inLeft, inRight, outLeft, outRight, frames, s);
  else
    mainLoop<Store>(inLeft, inRight, outLeft, outRight, frames, s, eq1, eq2, constants);
}

}  // namespace

void engineProcess(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t frames,
                   EngineState* state) {
  processBlock<StoreAccumulating>(inLeft, inRight, outLeft, outRight, frames, state);
}

void engineProcessReplacing(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                            int32_t frames, EngineState* state) {
  processBlock<StoreReplacing>(inLeft, inRight, outLeft, outRight, frames, state);
}
