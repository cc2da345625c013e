// The processing kernel: block start, pass-through loop and the main loop
// of the chain, shared by the accumulating and the replacing entry point.
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/recovery.h"
#include "engine/sections.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace engine_detail;

#if defined(__GNUC__)
#define VE_NOINLINE __attribute__((noinline))
#else
#define VE_NOINLINE
#endif

namespace {

// The only difference between the two entry points: how a result reaches
// the output buffer.
struct StoreReplacing {
    static void store(float* out, float value) { *out = value; }
#if defined(__SSE2__)
    static void store4(float* out, __m128 values) {
        _mm_storeu_ps(out, values);
    }
#endif
};
struct StoreAccumulating {
    static void store(float* out, float value) { *out += value; }
#if defined(__SSE2__)
    static void store4(float* out, __m128 values) {
        _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), values));
    }
#endif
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

#if defined(__SSE2__)
// Four samples at a time with SSE2 (every x86 target of the engine has it).
// Each lane is the same IEEE operation as the scalar code: a float times a
// float rounded once is the single-precision product (the double product
// is exact), scaling by 32768 or 1/32768 is exact, min/max against the
// limits give the limiter's results (NaN is zeroed first), and the meter
// peaks and counters come out as in the scalar order (see below).
#endif

// Input: engine units, limited; input meter on the mono mean. Returns the
// new input peak. The peak only ever moves to a strictly larger level and
// the levels are never NaN, so the largest of four running lane maxima is
// the value the sample-by-sample maximum reaches (also when the old peak is
// NaN or -0, which no non-negative level replaces).
// (Not inlined: the main loop then keeps none of its constants across the
// sections' calls, which saves spilling and reloading them at every call.)
VE_NOINLINE float inputStage(const float* inL, const float* inR, float* left, float* right, int32_t n,
                             float peak) {
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 4) {
        const __m128 scale = _mm_set1_ps(kFullScale);
        const __m128 upper = _mm_set1_ps(kInputLimit);
        const __m128 lower = _mm_set1_ps(-kInputLimit);
        const __m128d half = _mm_set1_pd(0.5);
        const __m128d unit = _mm_set1_pd(1.0 / 32768.0);
        const __m128d sign = _mm_set1_pd(-0.0);
        __m128 peaks = _mm_set1_ps(peak);
        for (; i + 4 <= n; i += 4) {
            __m128 l = _mm_mul_ps(_mm_loadu_ps(inL + i), scale);
            __m128 r = _mm_mul_ps(_mm_loadu_ps(inR + i), scale);
            l = _mm_andnot_ps(_mm_cmpunord_ps(l, l), l);
            r = _mm_andnot_ps(_mm_cmpunord_ps(r, r), r);
            l = _mm_max_ps(_mm_min_ps(l, upper), lower);
            r = _mm_max_ps(_mm_min_ps(r, upper), lower);
            _mm_storeu_ps(left + i, l);
            _mm_storeu_ps(right + i, r);
            const __m128d low = _mm_mul_pd(
                _mm_andnot_pd(sign, _mm_mul_pd(_mm_add_pd(_mm_cvtps_pd(l), _mm_cvtps_pd(r)), half)), unit);
            const __m128d high =
                _mm_mul_pd(_mm_andnot_pd(sign, _mm_mul_pd(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(l, l)),
                                                                     _mm_cvtps_pd(_mm_movehl_ps(r, r))),
                                                          half)),
                           unit);
            const __m128 levels = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
            peaks = _mm_max_ps(levels, peaks); // level > peak ? level : peak
        }
        float lanes[4];
        _mm_storeu_ps(lanes, peaks);
        peak = lanes[0];
        for (int j = 1; j < 4; ++j)
            if (lanes[j] > peak)
                peak = lanes[j];
    }
#endif
    for (; i < n; ++i) {
        const float l = engineInput(inL[i]);
        const float r = engineInput(inR[i]);
        left[i] = l;
        right[i] = r;
        const float level = static_cast<float>(std::fabs((static_cast<double>(l) + r) / 2.0) / 32768.0);
        if (level > peak)
            peak = level;
    }
    return peak;
}

// Output gain and clip light; in monitor mode (monitor not null) the output
// then carries the detector signal itself (after the clip test). Returns the
// new clip counter, which grows by 1.0 per clipping sample in order as in
// the scalar loop.
template <class Store>
VE_NOINLINE float outputStage(const float* left, const float* right, const float* monitor, float* outL,
                              float* outR, int32_t n, double outputGain, float clipCount) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128 gain = _mm_set1_ps(static_cast<float>(outputGain));
    const __m128 clip = _mm_set1_ps(static_cast<float>(kClipLevel));
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 unit = _mm_set1_ps(1.0f / 32768.0f);
    for (; i + 4 <= n; i += 4) {
        __m128 l = _mm_mul_ps(_mm_loadu_ps(left + i), gain);
        __m128 r = _mm_mul_ps(_mm_loadu_ps(right + i), gain);
        const __m128 clipped = _mm_or_ps(_mm_cmpgt_ps(_mm_and_ps(l, magnitude), clip),
                                         _mm_cmpgt_ps(_mm_and_ps(r, magnitude), clip));
        for (int bits = _mm_movemask_ps(clipped); bits != 0; bits &= bits - 1)
            clipCount += 1.0f;
        if (monitor)
            l = r = _mm_loadu_ps(monitor + i);
        Store::store4(outL + i, _mm_mul_ps(l, unit));
        Store::store4(outR + i, _mm_mul_ps(r, unit));
    }
#endif
    for (; i < n; ++i) {
        float l = static_cast<float>(left[i] * outputGain);
        float r = static_cast<float>(right[i] * outputGain);
        if (std::fabs(l) > kClipLevel || std::fabs(r) > kClipLevel)
            clipCount += 1.0f;
        if (monitor)
            l = r = monitor[i];
        Store::store(outL + i, static_cast<float>(l / 32768.0));
        Store::store(outR + i, static_cast<float>(r / 32768.0));
    }
    return clipCount;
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
struct Chunk {
    float left[kChunk];
    float right[kChunk];
    float monitor[kChunk];
};

template <class Store>
void mainLoop(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t frames,
              EngineState* s, EngineRate* rate) {
    // The settings cannot change during a call; test the switches once.
    const bool gateOn = isOne(s->gateOn);
    const bool eq1On = isOne(s->eq1.on);
    const bool compOn = isOne(s->compOn);
    const bool monitorOn = compOn && isOne(s->sidechainOn) && isOne(s->sidechainMonitor);
    const bool eq2On = isOne(s->eq2.on);
    const bool driveOn = isOne(s->driveOn);
    const bool refreshOn = isOne(s->refreshOn);
    const double outputGain = s->outputGain;
    // An equalizer's routine is looked up only when it runs.
    const EqChunkRoutine eq1 = eq1On ? eqRoutine(s->eq1.mode) : nullptr;
    const EqChunkRoutine eq2 = eq2On ? eqRoutine(s->eq2.mode) : nullptr;

    Chunk c;
    const auto chunk = [&](const float* inL, const float* inR, float* outL, float* outR, int32_t n) {
        s->inputPeak = inputStage(inL, inR, c.left, c.right, n, s->inputPeak);
        if (gateOn)
            gateChunk(c.left, c.right, n, s, rate);
        else
            s->gateGainMeter = 1.0f;
        if (eq1On)
            eq1(c.left, c.right, n, &s->eq1, kEq1SignalOffset);
        if (compOn) {
            compressorChunk(c.left, c.right, c.monitor, n, s, rate);
        } else {
            s->compGainMeter = 1.0f;
            s->compLevelChange = 0.0f;
        }
        if (eq2On)
            eq2(c.left, c.right, n, &s->eq2, kEq2SignalOffset);
        if (driveOn)
            driveChunk(c.left, c.right, n, s, rate);
        if (refreshOn)
            refreshChunk(c.left, c.right, n, s, rate);
        s->outputClipCount = outputStage<Store>(c.left, c.right, monitorOn ? c.monitor : nullptr, outL, outR,
                                                n, outputGain, s->outputClipCount);
    };
    // A block of at most one chunk (the usual case) without the chunk loop.
    if (frames <= kChunk) {
        if (frames > 0)
            chunk(inLeft, inRight, outLeft, outRight, frames);
        return;
    }
    for (int32_t done = 0; done < frames; done += kChunk) {
        const int32_t n = frames - done < kChunk ? frames - done : kChunk;
        chunk(inLeft + done, inRight + done, outLeft + done, outRight + done, n);
    }
}

// rate: the chain at that EngineRate's sample rate; none, at 44100 Hz.
template <class Store>
void processBlock(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t frames,
                  EngineState* s, EngineRate* rate) {
    if (s->meterResetPending == 1)
        engineResetMeters(s);
    if (isOne(s->inputOff))
        passThrough<Store>(inLeft, inRight, outLeft, outRight, frames, s);
    else
        mainLoop<Store>(inLeft, inRight, outLeft, outRight, frames, s, rate);
    recoverNonFiniteMemories(s);
}

} // namespace

void engineProcess(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t frames,
                   EngineState* state) {
    processBlock<StoreAccumulating>(inLeft, inRight, outLeft, outRight, frames, state, nullptr);
}

void engineProcessReplacing(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                            int32_t frames, EngineState* state) {
    processBlock<StoreReplacing>(inLeft, inRight, outLeft, outRight, frames, state, nullptr);
}

void engineProcessAtRate(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                         int32_t frames, EngineState* state, EngineRate* rate) {
    processBlock<StoreAccumulating>(inLeft, inRight, outLeft, outRight, frames, state, rate);
}

void engineProcessReplacingAtRate(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                  int32_t frames, EngineState* state, EngineRate* rate) {
    processBlock<StoreReplacing>(inLeft, inRight, outLeft, outRight, frames, state, rate);
}
