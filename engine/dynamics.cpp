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

    // The detector |mean + eps| (a float sum) of every sample first, four at
    // a time, with the signal light.
    float detectors[kChunk];
    // (The mean (l + r) / 2 as a float is halfSums' single-precision value.)
    const Float4 eps{kEpsilon, kEpsilon, kEpsilon, kEpsilon};
    const Float4 signalLevel{4096.0f, 4096.0f, 4096.0f, 4096.0f};
    Mask4 counts{};
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const Float4 d = magnitude(halfSums(load4(left + k), load4(right + k)) + eps);
        store4(detectors + k, d);
        counts -= d > signalLevel;
    }
    int32_t signals = sumLanes(counts);
    for (; k < n; ++k) {
        const float m = static_cast<float>(sum(left[k], right[k]) / 2.0);
        detectors[k] = std::fabs(m + kEpsilon);
        signals += detectors[k] > kSignalLevel;
    }

    // The envelope sample by sample, each sample's gain into gains (the
    // detectors' place: each is read before its gain is written).
    float* gains = detectors;
    double g = s->gateGainMeter;
    for (int32_t i = 0; i < n; ++i) {
        const float detector = detectors[i];
        if (detector > threshold) {
            envelope = stored((envelope * attack + target) * factor);
            counter = 0.0;
        } else {
            if (counter > hold)
                envelope = stored(envelope * release);
            counter = stored(counter + 1.0);
        }
        g = stored(envelope / 32768.0);
        gains[i] = static_cast<float>(g);
    }
    // The gain on both channels, four samples at a time: a float times a
    // float is exact in double, so rounding it to a float once is the
    // single-precision product.
    k = 0;
    for (; k + 4 <= n; k += 4) {
        const Float4 gain = load4(gains + k);
        store4(left + k, load4(left + k) * gain);
        store4(right + k, load4(right + k) * gain);
    }
    for (; k < n; ++k) {
        left[k] = static_cast<float>(left[k] * static_cast<double>(gains[k]));
        right[k] = static_cast<float>(right[k] * static_cast<double>(gains[k]));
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

// The same over a chunk of changes, four at a time: each lane keeps its
// largest magnitude, the first change reaching it and that change's index;
// the first of the largest of those is where the sample-by-sample rule
// ends up.
void keepLargest(float& kept, const float* change, int32_t n) {
    const Mask4 sign{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    const float start = std::fabs(kept);
    Float4 best{start, start, start, start}, value{};
    Mask4 where{-1, -1, -1, -1}, index{0, 1, 2, 3};
    const Mask4 four{4, 4, 4, 4};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4, index += four) {
        const Float4 c = load4(change + i);
        const Float4 m = reinterpret_cast<Float4>(reinterpret_cast<Mask4>(c) & ~sign);
        const Mask4 larger = m > best;
        best = reinterpret_cast<Float4>((larger & reinterpret_cast<Mask4>(m)) |
                                        (~larger & reinterpret_cast<Mask4>(best)));
        value = reinterpret_cast<Float4>((larger & reinterpret_cast<Mask4>(c)) |
                                         (~larger & reinterpret_cast<Mask4>(value)));
        where = (larger & index) | (~larger & where);
    }
    int32_t found = -1;
    float largest = start;
    for (int j = 0; j < 4; ++j)
        if (where[j] >= 0 && (found < 0 || best[j] > largest || (best[j] == largest && where[j] < found))) {
            found = where[j];
            largest = best[j];
            kept = value[j];
        }
    for (; i < n; ++i)
        keepLargest(kept, change[i]);
}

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

// Whether every value is finite (x - x is 0 exactly for those), and whether
// none is zero, four at a time.
bool allFinite(const float* v, int32_t n) {
    Float4 sum{};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Float4 x = load4(v + i);
        sum += x - x;
    }
    float rest = 0.0f;
    for (; i < n; ++i)
        rest += v[i] - v[i];
    const Mask4 ordered = sum == sum;
    return allLanes(ordered) && rest == rest;
}
bool noneZero(const float* v, int32_t n) {
    const Float4 zero{};
    Mask4 zeros{};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        zeros |= load4(v + i) == zero;
    bool none = !anyLane(zeros);
    for (; i < n; ++i)
        none = none && v[i] != 0.0f;
    return none;
}

// The compressor over a chunk, its parts one after the other: the detector
// input and the gain two samples at a time, the detector and the reduction
// sample by sample in between. (The reductions' quotients are multiplications
// where that gives the same float, so no recurrence is long enough to hide
// the other parts in its shadow.)
template <class Detector, class Reduction, bool kCompression>
void compress(float* left, float* right, float* monitor, int32_t n, EngineState* s, EngineRate* rate) {
    const GainCurve<kCompression> curve(s);
    Detector detector(s, rate);
    detector.prepare(left, right, n);
    Reduction reduction(s, rate);
    double gr = reduction.reduction;
    float kept = s->compLevelChange;
    float s0[kChunk], grs[kChunk];
    float change[kChunk];
    const int32_t signals = storeMeans(left, right, s0, n, kEps);
    int32_t i = 0;
    // The detector and the reduction sample by sample. Where one of them
    // tests per sample whether a shortcut gives the same bits, the chunk
    // first runs on the assumption that it does at every sample, and is run
    // again from its start the exact way when the values show otherwise.
    // (Not where the detector's state is large to copy: the de-esser at
    // other rates keeps its chunk's inputs.)
    bool done = false;
    if constexpr (Plain<Detector> || (Plain<Reduction> && sizeof(Detector) <= 256)) {
        if (plainAtStart(detector) && plainAtStart(reduction)) {
            const Detector detectorAtStart = detector;
            const Reduction reductionAtStart = reduction;
            for (int32_t k = 0; k < n; ++k) {
                const double d = nextPlain(detector, s0[k]);
                if constexpr (Detector::kMonitor)
                    monitor[k] = static_cast<float>(detector.monitor(d));
                grs[k] = static_cast<float>(gr = nextPlain(reduction, d));
            }
            // The detector values (the monitor, or the input itself) all
            // finite, and the inputs non-zero where that is assumed.
            done = allFinite(Detector::kMonitor ? monitor : s0, n) &&
                   (!needsNonZeroInput<Detector>() || noneZero(s0, n));
            if (!done) {
                detector = detectorAtStart;
                reduction = reductionAtStart;
                gr = reduction.reduction;
            }
        }
    }
    if (!done) {
        for (int32_t k = 0; k < n; ++k) {
            const double d = detector.next(s0[k]);
            if constexpr (Detector::kMonitor)
                monitor[k] = static_cast<float>(detector.monitor(d));
            grs[k] = static_cast<float>(gr = reduction.next(d));
        }
    }
    for (i = 0; i + 2 <= n; i += 2) {
        const Stereo g = curve(load2(grs + i));
        const Stereo l = stored(load2(left + i) * g), r = stored(load2(right + i) * g);
        store2(left + i, l);
        store2(right + i, r);
        store2(change + i, (magnitude((l + r) / 2.0) - magnitude(load2(s0 + i))) / 32768.0);
    }
    for (; i < n; ++i)
        change[i] = applyGain(curve, left[i], right[i], s0[i], grs[i]);
        // change[0 .. n) is all written above (not cleared first: at small
        // blocks clearing the whole array would cost more than the pass).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    keepLargest(kept, change, n);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    detector.keep(s);
    if constexpr (Detector::kCountsClips)
        addCount(s->sidechainClipCount, countAbove(monitor, n, kClipLevel));
    reduction.keep(s);
    if (n > 0)
        s->compGainMeter = static_cast<float>(curve.meter(gr));
    s->compLevelChange = kept;
    addCount(s->compSignalCount, signals);
    addCount(s->compClipCount, countClips(left, right, n));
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
    if (s->compAuto != 0.0f)
        compress<Detector, AutomaticReduction>(left, right, monitor, n, s, rate);
    else if (s->compAttack == 0.0f)
        compress<Detector, TimedReduction<true>>(left, right, monitor, n, s, rate);
    else
        compress<Detector, TimedReduction<false>>(left, right, monitor, n, s, rate);
}

} // namespace

void compressorChunk(float* left, float* right, float* monitor, int32_t n, EngineState* s, EngineRate* rate) {
    if (s->sidechainOn != 1.0f)
        compress<PlainDetector>(left, right, monitor, n, s, rate);
    else if (s->sidechainAuto != 0.0f && wideDeEss(rate))
        compress<DeEssWideDetector>(left, right, monitor, n, s, rate);
    else if (s->sidechainAuto != 0.0f)
        compress<DeEssDetector>(left, right, monitor, n, s, rate);
    else if (s->sidechainFeedback == 0.0f)
        compress<SidechainDetector<false>>(left, right, monitor, n, s, rate);
    else
        compress<SidechainDetector<true>>(left, right, monitor, n, s, rate);
}

} // namespace engine_detail
