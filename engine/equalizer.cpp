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

#include <cassert>
#include <cfloat>
#include <cstddef>
#include <cstring>

namespace engine_detail {
namespace {

// A mode's filter holds its memories as left/right pairs in double locals
// for the length of a call (stored floats, so converting them back is
// exact) and its per-call constants as pairs, as the loop uses them;
// step() filters one sample's channels and returns the output before the
// rounding to floats. Each filter writes only the memory slots its mode
// uses; the others stay as they are in the state.
//
// With SSE2 the loads, broadcasts and stores below are written with
// intrinsics: the element-wise forms compile to one conversion (and one
// register clear) per float and a merge per pair.

// The two channels of slots i and i + 2 (one stage or state of both
// channels; slots i + 1 and i + 3 are read, not written).
VE_ALWAYS_INLINE Stereo loadSlots(const float* slot) {
#if defined(__SSE2__)
    const __m128i m = _mm_castps_si128(_mm_loadu_ps(slot));
    return reinterpret_cast<Stereo>(_mm_cvtps_pd(_mm_castsi128_ps(_mm_shuffle_epi32(m, 0x08)))); // 0, 2
#else
    return Stereo{slot[0], slot[2]};
#endif
}
VE_ALWAYS_INLINE void storeSlots(float* slot, Stereo v) {
#if defined(__SSE2__)
    const __m128 f = _mm_cvtpd_ps(reinterpret_cast<__m128d>(v));
    _mm_store_ss(slot, f);
    _mm_store_ss(slot + 2, _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(f), 0x55))); // lane 1
#else
    slot[0] = static_cast<float>(v[0]);
    slot[2] = static_cast<float>(v[1]);
#endif
}

// The constants the routines use in pairs (or fours), each loaded from
// memory in one instruction by loaded(). GCC builds a pair of equal doubles
// from the scalar and a shuffle, and builds it again inside a loop where it
// runs short of registers; the value of the asm load is kept (or spilled
// once) instead. With kEveryStep the constant is loaded where it is used,
// at every step of a loop, instead of once before it (for loops that have no
// register left for it: a load is as cheap as taking it back from the stack,
// and saves the set-up).
struct alignas(16) PairConstant {
    double value[2];
};
struct alignas(16) FourConstant {
    float value[4];
};
constexpr PairConstant pairOf(double v) {
    return PairConstant{{v, v}};
}
constexpr PairConstant kOnes = pairOf(1.0), kEpsilons = pairOf(kEps),
                       kSixths = pairOf(static_cast<double>(0.16666667f)), kBoostQ = pairOf(1.83),
                       kThrees = pairOf(3.0), kSixes = pairOf(6.0), kCutQ = pairOf(1.8),
                       kCutGain = pairOf(static_cast<double>(-0.055555556f)),
                       kSignalLevels = pairOf(kSignalLevel);
constexpr float kClipFloat = static_cast<float>(kClipLevel); // 36000 is exact as a float
constexpr FourConstant kClipLevels{{kClipFloat, kClipFloat, kClipFloat, kClipFloat}};

template <bool kEveryStep = false> VE_ALWAYS_INLINE Stereo loaded(const PairConstant& c) {
#if defined(__SSE2__) && defined(__GNUC__)
    Stereo v;
    if (kEveryStep)
        __asm__ volatile("movapd %1, %0" : "=x"(v) : "m"(c));
    else
        __asm__("movapd %1, %0" : "=x"(v) : "m"(c));
    return v;
#else
    return Stereo{c.value[0], c.value[1]};
#endif
}
template <bool kEveryStep = false> VE_ALWAYS_INLINE Float4 loaded(const FourConstant& c) {
#if defined(__SSE2__) && defined(__GNUC__)
    Float4 v;
    if (kEveryStep)
        __asm__ volatile("movaps %1, %0" : "=x"(v) : "m"(c));
    else
        __asm__("movaps %1, %0" : "=x"(v) : "m"(c));
    return v;
#else
    return Float4{c.value[0], c.value[1], c.value[2], c.value[3]};
#endif
}

// The settings G, F, Q and the weight a of the state, each as a pair of
// doubles (G, F and Q are read together: they follow each other).
static_assert(offsetof(EqualizerState, length) == offsetof(EqualizerState, gain) + sizeof(float) &&
              offsetof(EqualizerState, q) == offsetof(EqualizerState, gain) + 2 * sizeof(float) &&
              offsetof(EqualizerState, mode) == offsetof(EqualizerState, gain) + 3 * sizeof(float));
struct EqSettingPairs {
    Stereo gain, length, q, weight;
};
VE_ALWAYS_INLINE EqSettingPairs settingPairs(const EqualizerState& eq) {
#if defined(__SSE2__)
    float fields[4];
    std::memcpy(fields, &eq.gain, sizeof fields); // G, F, Q, mode
    const __m128i gfq = _mm_castps_si128(_mm_loadu_ps(fields));
    const __m128i w = _mm_castps_si128(_mm_load_ss(&eq.weight));
    const auto pair = [](__m128i v) { return reinterpret_cast<Stereo>(_mm_cvtps_pd(_mm_castsi128_ps(v))); };
    return EqSettingPairs{pair(_mm_shuffle_epi32(gfq, 0x00)), pair(_mm_shuffle_epi32(gfq, 0x55)),
                          pair(_mm_shuffle_epi32(gfq, 0xaa)), pair(_mm_shuffle_epi32(w, 0x00))};
#else
    return EqSettingPairs{broadcast(eq.gain), broadcast(eq.length), broadcast(eq.q), broadcast(eq.weight)};
#endif
}

// Four cascaded one-pole low-pass stages per channel (stage k at slots
// 4 (k - 1) and 4 (k - 1) + 2), each y = (x + F y) / (F + 1) written as
// a x + a F y; only the first two carry the epsilon offset.
// blend() returns Q s4 + (1 - Q) s1; the output level factor of both cascade
// modes is h = 1 + G / 6 (1/6 as a 32-bit float).
struct Cascade {
    // The light levels are loaded once before the loop (see loaded()):
    // loaded at every step, this loop spilled more.
    static constexpr bool kLevelsEveryStep = false;
    Stereo s1, s2, s3, s4;
    Stereo a, aF, q, rest, h, eps; // rest = 1 - Q

    explicit Cascade(const EqualizerState& eq)
        : s1(loadSlots(eq.memory)), s2(loadSlots(eq.memory + 4)), s3(loadSlots(eq.memory + 8)),
          s4(loadSlots(eq.memory + 12)) {
        const EqSettingPairs p = settingPairs(eq);
        a = p.weight;
        aF = p.weight * p.length;
        q = p.q;
        const Stereo one = loaded(kOnes);
        rest = one - p.q;
        h = one + p.gain * loaded(kSixths);
        eps = loaded(kEpsilons);
    }
    void store(EqualizerState& eq) const {
        storeSlots(eq.memory, s1);
        storeSlots(eq.memory + 4, s2);
        storeSlots(eq.memory + 8, s3);
        storeSlots(eq.memory + 12, s4);
    }
    VE_ALWAYS_INLINE Stereo blend(Stereo x) {
        const Stereo n1 = a * x + eps + aF * s1;
        const Stereo n2 = a * n1 + eps + aF * s2;
        const Stereo n3 = a * n2 + aF * s3;
        const Stereo n4 = a * n3 + aF * s4;
        s1 = stored(n1);
        s2 = stored(n2);
        s3 = stored(n3);
        s4 = stored(n4);
        return q * n4 + rest * n1;
    }
};

// Mode 0: low-pass, slope blended by Q from 6 (stage 1) to 24 dB/octave (stage 4).
struct LowPass : Cascade {
    using Cascade::Cascade;
    VE_ALWAYS_INLINE Stereo step(Stereo x) { return h * blend(x); }
};

// Mode 1: the complementary high-pass, input minus the same blend.
struct HighPass : Cascade {
    using Cascade::Cascade;
    VE_ALWAYS_INLINE Stereo step(Stereo x) { return h * (x - blend(x)); }
};

// Resonant band filter: lp and bp are two one-pole states per channel
// (slots 0 and 2, 1 and 3); bp = (pole) bp - u + a lp is a band-pass of
// opposite sign to the input near the stage corner, fed back by k and added
// with weight -g. With g = 0 the feedback is off too, so the output is
// exactly the input.
//
// Without feedback (k = 0) x0 - k bp is x0 itself whenever x0 is not zero and
// bp is finite (x0 - (+-0) = x0); taking that path by a branch keeps bp off
// the sample-to-sample dependency chain without changing a bit. (Whether k is
// 0 is decided once per call: kNoFeedback.)
struct BandCoefficients {
    Stereo a, aF, g, k, eps;
};
// k = g != 0 ? q : 0, per lane (a NaN g is not 0).
VE_ALWAYS_INLINE BandCoefficients bandCoefficients(const EqSettingPairs& p, Stereo q, Stereo g) {
    const StereoMask feedback = g != 0.0;
    return BandCoefficients{p.weight, p.weight * p.length, g,
                            reinterpret_cast<Stereo>(feedback & reinterpret_cast<StereoMask>(q)),
                            loaded(kEpsilons)};
}
template <bool kNoFeedback> struct Band {
    // The light levels are loaded at every step (see loaded()): that saves
    // their set-up and spills, and this loop no instruction.
    static constexpr bool kLevelsEveryStep = true;
    Stereo lp, bp;
    BandCoefficients c;

    Band(const EqualizerState& eq, const BandCoefficients& coefficients) : c(coefficients) {
        // Slots 0..3: lp left, bp left, lp right, bp right.
#if defined(__SSE2__)
        const __m128i m = _mm_castps_si128(_mm_loadu_ps(eq.memory));
        lp = reinterpret_cast<Stereo>(_mm_cvtps_pd(_mm_castsi128_ps(_mm_shuffle_epi32(m, 0x08)))); // 0, 2
        bp = reinterpret_cast<Stereo>(_mm_cvtps_pd(_mm_castsi128_ps(_mm_shuffle_epi32(m, 0x0d)))); // 1, 3
#else
        lp = Stereo{eq.memory[0], eq.memory[2]};
        bp = Stereo{eq.memory[1], eq.memory[3]};
#endif
    }
    void store(EqualizerState& eq) const {
#if defined(__SSE2__)
        _mm_storeu_ps(eq.memory, _mm_unpacklo_ps(_mm_cvtpd_ps(reinterpret_cast<__m128d>(lp)),
                                                 _mm_cvtpd_ps(reinterpret_cast<__m128d>(bp))));
#else
        eq.memory[0] = static_cast<float>(lp[0]);
        eq.memory[1] = static_cast<float>(bp[0]);
        eq.memory[2] = static_cast<float>(lp[1]);
        eq.memory[3] = static_cast<float>(bp[1]);
#endif
    }
    VE_ALWAYS_INLINE Stereo step(Stereo x0) {
        Stereo x;
        if (kNoFeedback && nonZeroAndFinite(x0, bp))
            x = x0;
        else
            x = x0 - c.k * bp;
        const Stereo u = c.a * x + c.eps;
        const Stereo lpNew = c.aF * lp + u;
        const Stereo bpNew = c.aF * bp - u + c.a * lpNew;
        lp = stored(lpNew);
        bp = stored(bpNew);
        return x - c.g * bpNew;
    }
};

// Mode 2: band boost, q = 1.83 Q, g = G / (3q + 1) / 6.
struct PeakBoost {
    static BandCoefficients coefficients(const EqSettingPairs& p) {
        const Stereo q = loaded(kBoostQ) * p.q;
        return bandCoefficients(p, q, p.gain / (loaded(kThrees) * q + loaded(kOnes)) / loaded(kSixes));
    }
};

// Mode 3: band cut, q = 1.8 Q, g = -G / 18 (-1/18 as a 32-bit float).
struct PeakCut {
    static BandCoefficients coefficients(const EqSettingPairs& p) {
        return bandCoefficients(p, loaded(kCutQ) * p.q, p.gain * loaded(kCutGain));
    }
};

template <class Mode>
concept BandMode = requires(const EqSettingPairs& p) {
    Mode::coefficients(p);
};

// Two samples' outputs (left, right) rounded to floats and stored, two
// floats a channel; returns the stored floats as l0 l1 r0 r1.
VE_ALWAYS_INLINE Float4 storeOutputs(float* left, float* right, Stereo first, Stereo second) {
#if defined(__SSE2__)
    const __m128 both = _mm_unpacklo_ps(_mm_cvtpd_ps(reinterpret_cast<__m128d>(first)),
                                        _mm_cvtpd_ps(reinterpret_cast<__m128d>(second)));
    _mm_storel_pi(reinterpret_cast<__m64*>(left), both);
    _mm_storeh_pi(reinterpret_cast<__m64*>(right), both);
    return reinterpret_cast<Float4>(both);
#else
    const Float4 both{static_cast<float>(first[0]), static_cast<float>(second[0]),
                      static_cast<float>(first[1]), static_cast<float>(second[1])};
    left[0] = both[0], left[1] = both[1], right[0] = both[2], right[1] = both[3];
    return both;
#endif
}

// One step's light tests as counter lanes: the signal test of the first
// and the second sample (each a 64-bit lane of signal), then the clip test
// of the first and the second sample (over holds l0 l1 r0 r1: a sample
// clips when either of its channels does). A set lane is -1.
VE_ALWAYS_INLINE Mask4 lightLanes(StereoMask signal, Mask4 over) {
#if defined(__SSE2__)
    const __m128i o = reinterpret_cast<__m128i>(over);
    const __m128 either = _mm_castsi128_ps(_mm_or_si128(o, _mm_shuffle_epi32(o, 0x4e))); // c0 c1 c0 c1
    return reinterpret_cast<Mask4>(
        _mm_shuffle_ps(reinterpret_cast<__m128>(signal), either, _MM_SHUFFLE(1, 0, 2, 0)));
#else
    return Mask4{static_cast<int>(signal[0]), static_cast<int>(signal[1]), over[0] | over[2],
                 over[1] | over[3]};
#endif
}

// The filter over the chunk, two samples at a time (both are read before
// either is written), counting both lights on the way: the signal light on
// the input, the samples whose mean |(l + r) / 2 + offset| (in double) is
// above the signal level, and the clip light on the stored output, the
// samples with either channel above the clip level (|x| > 36000 on the
// stored floats; 36000 is exact as a float). Returns the counts
// of even and odd samples as lanes; a count is a sum of whole numbers, so
// the order does not matter. (This spares the two counting passes over the
// chunk, their set-up and their lane sums.)
static_assert(offsetof(EqualizerState, clipCount) == offsetof(EqualizerState, signalCount) + sizeof(float));
template <class Filter>
VE_ALWAYS_INLINE Mask4 filterCounting(float* left, float* right, int32_t frames, double offset, Filter& f) {
    assert(frames <= kChunk);
    const Stereo offsets = broadcast(offset);
    Mask4 lights{}; // signal of even and odd samples, clip of even and odd samples
    int32_t i = 0;
    for (; i + 2 <= frames; i += 2) {
        const Stereo l = load2(left + i);
        const Stereo r = load2(right + i);
        const StereoMask signal =
            loaded<Filter::kLevelsEveryStep>(kSignalLevels) < magnitude((l + r) / 2.0 + offsets);
        const Stereo first = f.step(__builtin_shufflevector(l, r, 0, 2));
        const Stereo second = f.step(__builtin_shufflevector(l, r, 1, 3));
        const Mask4 over = loaded<Filter::kLevelsEveryStep>(kClipLevels) <
                           magnitude(storeOutputs(left + i, right + i, first, second));
        lights -= lightLanes(signal, over);
    }
    if (i < frames) { // the one sample left of an odd chunk, the same tests on lane 0
        const Stereo x{left[i], right[i]};
        const StereoMask signal =
            loaded(kSignalLevels) < magnitude((x + __builtin_shufflevector(x, x, 1, 0)) / 2.0 + offsets);
        output(left[i], right[i], f.step(x));
        const Float4 y{left[i], 0.0f, right[i], 0.0f};
        lights -= lightLanes(signal & StereoMask{-1, 0}, loaded(kClipLevels) < magnitude(y));
    }
    return lights;
}

// Adds the counts of filterCounting to the signal and clip counters, as
// addCount makes them grow.
VE_ALWAYS_INLINE void addLightCounts(EqualizerState& eq, Mask4 lights) {
    const Mask4 counts = lights + __builtin_shufflevector(lights, lights, 1, 0, 3, 2); // lanes 0 and 2
    uint32_t bits[2];
    std::memcpy(bits, &eq.signalCount, sizeof bits);
    if (bits[0] <= kCountsAtOnceBits && bits[1] <= kCountsAtOnceBits) [[likely]] {
        // Both counters take their counts at once (see addCount: a chunk
        // counts at most kChunk samples), with one single-precision addition
        // each.
        float counters[2];
        std::memcpy(counters, &eq.signalCount, sizeof counters);
        const StereoFloat sums =
            StereoFloat{counters[0], counters[1]} +
            __builtin_convertvector(__builtin_shufflevector(counts, counts, 0, 2), StereoFloat);
        std::memcpy(&eq.signalCount, &sums, sizeof sums);
        return;
    }
    addCount(eq.signalCount, counts[0]);
    addCount(eq.clipCount, counts[2]);
}

template <class Filter>
VE_ALWAYS_INLINE void run(float* left, float* right, int32_t frames, EqualizerState* eq, double signalOffset,
                          Filter f) {
    const Mask4 lights = filterCounting(left, right, frames, signalOffset, f);
    f.store(*eq);
    addLightCounts(*eq, lights);
}

// One equalizer's routine over a chunk, with its signal light (mean of the
// input plus signalOffset above 4096) and clip light (either channel above
// 36000 after the filter), counted over the chunk.
template <class Mode>
void chunkRoutine(float* left, float* right, int32_t frames, EqualizerState* eq, double signalOffset) {
    if constexpr (BandMode<Mode>) {
        const BandCoefficients c = Mode::coefficients(settingPairs(*eq));
        if (c.k[0] == 0.0)
            run(left, right, frames, eq, signalOffset, Band<true>(*eq, c));
        else
            run(left, right, frames, eq, signalOffset, Band<false>(*eq, c));
    } else {
        run(left, right, frames, eq, signalOffset, Mode(*eq));
    }
}

// Entries 0..3 are modes 0..3. Entries 4 and 5 (mode numbers 3.5..5.5, only
// from mode parameters below 0) take the band cut, the routine of the
// nearest valid mode (parameter 0, mode 3); 6 and 7 are boost and cut.
constexpr EqChunkRoutine kRoutines[kEqRoutineCount] = {
    chunkRoutine<LowPass>, chunkRoutine<HighPass>, chunkRoutine<PeakBoost>, chunkRoutine<PeakCut>,
    chunkRoutine<PeakCut>, chunkRoutine<PeakCut>,  chunkRoutine<PeakBoost>, chunkRoutine<PeakCut>};

// The first entry n with mode < n + 0.5, or the last: with t = mode + 0.5
// in double, mode < n + 0.5 is t < n + 1, so the entry is floor(t) for t
// in [1, 8), 0 below and 7 at or above 8 and for NaN. (t is exact for
// |mode| from 2^-29 to 2^51; outside that it is rounded, but far from every
// n + 1, and rounding keeps the order.) That is t clamped to [0, 7] and
// truncated: maxsd and minsd return their second operand for a NaN, so
// max(0, t) keeps a NaN and min(t, 7) turns it into 7. (With SSE2 t is
// taken into a vector register as it is, its upper lane unused: _mm_set_sd
// would clear it, one instruction more with GCC; and it is converted to a
// size_t without a sign extension.)
VE_ALWAYS_INLINE std::size_t routineIndex(float mode) {
    const double t = static_cast<double>(mode) + 0.5;
    constexpr double top = kEqRoutineCount - 1;
#if defined(__SSE2__) && defined(__GNUC__)
#if defined(__clang__)
    const __m128d v = _mm_set_sd(t); // (clang leaves out the clearing of the upper lane itself)
#else
    __m128d v;
    __asm__("" : "=x"(v) : "0"(t));
#endif
    const __m128d clamped = _mm_min_sd(_mm_max_sd(_mm_setzero_pd(), v), _mm_set_sd(top));
#if defined(__x86_64__)
    return static_cast<std::size_t>(_mm_cvttsd_si64(clamped));
#else
    return static_cast<std::size_t>(_mm_cvttsd_si32(clamped));
#endif
#else
    const double low = 0.0 > t ? 0.0 : t;
    return static_cast<std::size_t>(low < top ? low : top);
#endif
}

} // namespace

EqChunkRoutine eqRoutine(float mode) {
    return kRoutines[routineIndex(mode)];
}

int eqRoutineIndex(float mode) {
    return static_cast<int>(routineIndex(mode));
}

} // namespace engine_detail
