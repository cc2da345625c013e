// The four equalizer routines, written once over a section record and a
// per-channel step, and the routine tables of both sections.
//
// Each routine filters one stereo pair (engine units) in place. A section
// supplies G (gain coefficient), F (one-pole length, pole F/(F+1)),
// a = 1/(F+1) (input weight), Q (0..1) and its 16 memory slots M.
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/sections.h"

namespace engine_detail {
namespace {

// One section's fields, copied out of the state for the length of a call
// or a chunk so that the memories live in registers.
struct EqFields {
  float gain;    // G
  float length;  // F
  float weight;  // a = 1 / (F + 1)
  float q;       // Q
  float memory[16];
};

template <int Section>
VE_ALWAYS_INLINE EqFields loadSection(const EngineState* s) {
  EqFields f;
  if constexpr (Section == 1) {
    f = {s->eq1Gain, s->eq1Freq, s->eq1Smooth, s->eq1Q, {}};
    for (int i = 0; i < 16; ++i) f.memory[i] = s->eq1Memory[i];
  } else {
    f = {s->eq2Gain, s->eq2Freq, s->eq2Smooth, s->eq2Q, {}};
    for (int i = 0; i < 16; ++i) f.memory[i] = s->eq2Memory[i];
  }
  return f;
}

template <int Section>
VE_ALWAYS_INLINE void storeSection(EngineState* s, const EqFields& f) {
  float* memory = Section == 1 ? s->eq1Memory : s->eq2Memory;
  for (int i = 0; i < 16; ++i) memory[i] = f.memory[i];
}

// Four cascaded one-pole low-pass stages, each y = (x + F y) / (F + 1)
// written as a x + a F y; only the first two carry the epsilon offset.
// stages points at the channel's stage 1; stage k is at stages[4 (k - 1)].
// Returns blend = Q s4 + (1 - Q) s1.
VE_ALWAYS_INLINE float cascadeBlend(float x, float* stages, double a, double aF, double q) {
  stages[0] = static_cast<float>(a * x + kEps + aF * stages[0]);
  stages[4] = static_cast<float>(a * stages[0] + kEps + aF * stages[4]);
  stages[8] = static_cast<float>(a * stages[4] + aF * stages[8]);
  stages[12] = static_cast<float>(a * stages[8] + aF * stages[12]);
  return static_cast<float>(q * stages[12] + (1.0 - q) * stages[0]);
}

// Output level factor of modes 0 and 1: h = 1 + G / 6 (1/6 as a 32-bit float).
VE_ALWAYS_INLINE float cascadeGain(const EqFields& f) {
  return static_cast<float>(1.0 + static_cast<double>(f.gain) * static_cast<double>(0.16666667f));
}

// Mode 0: low-pass, slope blended by Q from 6 (stage 1) to 24 dB/octave (stage 4).
struct LowPass {
  VE_ALWAYS_INLINE static void run(float& left, float& right, EqFields& f) {
    const double a = f.weight, aF = a * f.length, q = f.q, h = cascadeGain(f);
    left = static_cast<float>(h * cascadeBlend(left, f.memory + 0, a, aF, q));
    right = static_cast<float>(h * cascadeBlend(right, f.memory + 2, a, aF, q));
  }
};

// Mode 1: the complementary high-pass, input minus the same blend.
struct HighPass {
  VE_ALWAYS_INLINE static void run(float& left, float& right, EqFields& f) {
    const double a = f.weight, aF = a * f.length, q = f.q, h = cascadeGain(f);
    left = static_cast<float>(h * (static_cast<double>(left) - cascadeBlend(left, f.memory + 0, a, aF, q)));
    right = static_cast<float>(h * (static_cast<double>(right) - cascadeBlend(right, f.memory + 2, a, aF, q)));
  }
};

// Resonant band filter of one channel: lp and bp are two one-pole states;
// bp = (pole) bp - u + a lp is a band-pass of opposite sign to the input
// near the stage corner, fed back by k and added with weight -g.
VE_ALWAYS_INLINE float bandStep(float x0, float* lp, float* bp, double a, double aF, double k, double g) {
  const float x = static_cast<float>(x0 - k * *bp);
  const float u = static_cast<float>(a * x + kEps);
  *lp = static_cast<float>(aF * *lp + u);
  *bp = static_cast<float>(aF * *bp - u + a * *lp);
  return static_cast<float>(x - g * *bp);
}

// Modes 2 and 3 share the band step; they differ in q and g. With g = 0
// the feedback is off too, so the output is exactly the input.
VE_ALWAYS_INLINE void band(float& left, float& right, EqFields& f, float q, float g) {
  const double a = f.weight, aF = a * f.length;
  const double k = g != 0.0f ? q : 0.0f;
  left = bandStep(left, f.memory + 0, f.memory + 1, a, aF, k, g);
  right = bandStep(right, f.memory + 2, f.memory + 3, a, aF, k, g);
}

// Mode 2: band boost, q = 1.83 Q, g = G / (3q + 1) / 6.
struct PeakBoost {
  VE_ALWAYS_INLINE static void run(float& left, float& right, EqFields& f) {
    const float q = static_cast<float>(1.83 * f.q);
    const float g = static_cast<float>(static_cast<double>(f.gain) / (3.0 * q + 1.0) / 6.0);
    band(left, right, f, q, g);
  }
};

// Mode 3: band cut, q = 1.8 Q, g = -G / 18 (-1/18 as a 32-bit float).
struct PeakCut {
  VE_ALWAYS_INLINE static void run(float& left, float& right, EqFields& f) {
    const float q = static_cast<float>(1.8 * f.q);
    const float g = static_cast<float>(static_cast<double>(f.gain) * static_cast<double>(-0.055555556f));
    band(left, right, f, q, g);
  }
};

// The routine of the tables: one sample pair.
template <class Mode, int Section>
void routine(float* left, float* right, EngineState* s) {
  EqFields f = loadSection<Section>(s);
  Mode::run(*left, *right, f);
  storeSection<Section>(s, f);
}

// The same routine over a chunk, with the section's signal light (mean of
// the input above 4096; EQ1's test includes epsilon) and clip light (either
// channel above 36000 after the filter).
template <class Mode, int Section>
void chunkRoutine(float* left, float* right, int32_t frames, EngineState* s) {
  EqFields f = loadSection<Section>(s);
  float& signalCount = Section == 1 ? s->eq1SignalCount : s->eq2SignalCount;
  float& clipCount = Section == 1 ? s->eq1ClipCount : s->eq2ClipCount;
  const double offset = Section == 1 ? kEps : 0.0;
  float signal = signalCount, clip = clipCount;
  for (int32_t i = 0; i < frames; ++i) {
    if (std::fabs((static_cast<double>(left[i]) + right[i]) / 2.0 + offset) > kSignalLevel) signal += 1.0f;
    Mode::run(left[i], right[i], f);
    if (std::fabs(left[i]) > kClipLevel || std::fabs(right[i]) > kClipLevel) clip += 1.0f;
  }
  signalCount = signal;
  clipCount = clip;
  storeSection<Section>(s, f);
}

}  // namespace

void eq1LowPass(float* l, float* r, EngineState* s) { routine<LowPass, 1>(l, r, s); }
void eq1HighPass(float* l, float* r, EngineState* s) { routine<HighPass, 1>(l, r, s); }
void eq1PeakBoost(float* l, float* r, EngineState* s) { routine<PeakBoost, 1>(l, r, s); }
void eq1PeakCut(float* l, float* r, EngineState* s) { routine<PeakCut, 1>(l, r, s); }
void eq2LowPass(float* l, float* r, EngineState* s) { routine<LowPass, 2>(l, r, s); }
void eq2HighPass(float* l, float* r, EngineState* s) { routine<HighPass, 2>(l, r, s); }
void eq2PeakBoost(float* l, float* r, EngineState* s) { routine<PeakBoost, 2>(l, r, s); }
void eq2PeakCut(float* l, float* r, EngineState* s) { routine<PeakCut, 2>(l, r, s); }

// Entries 0..3 are modes 0..3. Entries 4 and 5 (mode numbers 3.5..5.5, only
// from mode parameters below 0) take the band cut, the routine of the
// nearest valid mode (parameter 0, mode 3); 6 and 7 are boost and cut.
const EqRoutine kEq1Routines[kEqRoutineCount] = {eq1LowPass, eq1HighPass, eq1PeakBoost, eq1PeakCut,
                                                 eq1PeakCut, eq1PeakCut, eq1PeakBoost, eq1PeakCut};
const EqRoutine kEq2Routines[kEqRoutineCount] = {eq2LowPass, eq2HighPass, eq2PeakBoost, eq2PeakCut,
                                                 eq2PeakCut, eq2PeakCut, eq2PeakBoost, eq2PeakCut};

// The chunk versions, entry for entry.
const EqChunkRoutine kEq1ChunkRoutines[kEqRoutineCount] = {
    chunkRoutine<LowPass, 1>, chunkRoutine<HighPass, 1>, chunkRoutine<PeakBoost, 1>, chunkRoutine<PeakCut, 1>,
    chunkRoutine<PeakCut, 1>, chunkRoutine<PeakCut, 1>,  chunkRoutine<PeakBoost, 1>, chunkRoutine<PeakCut, 1>};
const EqChunkRoutine kEq2ChunkRoutines[kEqRoutineCount] = {
    chunkRoutine<LowPass, 2>, chunkRoutine<HighPass, 2>, chunkRoutine<PeakBoost, 2>, chunkRoutine<PeakCut, 2>,
    chunkRoutine<PeakCut, 2>, chunkRoutine<PeakCut, 2>,  chunkRoutine<PeakBoost, 2>, chunkRoutine<PeakCut, 2>};

int eqRoutineIndex(float mode) {
  for (int n = 0; n < kEqRoutineCount; ++n)
    if (mode < static_cast<float>(n) + 0.5f) return n;
  return kEqRoutineCount - 1;  // 7.5 and above (parameters far below 0) or NaN: clamp to the last entry
}

}  // namespace engine_detail
