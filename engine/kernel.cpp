// The processing kernel: block start, pass-through loop and the main loop
// of the chain, shared by the accumulating and the replacing entry point.
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/recovery.h"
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
        if (level > peak)
            peak = level;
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
    if (x != x)
        x = 0.0f;
    if (x > kInputLimit)
        x = kInputLimit;
    if (x < -kInputLimit)
        x = -kInputLimit;
    return x;
}

// The main loop works section by section over chunks of up to kChunk
// samples: each section runs over the whole chunk before the next one
// starts. Every section's result for a sample depends only on its own
// memories and on that sample's value from the previous section, so this
// order computes exactly what running the chain sample by sample computes,
// while letting the processor overlap successive samples of one section
// (each section's recurrence is short; the whole chain per sample is long).
// All inputs of a chunk are read before any of its outputs is written, so
// in-place buffers are safe.
constexpr int32_t kChunk = 64;

struct Chunk {
    float left[kChunk];
    float right[kChunk];
    float monitor[kChunk];
};

template <class Store>
void mainLoop(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t frames,
              EngineState* s, EqChunkRoutine eq1, EqChunkRoutine eq2, const BlockConstants& constants) {
    // The settings cannot change during a call; test the switches once.
    const bool gateOn = s->gateOn == 1.0f;
    const bool eq1On = s->eq1On == 1.0f;
    const bool compOn = s->compOn == 1.0f;
    const bool monitorOn = compOn && s->sidechainOn == 1.0f && s->sidechainMonitor == 1.0f;
    const bool eq2On = s->eq2On == 1.0f;
    const bool driveOn = s->driveOn == 1.0f;
    const bool refreshOn = s->refreshOn == 1.0f;
    const double outputGain = s->outputGain;

    Chunk c;
    for (int32_t done = 0; done < frames; done += kChunk) {
        const int32_t n = frames - done < kChunk ? frames - done : kChunk;

        // Input: engine units, limited; input meter on the mono mean.
        float peak = s->inputPeak;
        for (int32_t i = 0; i < n; ++i) {
            const float left = engineInput(inLeft[done + i]);
            const float right = engineInput(inRight[done + i]);
            c.left[i] = left;
            c.right[i] = right;
            const float level =
                static_cast<float>(std::fabs((static_cast<double>(left) + right) / 2.0) / 32768.0);
            if (level > peak)
                peak = level;
        }
        s->inputPeak = peak;

        // Each section runs on a local copy of its fields (see sections.h).
        if (gateOn) {
            GateFields f;
            copyGateFields(f, *s);
            for (int32_t i = 0; i < n; ++i)
                gateStep(c.left[i], c.right[i], &f, constants);
            copyGateFields(*s, f);
        } else {
            s->gateGainMeter = 1.0f;
        }

        if (eq1On)
            eq1(c.left, c.right, n, s);

        if (compOn) {
            CompressorFields f;
            copyCompressorFields(f, *s);
            for (int32_t i = 0; i < n; ++i)
                c.monitor[i] = compressorStep(c.left[i], c.right[i], &f, constants);
            copyCompressorFields(*s, f);
        } else {
            s->compGainMeter = 1.0f;
            s->compLevelChange = 0.0f;
        }

        if (eq2On)
            eq2(c.left, c.right, n, s);

        if (driveOn) {
            DriveFields f;
            copyDriveFields(f, *s);
            for (int32_t i = 0; i < n; ++i)
                driveStep(c.left[i], c.right[i], &f);
            copyDriveFields(*s, f);
        }

        if (refreshOn) {
            RefreshFields f;
            copyRefreshFields(f, *s);
            for (int32_t i = 0; i < n; ++i)
                refreshStep(c.left[i], c.right[i], &f);
            copyRefreshFields(*s, f);
        }

        // Output gain and clip light; in monitor mode the output then carries the
        // detector signal itself (after the clip test).
        for (int32_t i = 0; i < n; ++i) {
            float left = static_cast<float>(c.left[i] * outputGain);
            float right = static_cast<float>(c.right[i] * outputGain);
            if (std::fabs(left) > kClipLevel || std::fabs(right) > kClipLevel)
                s->outputClipCount += 1.0f;
            if (monitorOn)
                left = right = c.monitor[i];
            Store::store(outLeft + done + i, static_cast<float>(left / 32768.0));
            Store::store(outRight + done + i, static_cast<float>(right / 32768.0));
        }
    }
}

template <class Store>
void processBlock(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t frames,
                  EngineState* s) {
    const EqChunkRoutine eq1 = kEq1ChunkRoutines[eqRoutineIndex(s->eq1Mode)];
    const EqChunkRoutine eq2 = kEq2ChunkRoutines[eqRoutineIndex(s->eq2Mode)];
    const BlockConstants constants = makeBlockConstants(s);
    if (s->meterResetPending == 1)
        engineResetMeters(s);
    if (s->inputOff == 1.0f)
        passThrough<Store>(inLeft, inRight, outLeft, outRight, frames, s);
    else
        mainLoop<Store>(inLeft, inRight, outLeft, outRight, frames, s, eq1, eq2, constants);
    recoverNonFiniteMemories(s);
}

} // namespace

void engineProcess(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t frames,
                   EngineState* state) {
    processBlock<StoreAccumulating>(inLeft, inRight, outLeft, outRight, frames, state);
}

void engineProcessReplacing(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                            int32_t frames, EngineState* state) {
    processBlock<StoreReplacing>(inLeft, inRight, outLeft, outRight, frames, state);
}
