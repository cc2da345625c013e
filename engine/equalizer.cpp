// The four equalizer routines, written once over a section record and a
// per-sample step, and their routine table; both equalizers run them, each
// on its own EqualizerState.
//
// Each routine filters one stereo pair (engine units) in place. A section
// supplies G (gain coefficient), F (one-pole length, pole F/(F+1)),
// a = 1/(F+1) (input weight), Q (0..1) and its 16 memory slots M.
//
// Only the memory slots (and the output samples) are 32-bit floats: the
// per-call constants (h, q, g, k) and the per-sample intermediates (blend,
// x, u) stay in double, and so do the new stage and band values for the rest
// of the sample's arithmetic; each memory is rounded once, where it is
// stored. (At F = 0 this makes every new band state exactly 0: lp = u and
// bp = -u + lp.)
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/sections.h"

#include <cfloat>

namespace engine_detail {
namespace {

// One equalizer's fields, copied out of its state for the length of a call
// or a chunk. The 16 memory slots are held as eight left/right pairs:
// pair j holds slots 4 (j / 2) + j % 2 (left) and that + 2 (right), so the
// cascade's stage k is pair 2 (k - 1) and the band filter's low-pass and
// band states are pairs 0 and 1.
struct EqFields {
    double gain;   // G
    double length; // F
    double weight; // a = 1 / (F + 1)
    double q;      // Q
    Stereo pair[8];
};

// Only the pairs a mode uses are copied (pairs 0, kStep, ...: the cascade's
// four stages or the band filter's two states); the other slots stay as they
// are in the state.
template <class Mode> VE_ALWAYS_INLINE EqFields loadSection(const EqualizerState& eq) {
    EqFields f;
    f.gain = eq.gain, f.length = eq.length, f.weight = eq.weight, f.q = eq.q;
    for (int j = 0; j < Mode::kPairs * Mode::kPairStep; j += Mode::kPairStep) {
        const int slot = 4 * (j / 2) + j % 2;
        f.pair[j] = Stereo{eq.memory[slot], eq.memory[slot + 2]};
    }
    return f;
}

template <class Mode> VE_ALWAYS_INLINE void storeSection(EqualizerState& eq, const EqFields& f) {
    for (int j = 0; j < Mode::kPairs * Mode::kPairStep; j += Mode::kPairStep) {
        const int slot = 4 * (j / 2) + j % 2;
        eq.memory[slot] = static_cast<float>(f.pair[j][0]);
        eq.memory[slot + 2] = static_cast<float>(f.pair[j][1]);
    }
}

// Four cascaded one-pole low-pass stages, each y = (x + F y) / (F + 1)
// written as a x + a F y; only the first two carry the epsilon offset.
// Returns blend = Q s4 + (1 - Q) s1.
VE_ALWAYS_INLINE Stereo cascadeBlend(Stereo x, EqFields& f) {
    const double a = f.weight, aF = a * f.length, q = f.q;
    Stereo* stage = f.pair; // stages 1..4 at pairs 0, 2, 4, 6
    const Stereo s1 = a * x + kEps + aF * stage[0];
    const Stereo s2 = a * s1 + kEps + aF * stage[2];
    const Stereo s3 = a * s2 + aF * stage[4];
    const Stereo s4 = a * s3 + aF * stage[6];
    stage[0] = stored(s1);
    stage[2] = stored(s2);
    stage[4] = stored(s3);
    stage[6] = stored(s4);
    return q * s4 + (1.0 - q) * s1;
}

// Output level factor of modes 0 and 1: h = 1 + G / 6 (1/6 as a 32-bit float).
VE_ALWAYS_INLINE double cascadeGain(const EqFields& f) {
    return 1.0 + f.gain * static_cast<double>(0.16666667f);
}

// Mode 0: low-pass, slope blended by Q from 6 (stage 1) to 24 dB/octave (stage 4).
// (Each mode's step takes one sample's channels and returns its output
// before the rounding to floats.)
struct LowPass {
    static constexpr int kPairs = 4, kPairStep = 2;
    VE_ALWAYS_INLINE static Stereo step(Stereo x, EqFields& f) { return cascadeGain(f) * cascadeBlend(x, f); }
};

// Mode 1: the complementary high-pass, input minus the same blend.
struct HighPass {
    static constexpr int kPairs = 4, kPairStep = 2;
    VE_ALWAYS_INLINE static Stereo step(Stereo x, EqFields& f) {
        return cascadeGain(f) * (x - cascadeBlend(x, f));
    }
};

// Resonant band filter: lp and bp are two one-pole states per channel;
// bp = (pole) bp - u + a lp is a band-pass of opposite sign to the input
// near the stage corner, fed back by k and added with weight -g. With g = 0
// the feedback is off too, so the output is exactly the input.
//
// Without feedback (k = 0) x0 - k bp is x0 itself whenever x0 is not zero and
// bp is finite (x0 - (+-0) = x0); taking that path by a branch keeps bp off
// the sample-to-sample dependency chain without changing a bit. (Whether k is
// 0 is decided once per call: kNoFeedback.)
struct BandCoefficients {
    double q, g, k;
};
template <bool kNoFeedback> VE_ALWAYS_INLINE Stereo band(Stereo x0, EqFields& f, const BandCoefficients& c) {
    const double a = f.weight, aF = a * f.length;
    Stereo& lp = f.pair[0];
    Stereo& bp = f.pair[1];
    Stereo x;
    if (kNoFeedback && nonZeroAndFinite(x0, bp))
        x = x0;
    else
        x = x0 - c.k * bp;
    const Stereo u = a * x + kEps;
    const Stereo lpNew = aF * lp + u;
    const Stereo bpNew = aF * bp - u + a * lpNew;
    lp = stored(lpNew);
    bp = stored(bpNew);
    return x - c.g * bpNew;
}
VE_ALWAYS_INLINE BandCoefficients bandCoefficients(double q, double g) {
    return BandCoefficients{q, g, g != 0.0 ? q : 0.0};
}

// Mode 2: band boost, q = 1.83 Q, g = G / (3q + 1) / 6.
struct PeakBoost {
    static constexpr int kPairs = 2, kPairStep = 1;
    static BandCoefficients coefficients(const EqFields& f) {
        const double q = 1.83 * f.q;
        return bandCoefficients(q, f.gain / (3.0 * q + 1.0) / 6.0);
    }
};

// Mode 3: band cut, q = 1.8 Q, g = -G / 18 (-1/18 as a 32-bit float).
struct PeakCut {
    static constexpr int kPairs = 2, kPairStep = 1;
    static BandCoefficients coefficients(const EqFields& f) {
        return bandCoefficients(1.8 * f.q, f.gain * static_cast<double>(-0.055555556f));
    }
};

template <class Mode>
concept BandMode = requires(const EqFields& f) {
    Mode::coefficients(f);
};

// A step over the chunk, two samples at a time: both are read before either
// is written.
template <class Step> VE_ALWAYS_INLINE void filter(float* left, float* right, int32_t frames, Step step) {
    int32_t i = 0;
    for (; i + 2 <= frames; i += 2) {
        Stereo first, second;
        loadPairs(left + i, right + i, first, second);
        first = step(first);
        second = step(second);
        storePairs(left + i, right + i, first, second);
    }
    for (; i < frames; ++i)
        output(left[i], right[i], step(Stereo{left[i], right[i]}));
}

// One equalizer's routine over a chunk, with its signal light (mean of the
// input plus signalOffset above 4096) and clip light (either channel above
// 36000 after the filter), counted over the chunk.
template <class Mode>
void chunkRoutine(float* left, float* right, int32_t frames, EqualizerState* eq, double signalOffset) {
    EqFields f = loadSection<Mode>(*eq);
    const int32_t signal = countMeanSignal(left, right, frames, signalOffset);
    if constexpr (BandMode<Mode>) {
        const BandCoefficients c = Mode::coefficients(f);
        if (c.k == 0.0)
            filter(left, right, frames,
                   [&f, &c](Stereo x) VE_ALWAYS_INLINE_LAMBDA { return band<true>(x, f, c); });
        else
            filter(left, right, frames,
                   [&f, &c](Stereo x) VE_ALWAYS_INLINE_LAMBDA { return band<false>(x, f, c); });
    } else {
        filter(left, right, frames, [&f](Stereo x) VE_ALWAYS_INLINE_LAMBDA { return Mode::step(x, f); });
    }
    storeSection<Mode>(*eq, f);
    addCount(eq->signalCount, signal);
    addCount(eq->clipCount, countClips(left, right, frames));
}

// Entries 0..3 are modes 0..3. Entries 4 and 5 (mode numbers 3.5..5.5, only
// from mode parameters below 0) take the band cut, the routine of the
// nearest valid mode (parameter 0, mode 3); 6 and 7 are boost and cut.
constexpr EqChunkRoutine kRoutines[kEqRoutineCount] = {
    chunkRoutine<LowPass>, chunkRoutine<HighPass>, chunkRoutine<PeakBoost>, chunkRoutine<PeakCut>,
    chunkRoutine<PeakCut>, chunkRoutine<PeakCut>,  chunkRoutine<PeakBoost>, chunkRoutine<PeakCut>};

} // namespace

EqChunkRoutine eqRoutine(float mode) {
    return kRoutines[eqRoutineIndex(mode)];
}

int eqRoutineIndex(float mode) {
    for (int n = 0; n < kEqRoutineCount; ++n)
        if (mode < static_cast<float>(n) + 0.5f)
            return n;
    return kEqRoutineCount - 1; // 7.5 and above (parameters far below 0) or NaN: clamp to the last entry
}

} // namespace engine_detail
