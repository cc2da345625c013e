// The four equalizer routines, written once over a section descriptor and a
// per-channel step, and the two routine tables.
//
// Each routine filters one stereo pair (engine units) in place. A section
// supplies G (gain coefficient), F (one-pole length, pole F/(F+1)),
// a = 1/(F+1) (input weight), Q (0..1) and its 16 memory slots M.
#include "engine/engine.h"
#include "engine/internal.h"

namespace engine_detail {
namespace {

struct Eq1Section {
  static float gain(const EngineState* s) { return s->eq1Gain; }
  static float length(const EngineState* s) { return s->eq1Freq; }
  static float weight(const EngineState* s) { return s->eq1Smooth; }
  static float q(const EngineState* s) { return s->eq1Q; }
  static float* memory(EngineState* s) { return s->eq1Memory; }
};

struct Eq2Section {
  static float gain(const EngineState* s) { return s->eq2Gain; }
  static float length(const EngineState* s) { return s->eq2Freq; }
  static float weight(const EngineState* s) { return s->eq2Smooth; }
  static float q(const EngineState* s) { return s->eq2Q; }
  static float* memory(EngineState* s) { return s->eq2Memory; }
};

constexpr double kEps = kEpsilon;

// Four cascaded one-pole low-pass stages, each y = (x + F y) / (F + 1)
// written as a x + a F y; only the first two carry the epsilon offset.
// stages points at the channel's stage 1; stage k is at stages[4 (k - 1)].
// Returns blend = Q s4 + (1 - Q) s1 (a 32-bit value).
inline float cascadeBlend(float x, float* stages, double a, double aF, double q) {
  stages[0] = static_cast<float>(a * x + kEps + aF * stages[0]);
  stages[4] = static_cast<float>(a * stages[0] + kEps + aF * stages[4]);
  stages[8] = static_cast<float>(a * stages[4] + aF * stages[8]);
  stages[12] = static_cast<float>(a * stages[8] + aF * stages[12]);
  return static_cast<float>(q * stages[12] + (1.0 - q) * stages[0]);
}

// Output level factor of modes 0 and 1: h = 1 + G / 6 (1/6 as a 32-bit float).
template <class Section>
inline float cascadeGain(const EngineState* s) {
  return static_cast<float>(1.0 + static_cast<double>(Section::gain(s)) * static_cast<double>(0.16666667f));
}

// Mode 0: low-pass, slope blended by Q from 6 (stage 1) to 24 dB/octave (stage 4).
template <class Section>
void lowPass(float* left, float* right, EngineState* s) {
  const double a = Section::weight(s);
  const double aF = a * Section::length(s);
  const double q = Section::q(s);
  const double h = cascadeGain<Section>(s);
  float* m = Section::memory(s);
  *left = static_cast<float>(h * cascadeBlend(*left, m + 0, a, aF, q));
  *right = static_cast<float>(h * cascadeBlend(*right, m + 2, a, aF, q));
}

// Mode 1: the complementary high-pass, input minus the same blend.
template <class Section>
void highPass(float* left, float* right, EngineState* s) {
  const double a = Section::weight(s);
  const double aF = a * Section::length(s);
  const double q = Section::q(s);
  const double h = cascadeGain<Section>(s);
  float* m = Section::memory(s);
  const float x0 = *left;
  *left = static_cast<float>(h * (static_cast<double>(x0) - cascadeBlend(x0, m + 0, a, aF, q)));
  const float x1 = *right;
  *right = static_cast<float>(h * (static_cast<double>(x1) - cascadeBlend(x1, m + 2, a, aF, q)));
}

// Resonant band filter of one channel: lp and bp are two one-pole states;
// bp = (pole) bp - u + a lp is a band-pass of opposite sign to the input
// near the stage corner, fed back by k and added with weight -g.
inline float bandStep(float x0, float* lp, float* bp, double a, double aF, double k, double g) {
  const float x = static_cast<float>(x0 - k * *bp);
  const float u = static_cast<float>(a * x + kEps);
  *lp = static_cast<float>(aF * *lp + u);
  *bp = static_cast<float>(aF * *bp - u + a * *lp);
  return static_cast<float>(x - g * *bp);
}

// Modes 2 and 3 share the band step; they differ in q and g. With g = 0
// the feedback is off too, so the output is exactly the input.
template <class Section>
inline void band(float* left, float* right, EngineState* s, double q, double g) {
  const double a = Section::weight(s);
  const double aF = a * Section::length(s);
  const double k = g != 0.0 ? q : 0.0;
  float* m = Section::memory(s);
  *left = bandStep(*left, m + 0, m + 1, a, aF, k, g);
  *right = bandStep(*right, m + 2, m + 3, a, aF, k, g);
}

// Mode 2: band boost, q = 1.83 Q, g = G / (3q + 1) / 6.
template <class Section>
void peakBoost(float* left, float* right, EngineState* s) {
  const float q = static_cast<float>(1.83 * Section::q(s));
  const float g = static_cast<float>(static_cast<double>(Section::gain(s)) / (3.0 * q + 1.0) / 6.0);
  band<Section>(left, right, s, q, g);
}

// Mode 3: band cut, q = 1.8 Q, g = -G / 18 (-1/18 as a 32-bit float).
template <class Section>
void peakCut(float* left, float* right, EngineState* s) {
  const float q = static_cast<float>(1.8 * Section::q(s));
  const float g = static_cast<float>(static_cast<double>(Section::gain(s)) * static_cast<double>(-0.055555556f));
  band<Section>(left, right, s, q, g);
}

}  // namespace

void eq1LowPass(float* l, float* r, EngineState* s) { lowPass<Eq1Section>(l, r, s); }
void eq1HighPass(float* l, float* r, EngineState* s) { highPass<Eq1Section>(l, r, s); }
void eq1PeakBoost(float* l, float* r, EngineState* s) { peakBoost<Eq1Section>(l, r, s); }
void eq1PeakCut(float* l, float* r, EngineState* s) { peakCut<Eq1Section>(l, r, s); }
void eq2LowPass(float* l, float* r, EngineState* s) { lowPass<Eq2Section>(l, r, s); }
void eq2HighPass(float* l, float* r, EngineState* s) { highPass<Eq2Section>(l, r, s); }
void eq2PeakBoost(float* l, float* r, EngineState* s) { peakBoost<Eq2Section>(l, r, s); }
void eq2PeakCut(float* l, float* r, EngineState* s) { peakCut<Eq2Section>(l, r, s); }

// Entries 0..3 are modes 0..3. Entries 4 and 5 (mode numbers 3.5..5.5, only
// from mode parameters below 0) take the band cut, the routine of the
// nearest valid mode (parameter 0, mode 3); 6 and 7 are boost and cut.
const EqRoutine kEq1Routines[kEqRoutineCount] = {eq1LowPass, eq1HighPass, eq1PeakBoost, eq1PeakCut,
                                                 eq1PeakCut, eq1PeakCut, eq1PeakBoost, eq1PeakCut};
const EqRoutine kEq2Routines[kEqRoutineCount] = {eq2LowPass, eq2HighPass, eq2PeakBoost, eq2PeakCut,
                                                 eq2PeakCut, eq2PeakCut, eq2PeakBoost, eq2PeakCut};

int eqRoutineIndex(float mode) {
  for (int n = 0; n < kEqRoutineCount; ++n)
    if (mode < static_cast<float>(n) + 0.5f) return n;
  return kEqRoutineCount - 1;  // 7.5 and above (parameters far below 0) or NaN: clamp to the last entry
}

}  // namespace engine_detail
