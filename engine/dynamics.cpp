// Gate and compressor (with its sidechain peaking filter, de-ess detector
// and monitor signal), and the light counters all sections share.
//
// Each section runs its loop-carried recurrence sample by sample and its
// feed-forward arithmetic (detector inputs, gains, lights) in separate
// passes over the chunk, two or four samples at a time. Every value is the
// one the plain sample-by-sample order computes: the passes only reorder
// work between samples that do not depend on each other.
#include "engine/sections.h"

#include <algorithm>
#include <cstddef>

namespace engine_detail {

// Gate: opens (one-pole approach towards T) while |mean + eps| exceeds the
// threshold, holds for gateHold samples after the detector falls to or
// below it, then decays by gateRelease per sample. One gain for both
// channels; the gain meter shows the last sample's.
void gateChunk(float* left, float* right, int32_t n, EngineState* s, const EngineRate* rate) {
    const double attack = s->gateAttack;
    const double level = rate ? rate->gateTargetAttack : attack;   // A at 44100 Hz
    const double factor = stored(1.0 / (attack + 1.0));            // k = 1 / (A + 1)
    const double target = stored((level / 150.0 + 1.0) * 32768.0); // T: the gain settles at 1 + A/150
    const double threshold = s->gateThreshold, hold = s->gateHold;
    const double release = rate ? rate->gateRelease : s->gateRelease;
    double envelope = s->gateEnvelope, counter = s->gateHoldCounter;

    // Each sample's envelope step and gain: the envelope follows the
    // detector sample by sample.
    double g = s->gateGainMeter;
    const auto gainFor = [&](float detector) VE_ALWAYS_INLINE_LAMBDA {
        if (detector > threshold) {
            envelope = stored((envelope * attack + target) * factor);
            counter = 0.0;
        } else {
            if (counter > hold)
                envelope = stored(envelope * release);
            counter = stored(counter + 1.0);
        }
        g = stored(envelope / 32768.0);
        return static_cast<float>(g);
    };
    // Four samples a step: the detector |mean + eps| (a float sum: the mean
    // (l + r) / 2 as a float is halfSums' single-precision value) and the
    // signal light four at a time, the envelope through the four in order,
    // then the four gains on both channels: a float times a float is exact
    // in double, so rounding it to a float once is the single-precision
    // product. (One pass: each pass's set-up costs more than the loop at
    // small chunks.)
    const Float4 eps{kEpsilon, kEpsilon, kEpsilon, kEpsilon};
    const Float4 signalLevel{4096.0f, 4096.0f, 4096.0f, 4096.0f};
    Mask4 counts{};
    int32_t k = 0;
#pragma GCC unroll 1
    for (; k + 4 <= n; k += 4) {
        const Float4 l = load4(left + k), r = load4(right + k);
        const Float4 d = magnitude(halfSums(l, r) + eps);
        counts -= d > signalLevel;
        const float g0 = gainFor(d[0]), g1 = gainFor(d[1]), g2 = gainFor(d[2]), g3 = gainFor(d[3]);
        const Float4 gain{g0, g1, g2, g3};
        store4(left + k, l * gain);
        store4(right + k, r * gain);
    }
    int32_t signals = sumLanes(counts);
    for (; k < n; ++k) {
        const float m = static_cast<float>(sum(left[k], right[k]) / 2.0);
        const float detector = std::fabs(m + kEpsilon);
        signals += detector > kSignalLevel;
        const double gain = gainFor(detector);
        left[k] = static_cast<float>(left[k] * gain);
        right[k] = static_cast<float>(right[k] * gain);
    }
    addCount(s->gateSignalCount, signals);
    s->gateGainMeter = static_cast<float>(g);
    s->gateEnvelope = static_cast<float>(envelope);
    s->gateHoldCounter = static_cast<float>(counter);
}

namespace {

// The compressor's detectors: each turns the detector input s0 (mean + eps)
// into the level the reduction follows, one sample at a time.

// No sidechain: the input itself.
struct PlainDetector {
    static constexpr bool kMonitor = false;
    static constexpr bool kKeepsInputs = false;
    static constexpr bool kCountsClips = false;
    PlainDetector(const EngineState*, EngineRate*) {}
    void prepare(const float*, const float*, int32_t) {}
    void prepareInputs(const float*, int32_t) {}
    VE_ALWAYS_INLINE double next(double s0) { return s0; }
    double monitor(double) const { return 0.0; }
    void keep(EngineState*) const {}
};

// Sidechain peaking filter: a two-pole resonator whose y - y(n-2) is a
// band-pass at the sidechain frequency, its previous band output fed back
// by 4q (normalised by 1/(4q+1)); the band is added to (G > 0) or taken
// from (G < 0) the mean. Its output is also the monitor signal, and its clip
// light is counted on that.
template <bool kFeedback> struct SidechainDetector {
    static constexpr bool kMonitor = true;
    static constexpr bool kKeepsInputs = false;
    static constexpr bool kCountsClips = true;
    double feedback, inputNorm, c0, c1, c2, boost, outputNorm, y1, y2, bandPrev;
    void prepare(const float*, const float*, int32_t) {}
    void prepareInputs(const float*, int32_t) {}
    SidechainDetector(const EngineState* s, EngineRate*)
        : feedback(s->sidechainFeedback), inputNorm(s->sidechainInputNorm), c0(s->sidechainC0),
          c1(s->sidechainC1), c2(s->sidechainC2),
          boost(static_cast<double>(s->sidechainBoost) * s->sidechainBandGain), // an exact product
          outputNorm(s->sidechainOutputNorm), y1(s->sidechainY1), y2(s->sidechainY2),
          bandPrev(s->sidechainBandPrev) {}
    VE_ALWAYS_INLINE double next(double in) {
        // Without feedback (4q = 0) in + 0 x bandPrev is in itself whenever in
        // is not zero and bandPrev is finite; testing that keeps bandPrev off
        // the dependency chain from one sample to the next without changing a bit.
        double fed = in;
        if (kFeedback || !(in != 0.0 && std::isfinite(bandPrev)))
            fed = in + feedback * bandPrev;
        const double x = stored(fed * inputNorm + kEps);
        const double y = stored(c0 * x - c1 * y1 - c2 * y2);
        const double band = stored(y - y2);
        y2 = y1;
        y1 = y;
        bandPrev = band;
        return stored((in + boost * band) * outputNorm);
    }
    // next() for a chunk assumed to take the plain path at every sample
    // (no feedback, every input non-zero, bandPrev finite throughout; the
    // compressor checks that afterwards: a non-finite band shows in the
    // monitor, which is this detector's output).
    static constexpr bool kPlainNeedsNonZeroInput = true;
    bool plainAtStart() const { return !kFeedback && std::isfinite(bandPrev); }
    VE_ALWAYS_INLINE double nextPlain(double in) {
        const double x = stored(in * inputNorm + kEps);
        const double y = stored(c0 * x - c1 * y1 - c2 * y2);
        const double band = stored(y - y2);
        y2 = y1;
        y1 = y;
        bandPrev = band;
        return stored((in + boost * band) * outputNorm);
    }
    double monitor(double d) const { return d; }
    void keep(EngineState* s) const {
        s->sidechainY1 = static_cast<float>(y1);
        s->sidechainY2 = static_cast<float>(y2);
        s->sidechainBandPrev = static_cast<float>(bandPrev);
    }
};

// De-ess detector: a crude high-pass h = s - 0.166 x (sum of the last six
// inputs), a zero-crossing density that rises towards 32768 with every sign
// change of h and decays otherwise, and e = h r^5 (96 x gain + 48). The
// monitor carries 0.33 e. The density's weights come from the rate (500 /
// 501 at a crossing, 900 / 901 otherwise at 44100 Hz).
struct DeEssDensity {
    double scale, rate, prev, riseWeight, riseDivisor, fallLength, fallDivisor;
    DeEssDensity(const EngineState* s, const EngineRate* r)
        : scale(96.0 * s->sidechainGainRaw + 48.0), rate(s->deEssRate), prev(s->deEssPrevHigh),
          riseWeight(r ? r->deEssRiseWeight : 500.0), riseDivisor(r ? r->deEssRiseDivisor : 501.0),
          fallLength(r ? r->deEssFallLength : 900.0), fallDivisor(fallLength + 1.0) {}
    // The detector value of one high-passed value h.
    VE_ALWAYS_INLINE double detect(double h) {
        const bool crossing = (h > 0.0 && prev < 0.0) || (h < 0.0 && prev > 0.0); // zero counts as no sign
        // (storedQuotient measured no faster here, with more instructions.)
        rate = crossing ? stored((riseWeight * rate + 32768.0) / riseDivisor)
                        : stored(rate * fallLength / fallDivisor);
        prev = h;
        const double r = stored(rate / 32768.0);
        return stored(h * (r * r * r * r * r) * scale);
    }
    double monitor(double d) const { return stored(0.33 * d); }
    void keep(EngineState* s) const {
        s->deEssRate = static_cast<float>(rate);
        s->deEssPrevHigh = static_cast<float>(prev);
    }
};

// At 44100 Hz: the six inputs before this one, in the state.
struct DeEssDetector : DeEssDensity {
    static constexpr bool kMonitor = true;
    static constexpr bool kKeepsInputs = false;
    static constexpr bool kCountsClips = false;
    double history[6]; // newest first
    void prepare(const float*, const float*, int32_t) {}
    void prepareInputs(const float*, int32_t) {}
    DeEssDetector(const EngineState* s, EngineRate* r) : DeEssDensity(s, r) {
        for (int k = 0; k < 6; ++k)
            history[k] = s->deEssHistory[k];
    }
    VE_ALWAYS_INLINE double next(double in) {
        const double recent = history[0] + history[1] + history[2] + history[3] + history[4] + history[5];
        const double h = stored(in - 0.166 * recent);
        for (int k = 5; k > 0; --k)
            history[k] = history[k - 1];
        history[0] = in;
        return detect(h);
    }
    void keep(EngineState* s) const {
        for (int k = 0; k < 6; ++k)
            s->deEssHistory[k] = static_cast<float>(history[k]);
        DeEssDensity::keep(s);
    }
};

// At any other rate: the same span of time, 0.5 to 6.5 samples at 44100 Hz
// back, as weights of the inputs 0..K samples back (the rate's table). The
// high-pass has no recurrence: prepare() runs it over the chunk's detector
// inputs before the density's loop (the inputs of earlier calls are kept in
// the EngineRate), and next() takes its values in order.
struct DeEssWideDetector : DeEssDensity {
    static constexpr bool kMonitor = true;
    static constexpr bool kKeepsInputs = true; // its prepare() writes the rate's kept inputs
    static constexpr bool kCountsClips = false;
    static constexpr int kKept = kMaxDeEssTaps;
    EngineRate* r;
    int32_t at = 0;
    float inputs[kKept + kChunk]; // the kept inputs, oldest first, then the chunk's
    float highs[kChunk];
    DeEssWideDetector(const EngineState* s, EngineRate* rate) : DeEssDensity(s, rate), r(rate) {
        for (int j = 0; j < kKept; ++j)
            inputs[kKept - 1 - j] = rate->deEssInputs[j];
    }
    // The chunk's detector inputs from the channels (mean + eps, as the
    // compressor computes them), or as they are.
    void prepare(const float* left, const float* right, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            inputs[kKept + i] = static_cast<float>(sum(left[i], right[i]) / 2.0 + kEps);
        highPass(n);
    }
    void prepareInputs(const float* s0, int32_t n) {
        std::memcpy(inputs + kKept, s0, sizeof(float) * static_cast<size_t>(n));
        highPass(n);
    }
    // (The weighted span in single precision, four samples at a time: h is
    // rounded to a float anyway, and the span's rounding stays far below
    // that for every signal the high-pass lets through.)
    void highPass(int32_t n) {
        float span[kChunk];
        const float* now = inputs + kKept;
        for (int32_t i = 0; i < n; ++i)
            span[i] = 0.0f;
        for (int k = 0; k <= r->deEssTaps; ++k) {
            const float w = r->deEssTapWeight[k];
            for (int32_t i = 0; i < n; ++i)
                span[i] += w * now[i - k];
        }
        const double scale = r->deEssTapScale;
        for (int32_t i = 0; i < n; ++i)
            highs[i] = static_cast<float>(now[i] - scale * span[i]);
        for (int j = 0; j < kKept; ++j)
            r->deEssInputs[j] = inputs[kKept + n - 1 - j];
        at = 0;
    }
    VE_ALWAYS_INLINE double next(double) { return detect(highs[at++]); }
    void keep(EngineState* s) const { DeEssDensity::keep(s); }
};

// A detector over a chunk on its own (the detector values to d).
template <class Detector>
void detect(const float* s0, float* d, int32_t n, EngineState* s, EngineRate* rate) {
    Detector detector(s, rate);
    detector.prepareInputs(s0, n);
    for (int32_t i = 0; i < n; ++i)
        d[i] = static_cast<float>(detector.next(s0[i]));
    detector.keep(s);
    if constexpr (Detector::kCountsClips)
        addCount(s->sidechainClipCount, countAbove(d, n, kClipLevel));
}

} // namespace

void sidechainChunk(const float* s0, float* d, int32_t n, EngineState* s) {
    if (s->sidechainFeedback == 0.0f)
        detect<SidechainDetector<false>>(s0, d, n, s, nullptr);
    else
        detect<SidechainDetector<true>>(s0, d, n, s, nullptr);
}

namespace {
bool wideDeEss(const EngineRate* rate) {
    return rate != nullptr && rate->sampleRate != 44100.0;
}
} // namespace

void deEssChunk(const float* s0, float* d, int32_t n, EngineState* s, EngineRate* rate) {
    if (wideDeEss(rate))
        detect<DeEssWideDetector>(s0, d, n, s, rate);
    else
        detect<DeEssDetector>(s0, d, n, s, rate);
}

namespace {

// Gain reduction GR, the overshoot of the detector level above the
// threshold, one sample at a time.
//
// Timed: one-pole envelope of length Att, level scaled by 1 + 0.0025 Att;
// GR jumps up to a larger overshoot and otherwise decays by compRelease.
// With Att = 0 the envelope is |d| itself ((x + env x 0) / 1 = x for a finite
// envelope); testing that spares the division chain per sample.
template <bool kAttackZero> struct TimedReduction {
    double threshold, att, release, levelScale, divisor, inverse, envelope, reduction;
    TimedReduction(const EngineState* s, const EngineRate* r)
        : threshold(s->compThreshold), att(s->compAttack), release(r ? r->compRelease : s->compRelease),
          levelScale(1.0 + 0.0025 * (r ? static_cast<double>(r->compLevelAttack) : att)), divisor(att + 1.0),
          inverse(1.0 / divisor), envelope(s->compEnvelope), reduction(s->compReduction) {}
    VE_ALWAYS_INLINE double next(double d) {
        const double x = std::fabs(d);
        if (kAttackZero && std::isfinite(envelope))
            envelope = x;
        else
            envelope = storedQuotient(x + envelope * att, divisor, inverse);
        const double over = overshoot(stored(envelope * levelScale), threshold);
        reduction = greaterOr(over, reduction, stored(reduction * release));
        return reduction;
    }
    // next() for a chunk assumed to keep the envelope finite throughout
    // (with Att = 0 it is |d|: the compressor checks the detector values
    // afterwards).
    static constexpr bool kPlainNeedsNonZeroInput = false;
    bool plainAtStart() const { return kAttackZero && std::isfinite(envelope); }
    VE_ALWAYS_INLINE double nextPlain(double d) {
        envelope = std::fabs(d);
        const double over = overshoot(stored(envelope * levelScale), threshold);
        reduction = greaterOr(over, reduction, stored(reduction * release));
        return reduction;
    }
    void keep(EngineState* s) const {
        s->compEnvelope = static_cast<float>(envelope);
        s->compReduction = static_cast<float>(reduction);
    }
};

// Automatic: GR approaches 3 x overshoot with a time constant of about 5000
// samples at 44100 Hz (the one-pole length N from the rate).
struct AutomaticReduction {
    double threshold, reduction, length, divisor, inverse;
    AutomaticReduction(const EngineState* s, const EngineRate* r)
        : threshold(s->compThreshold), reduction(s->compReduction),
          length(r ? r->autoReductionLength : 5000.0), divisor(length + 1.0), inverse(1.0 / divisor) {}
    VE_ALWAYS_INLINE double next(double d) {
        const double over = overshoot(std::fabs(d), threshold);
        reduction = storedQuotient(length * reduction + 3.0 * over, divisor, inverse);
        return reduction;
    }
    void keep(EngineState* s) const { s->compReduction = static_cast<float>(reduction); }
};

VE_ALWAYS_INLINE double clampUnit(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}
VE_ALWAYS_INLINE Stereo clampUnit(Stereo v) {
#if defined(__SSE2__)
    // maxpd and minpd return their second operand when either is NaN or
    // both are zeros: so a NaN, a -0 and a 1 come through as v, as above.
    const __m128d low = _mm_max_pd(_mm_setzero_pd(), reinterpret_cast<__m128d>(v));
    return reinterpret_cast<Stereo>(_mm_min_pd(_mm_set1_pd(1.0), low));
#else
    return select(v < 0.0, broadcast(0.0), select(v > 1.0, broadcast(1.0), v));
#endif
}

// The gain curve of one GR.
// Compression: gain falls linearly from compGain to compGain (1 - 0.75 Rq) at GR = 8192.
// Expansion: 0.25 compGain when quiet, rising to compGain at GR = 32768 / (R + 8).
template <bool kCompression> struct GainCurve {
    double ratio, gain, share;
    explicit GainCurve(const EngineState* s)
        : ratio(s->compRatio), gain(s->compGain), share(stored(ratio / 4.0)) {} // Rq = R / 4
    // T: double for one sample, Stereo for two.
    template <class T> VE_ALWAYS_INLINE T operator()(T gr) const {
        if constexpr (kCompression) {
            const T t = clampUnit(stored((32768.0 - 4.0 * gr) / 32768.0));
            return stored(gain * (0.25 + 0.75 * (1.0 - share * (1.0 - t))));
        } else {
            const T u = clampUnit(stored((ratio + 8.0) * gr / 32768.0));
            return stored(gain * (0.25 + 0.75 * u));
        }
    }
    // The gain meter: 1 - GR R / 32768 when compressing, else the expansion's share u.
    double meter(double gr) const {
        if constexpr (kCompression)
            return stored((32768.0 - gr * ratio) / 32768.0);
        else
            return clampUnit(stored((ratio + 8.0) * gr / 32768.0));
    }
};

// One sample's gain applied to both channels; returns the level change of
// the mean through the compressor.
template <class Curve>
VE_ALWAYS_INLINE float applyGain(const Curve& curve, float& left, float& right, double s0, double gr) {
    const double g = curve(gr);
    const double l = stored(left * g), r = stored(right * g);
    left = static_cast<float>(l);
    right = static_cast<float>(r);
    return static_cast<float>((std::fabs((l + r) / 2.0) - std::fabs(s0)) / 32768.0);
}

// The level change with the largest magnitude is kept.
VE_ALWAYS_INLINE void keepLargest(float& kept, float change) {
    if (std::fabs(change) > std::fabs(kept))
        kept = change;
}

// The same over the first n changes (a multiple of four) given the largest
// magnitude among them, in each of largest's lanes (NaN changes left out):
// taken one at a time, kept ends up as the first change reaching that
// magnitude when it is larger than |kept|, and stays otherwise (also when
// kept is NaN, which no comparison passes).
VE_ALWAYS_INLINE void keepFirstLargest(float& kept, const float* change, int32_t n, Float4 largest) {
    if (!(largest[0] > std::fabs(kept)))
        return;
#pragma GCC unroll 1
    for (int32_t i = 0; i < n; i += 4) {
#if defined(__SSE2__)
        const int found = _mm_movemask_ps(_mm_cmpeq_ps(reinterpret_cast<__m128>(magnitude(load4(change + i))),
                                                       reinterpret_cast<__m128>(largest)));
        if (found != 0) {
            kept = change[i + __builtin_ctz(static_cast<unsigned>(found))];
            return;
        }
#else
        for (int j = 0; j < 4; ++j)
            if (std::fabs(change[i + j]) == largest[0]) {
                kept = change[i + j];
                return;
            }
#endif
    }
}

// The larger of a and b in each lane, b where a is NaN (b never is).
VE_ALWAYS_INLINE Float4 largerOr(Float4 a, Float4 b) {
#if defined(__SSE2__)
    // maxps returns its second operand when either is NaN.
    return reinterpret_cast<Float4>(_mm_max_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
#else
    const Mask4 larger = a > b;
    return reinterpret_cast<Float4>((larger & reinterpret_cast<Mask4>(a)) |
                                    (~larger & reinterpret_cast<Mask4>(b)));
#endif
}
// The largest lane in every lane.
VE_ALWAYS_INLINE Float4 largestLane(Float4 v) {
    v = largerOr(v, __builtin_shufflevector(v, v, 2, 3, 0, 1));
    return largerOr(v, __builtin_shufflevector(v, v, 1, 0, 3, 2));
}

// Two pairs of doubles rounded to four floats (first's two, then second's),
// and a pair of floats (the low two lanes) as doubles.
#if defined(__SSE2__)
using FloatPair = __m128;
VE_ALWAYS_INLINE FloatPair floats(Stereo v) {
    return _mm_cvtpd_ps(reinterpret_cast<__m128d>(v));
}
VE_ALWAYS_INLINE Stereo doubles(FloatPair f) {
    return reinterpret_cast<Stereo>(_mm_cvtps_pd(f));
}
VE_ALWAYS_INLINE Float4 join(FloatPair a, FloatPair b) {
    return reinterpret_cast<Float4>(_mm_movelh_ps(a, b));
}
#else
using FloatPair = StereoFloat;
VE_ALWAYS_INLINE FloatPair floats(Stereo v) {
    return __builtin_convertvector(v, StereoFloat);
}
VE_ALWAYS_INLINE Stereo doubles(FloatPair f) {
    return __builtin_convertvector(f, Stereo);
}
VE_ALWAYS_INLINE Float4 join(FloatPair a, FloatPair b) {
    return __builtin_shufflevector(a, b, 0, 1, 2, 3);
}
#endif

// A detector or reduction with a plain path (nextPlain) that a whole chunk
// can take; the others take next() at every sample.
template <class T>
concept Plain = requires(T t, double v) {
    t.nextPlain(v);
    t.plainAtStart();
};
template <class T> VE_ALWAYS_INLINE bool plainAtStart(const T& t) {
    if constexpr (Plain<T>)
        return t.plainAtStart();
    else
        return true;
}
template <class T> VE_ALWAYS_INLINE double nextPlain(T& t, double v) {
    if constexpr (Plain<T>)
        return t.nextPlain(v);
    else
        return t.next(v);
}
template <class T> constexpr bool needsNonZeroInput() {
    if constexpr (Plain<T>)
        return T::kPlainNeedsNonZeroInput;
    else
        return false;
}

// Two lanes' sums of a and b at once: a0 + a2, b0 + b2, a1 + a3, b1 + b3
// (with SSE2 one transposition and addition: the pairs' four sums are in one
// register, and the lane sums come out of pairs of such registers).
VE_ALWAYS_INLINE Mask4 pairSums(Mask4 a, Mask4 b) {
#if defined(__SSE2__)
    const __m128i x = reinterpret_cast<__m128i>(a), y = reinterpret_cast<__m128i>(b);
    return reinterpret_cast<Mask4>(_mm_add_epi32(_mm_unpacklo_epi32(x, y), _mm_unpackhi_epi32(x, y)));
#else
    return Mask4{a[0] + a[2], b[0] + b[2], a[1] + a[3], b[1] + b[3]};
#endif
}

// The compressor's light counters (signal, clip and, when the detector
// counts one, the sidechain's clip light: adjacent in the state), given as
// the pair sums of the signal and sidechain clip counts and of the clip
// counts (the counts in lanes, pairSums(signals, sidechainClips) and
// pairSums(clips, zero)): all added in one vector addition when every
// counter is in addCount's fast range (the same float additions), else by
// addCount one by one.
static_assert(offsetof(EngineState, compClipCount) == offsetof(EngineState, compSignalCount) + 4 &&
              offsetof(EngineState, sidechainClipCount) == offsetof(EngineState, compSignalCount) + 8 &&
              offsetof(EngineState, compGainMeter) == offsetof(EngineState, compSignalCount) + 12);
template <bool kSidechainClips>
VE_ALWAYS_INLINE void addCompressorCounts(EngineState* s, Mask4 signalsAndSidechainClips, Mask4 clips) {
#if defined(__SSE2__)
    const __m128i p = reinterpret_cast<__m128i>(signalsAndSidechainClips);
    const __m128i q = reinterpret_cast<__m128i>(pairSums(clips, Mask4{}));
    // signals, sidechain clips, clips, 0; then in the counters' order.
    const __m128i sums = _mm_add_epi32(_mm_unpacklo_epi64(p, q), _mm_unpackhi_epi64(p, q));
    const __m128i events = _mm_shuffle_epi32(sums, 0xd8); // lanes 0 2 1 3
    // The three counters and the gain meter after them (not written here).
    char* const at = reinterpret_cast<char*>(s) + offsetof(EngineState, compSignalCount);
    __m128 counters;
    std::memcpy(&counters, at, sizeof counters);
    // Each counter's bits at most kCountsAtOnceBits as unsigned numbers:
    // compared as signed numbers with the top bit flipped on both sides.
    const __m128i flip = _mm_set1_epi32(INT32_MIN);
    const __m128i beyond =
        _mm_cmpgt_epi32(_mm_xor_si128(reinterpret_cast<__m128i>(counters), flip),
                        _mm_set1_epi32(static_cast<int32_t>(kCountsAtOnceBits ^ 0x80000000u)));
    constexpr int kLanes = kSidechainClips ? 7 : 3;
    if ((_mm_movemask_ps(reinterpret_cast<__m128>(beyond)) & kLanes) == 0) [[likely]] {
        const __m128 added = _mm_add_ps(counters, _mm_cvtepi32_ps(events));
        _mm_storel_pi(reinterpret_cast<__m64*>(at), added);
        if constexpr (kSidechainClips)
            _mm_store_ss(&s->sidechainClipCount, _mm_movehl_ps(added, added));
        return;
    }
    const Mask4 counts = reinterpret_cast<Mask4>(events);
    addCount(s->compSignalCount, counts[0]);
    addCount(s->compClipCount, counts[1]);
    if constexpr (kSidechainClips)
        addCount(s->sidechainClipCount, counts[2]);
#else
    const Mask4 p = signalsAndSidechainClips;
    addCount(s->compSignalCount, p[0] + p[2]);
    addCount(s->compClipCount, sumLanes(clips));
    if constexpr (kSidechainClips)
        addCount(s->sidechainClipCount, p[1] + p[3]);
#endif
}

// The compressor over a chunk, its parts one after the other: the detector
// input four samples at a time, the detector and the reduction sample by
// sample, then the gain four samples at a time (two pairs of doubles). The
// light counts and the largest level change are taken in the passes that
// produce their values. (The reductions' quotients are multiplications
// where that gives the same float, so no recurrence is long enough to hide
// the other parts in its shadow.)
template <class Detector, class Reduction, bool kCompression>
void compress(float* left, float* right, float* monitor, int32_t n, EngineState* s, EngineRate* rate) {
    const GainCurve<kCompression> curve(s);
    Detector detector(s, rate);
    detector.prepare(left, right, n);
    Reduction reduction(s, rate);
    double gr = reduction.reduction;
    float s0[kChunk], grs[kChunk];
    float change[kChunk];
    // Where the detector or the reduction tests per sample whether a
    // shortcut gives the same bits, the chunk first runs on the assumption
    // that it does at every sample, and is run again from its start the
    // exact way when the values show otherwise. The start is the state's
    // fields, which nothing writes before the end. (Not for a detector that
    // keeps inputs of its own: the de-esser at other rates.)
    constexpr bool kSpeculates = Plain<Detector> || (Plain<Reduction> && !Detector::kKeepsInputs);
    Mask4 signals{}, monitorClips{}; // the light counts, in lanes
    bool inputsStored = false, done = false;
    if constexpr (kSpeculates) {
        if (plainAtStart(detector) && plainAtStart(reduction)) {
            // One sample on the plain path; returns the value that shows a
            // failed shortcut (the monitor, or the input itself) as a float.
            const auto step = [&](int32_t k, double in) VE_ALWAYS_INLINE_LAMBDA {
                const double d = nextPlain(detector, in);
                grs[k] = static_cast<float>(gr = nextPlain(reduction, d));
                if constexpr (Detector::kMonitor)
                    return static_cast<float>(detector.monitor(d));
                else
                    return static_cast<float>(in); // a float's value
            };
            // Four samples a step: the detector inputs mean + eps (storeMeans'
            // values) and their signal light four at a time, the plain path
            // through the four in order, then the checks four at a time: the
            // values finite (x - x is 0 exactly for those), the inputs non-zero
            // where that is assumed, and the monitor's clip light. (One pass:
            // each pass's set-up costs more than the loop at small chunks.)
            // Both tests in one sum: x - x for each value, and each input's
            // equality with zero as a mask, whose set lanes read as a NaN
            // (all bits set) and clear ones as +0; so the sum stays +0 only
            // when every value is finite and every input non-zero.
            const Float4 signalLevel{4096.0f, 4096.0f, 4096.0f, 4096.0f}, zero{};
            const float clip = static_cast<float>(kClipLevel); // a whole number, exact as a float
            const Float4 clipBounds{clip, clip, clip, clip};
            Float4 differences{};
            // The signal count in the low 16 bits of each lane, the
            // monitor's clip count in the high ones (at most 128 a lane).
            Mask4 lightCounts{};
            int32_t k = 0;
#pragma GCC unroll 1
            for (; k + 4 <= n; k += 4) {
                const FloatPair a = floats((load2(left + k) + load2(right + k)) / 2.0 + kEps);
                const FloatPair b = floats((load2(left + k + 2) + load2(right + k + 2)) / 2.0 + kEps);
                const Float4 m = join(a, b);
                store4(s0 + k, m);
                lightCounts -= magnitude(m) > signalLevel;
                if constexpr (needsNonZeroInput<Detector>())
                    differences += reinterpret_cast<Float4>(m == zero);
                const Stereo first = doubles(a), second = doubles(b);
                const float v0 = step(k, first[0]), v1 = step(k + 1, first[1]);
                const float v2 = step(k + 2, second[0]), v3 = step(k + 3, second[1]);
                const Float4 v{v0, v1, v2, v3};
                if constexpr (Detector::kMonitor)
                    store4(monitor + k, v);
                differences += v - v;
                if constexpr (Detector::kCountsClips)
                    lightCounts -= (magnitude(v) > clipBounds) << 16;
            }
            signals = lightCounts & 0xffff;
            monitorClips = lightCounts >> 16;
            bool plain = allLanes(differences == differences);
            for (; k < n; ++k) {
                s0[k] = static_cast<float>(sum(left[k], right[k]) / 2.0 + kEps);
                signals += Mask4{std::fabs(s0[k]) > kSignalLevel, 0, 0, 0};
                if constexpr (needsNonZeroInput<Detector>())
                    plain = plain && s0[k] != 0.0f;
                const float v = step(k, s0[k]);
                if constexpr (Detector::kMonitor)
                    monitor[k] = v;
                plain = plain && v - v == 0.0f;
                if constexpr (Detector::kCountsClips)
                    monitorClips += Mask4{std::fabs(v) > kClipLevel, 0, 0, 0};
            }
            inputsStored = true;
            done = plain;
            if (!done) {
                detector = Detector(s, rate);
                reduction = Reduction(s, rate);
                gr = reduction.reduction;
            }
        }
    }
    if (!inputsStored)
        signals = Mask4{storeMeans(left, right, s0, n, kEps), 0, 0, 0};
    if (!done) {
        for (int32_t k = 0; k < n; ++k) {
            const double d = detector.next(s0[k]);
            if constexpr (Detector::kMonitor)
                monitor[k] = static_cast<float>(detector.monitor(d));
            grs[k] = static_cast<float>(gr = reduction.next(d));
        }
        if constexpr (Detector::kCountsClips)
            monitorClips = Mask4{countAbove(monitor, n, kClipLevel), 0, 0, 0};
    }
    // (Folded to one register: the gain pass below needs every other one.)
    const Mask4 counts = pairSums(signals, monitorClips);
    // The gain, four samples at a time: both channels' outputs (each
    // rounded to a float, as stored), their clip light, each sample's level
    // change and the largest magnitude among the changes.
    const float clip = static_cast<float>(kClipLevel); // a whole number, exact as a float
    const Float4 clipBounds{clip, clip, clip, clip};
    Mask4 clips{};
    Float4 largest{};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Stereo g0 = curve(load2(grs + i)), g1 = curve(load2(grs + i + 2));
        const FloatPair lf0 = floats(load2(left + i) * g0), rf0 = floats(load2(right + i) * g0);
        const FloatPair lf1 = floats(load2(left + i + 2) * g1), rf1 = floats(load2(right + i + 2) * g1);
        const Float4 l = join(lf0, lf1), r = join(rf0, rf1);
        store4(left + i, l);
        store4(right + i, r);
        clips -= (magnitude(l) > clipBounds) | (magnitude(r) > clipBounds);
        const Stereo c0 =
            (magnitude((doubles(lf0) + doubles(rf0)) / 2.0) - magnitude(load2(s0 + i))) / 32768.0;
        const Stereo c1 =
            (magnitude((doubles(lf1) + doubles(rf1)) / 2.0) - magnitude(load2(s0 + i + 2))) / 32768.0;
        const Float4 c = join(floats(c0), floats(c1));
        store4(change + i, c);
        largest = largerOr(magnitude(c), largest);
    }
    float kept = s->compLevelChange;
    keepFirstLargest(kept, change, i, largestLane(largest));
    for (; i < n; ++i) {
        keepLargest(kept, applyGain(curve, left[i], right[i], s0[i], grs[i]));
        clips += Mask4{std::fabs(left[i]) > kClipLevel || std::fabs(right[i]) > kClipLevel, 0, 0, 0};
    }
    detector.keep(s);
    reduction.keep(s);
    if (n > 0)
        s->compGainMeter = static_cast<float>(curve.meter(gr));
    s->compLevelChange = kept;
    addCompressorCounts<Detector::kCountsClips>(s, counts, clips);
}

template <class Detector, class Reduction>
void compress(float* left, float* right, float* monitor, int32_t n, EngineState* s, EngineRate* rate) {
    if (s->compRatio >= 0.0f)
        compress<Detector, Reduction, true>(left, right, monitor, n, s, rate);
    else
        compress<Detector, Reduction, false>(left, right, monitor, n, s, rate);
}

template <class Detector>
void compress(float* left, float* right, float* monitor, int32_t n, EngineState* s, EngineRate* rate) {
    if (isNonZero(s->compAuto))
        compress<Detector, AutomaticReduction>(left, right, monitor, n, s, rate);
    else if (!isNonZero(s->compAttack))
        compress<Detector, TimedReduction<true>>(left, right, monitor, n, s, rate);
    else
        compress<Detector, TimedReduction<false>>(left, right, monitor, n, s, rate);
}

} // namespace

void compressorChunk(float* left, float* right, float* monitor, int32_t n, EngineState* s, EngineRate* rate) {
    if (!isOne(s->sidechainOn))
        compress<PlainDetector>(left, right, monitor, n, s, rate);
    else if (isNonZero(s->sidechainAuto)) {
        if (wideDeEss(rate))
            compress<DeEssWideDetector>(left, right, monitor, n, s, rate);
        else
            compress<DeEssDetector>(left, right, monitor, n, s, rate);
    } else if (!isNonZero(s->sidechainFeedback))
        compress<SidechainDetector<false>>(left, right, monitor, n, s, rate);
    else
        compress<SidechainDetector<true>>(left, right, monitor, n, s, rate);
}

} // namespace engine_detail
