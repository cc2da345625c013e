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

int32_t countAbove(const float* x, int32_t n, float level) {
    const Float4 bound{level, level, level, level};
    const Mask4 sign{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    Mask4 counts{};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Float4 v = reinterpret_cast<Float4>(reinterpret_cast<Mask4>(load4(x + i)) & ~sign);
        counts -= v > bound; // a set lane is -1
    }
    int32_t count = counts[0] + counts[1] + counts[2] + counts[3];
    for (; i < n; ++i)
        count += std::fabs(x[i]) > level;
    return count;
}

int32_t countClips(const float* left, const float* right, int32_t n) {
    const float clip = static_cast<float>(kClipLevel);
    const Float4 bound{clip, clip, clip, clip};
    const Mask4 sign{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    Mask4 counts{};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Float4 l = reinterpret_cast<Float4>(reinterpret_cast<Mask4>(load4(left + i)) & ~sign);
        const Float4 r = reinterpret_cast<Float4>(reinterpret_cast<Mask4>(load4(right + i)) & ~sign);
        counts -= (l > bound) | (r > bound);
    }
    int32_t count = counts[0] + counts[1] + counts[2] + counts[3];
    for (; i < n; ++i)
        count += std::fabs(left[i]) > kClipLevel || std::fabs(right[i]) > kClipLevel;
    return count;
}

int32_t countMeanSignal(const float* left, const float* right, int32_t n, double offset) {
    StereoMask counts{};
    int32_t i = 0;
    for (; i + 2 <= n; i += 2)
        counts -= magnitude((load2(left + i) + load2(right + i)) / 2.0 + offset) > kSignalLevel;
    int32_t count = static_cast<int32_t>(counts[0] + counts[1]);
    for (; i < n; ++i)
        count += std::fabs((static_cast<double>(left[i]) + right[i]) / 2.0 + offset) > kSignalLevel;
    return count;
}

// Gate: opens (one-pole approach towards T) while |mean + eps| exceeds the
// threshold, holds for gateHold samples after the detector falls to or
// below it, then decays by gateRelease per sample. One gain for both
// channels; the gain meter shows the last sample's.
void gateChunk(float* left, float* right, int32_t n, EngineState* s) {
    const double attack = s->gateAttack;
    const double factor = stored(1.0 / (attack + 1.0));             // k = 1 / (A + 1)
    const double target = stored((attack / 150.0 + 1.0) * 32768.0); // T: the gain settles at 1 + A/150
    const double threshold = s->gateThreshold, hold = s->gateHold, release = s->gateRelease;
    double envelope = s->gateEnvelope, counter = s->gateHoldCounter;

    float detector[kChunk], gain[kChunk];
    for (int32_t i = 0; i < n; ++i) {
        const float m = static_cast<float>((static_cast<double>(left[i]) + right[i]) / 2.0);
        detector[i] = std::fabs(m + kEpsilon);
    }
    addCount(s->gateSignalCount, countAbove(detector, n, static_cast<float>(kSignalLevel)));
    for (int32_t i = 0; i < n; ++i) {
        if (detector[i] > threshold) {
            envelope = stored((envelope * attack + target) * factor);
            counter = 0.0;
        } else {
            if (counter > hold)
                envelope = stored(envelope * release);
            counter = stored(counter + 1.0);
        }
        gain[i] = static_cast<float>(envelope / 32768.0);
    }
    // A float times a float rounded to float is one single-precision product.
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Float4 g = load4(gain + i);
        store4(left + i, load4(left + i) * g);
        store4(right + i, load4(right + i) * g);
    }
    for (; i < n; ++i) {
        left[i] *= gain[i];
        right[i] *= gain[i];
    }
    if (n > 0)
        s->gateGainMeter = gain[n - 1];
    s->gateEnvelope = static_cast<float>(envelope);
    s->gateHoldCounter = static_cast<float>(counter);
}

// Sidechain peaking filter on the detector path: a two-pole resonator whose
// y - y(n-2) is a band-pass at the sidechain frequency, its previous band
// output fed back by 4q (normalised by 1/(4q+1)); the band is added to
// (G > 0) or taken from (G < 0) the mean.
namespace {

template <bool kFeedback> void sidechainLoop(const float* s0, float* d, int32_t n, EngineState* s) {
    const double feedback = s->sidechainFeedback, inputNorm = s->sidechainInputNorm;
    const double c0 = s->sidechainC0, c1 = s->sidechainC1, c2 = s->sidechainC2;
    const double boost = static_cast<double>(s->sidechainBoost) * s->sidechainBandGain; // exact product
    const double outputNorm = s->sidechainOutputNorm;
    double y1 = s->sidechainY1, y2 = s->sidechainY2, bandPrev = s->sidechainBandPrev;
    for (int32_t i = 0; i < n; ++i) {
        const double in = s0[i];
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
        d[i] = static_cast<float>((in + boost * band) * outputNorm);
    }
    s->sidechainY1 = static_cast<float>(y1);
    s->sidechainY2 = static_cast<float>(y2);
    s->sidechainBandPrev = static_cast<float>(bandPrev);
}

} // namespace

void sidechainChunk(const float* s0, float* d, int32_t n, EngineState* s) {
    if (s->sidechainFeedback == 0.0f)
        sidechainLoop<false>(s0, d, n, s);
    else
        sidechainLoop<true>(s0, d, n, s);
    addCount(s->sidechainClipCount, countAbove(d, n, static_cast<float>(kClipLevel)));
}

// De-ess detector: a crude high-pass h = s - 0.166 x (sum of the last six
// inputs), a zero-crossing density that rises towards 32768 with every sign
// change of h and decays otherwise, and e = h r^5 (96 x gain + 48).
void deEssChunk(const float* s0, float* d, int32_t n, EngineState* s) {
    const double scale = 96.0 * s->sidechainGainRaw + 48.0;
    double rate = s->deEssRate, prev = s->deEssPrevHigh;
    // The inputs oldest first: the six of the history, then the chunk's.
    float inputs[kChunk + 6];
    for (int k = 0; k < 6; ++k)
        inputs[k] = s->deEssHistory[5 - k];
    std::memcpy(inputs + 6, s0, sizeof(float) * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const float* h6 = inputs + i; // h6[5] is the newest of the six
        const double sum = static_cast<double>(h6[5]) + h6[4] + h6[3] + h6[2] + h6[1] + h6[0];
        const double h = stored(s0[i] - 0.166 * sum);
        const bool crossing = (h > 0.0 && prev < 0.0) || (h < 0.0 && prev > 0.0); // zero counts as no sign
        rate = crossing ? stored((500.0 * rate + 32768.0) / 501.0) : stored(rate * 900.0 / 901.0);
        prev = h;
        const double r = stored(rate / 32768.0);
        d[i] = static_cast<float>(h * (r * r * r * r * r) * scale);
    }
    for (int k = 0; k < 6; ++k)
        s->deEssHistory[k] = inputs[n + 5 - k];
    s->deEssRate = static_cast<float>(rate);
    s->deEssPrevHigh = static_cast<float>(prev);
}

namespace {

// Gain reduction GR, the overshoot of the detector level above the
// threshold, for each sample of the chunk.
//
// Timed: one-pole envelope of length Att, level scaled by 1 + 0.0025 Att;
// GR jumps up to a larger overshoot and otherwise decays by compRelease.
// With Att = 0 the envelope is |d| itself ((x + env x 0) / 1 = x for a finite
// envelope); testing that spares the division chain per sample.
template <bool kAttackZero> void timedReduction(const float* d, float* gr, int32_t n, EngineState* s) {
    const double threshold = s->compThreshold, att = s->compAttack, release = s->compRelease;
    const double levelScale = 1.0 + 0.0025 * att;
    double envelope = s->compEnvelope, reduction = s->compReduction;
    for (int32_t i = 0; i < n; ++i) {
        const double x = std::fabs(d[i]);
        if (kAttackZero && std::isfinite(envelope))
            envelope = x;
        else
            envelope = stored((x + envelope * att) / (att + 1.0));
        const double level = stored(envelope * levelScale);
        const double over = level > threshold ? stored(level - threshold) : 0.0;
        reduction = over > reduction ? over : stored(reduction * release);
        gr[i] = static_cast<float>(reduction);
    }
    s->compEnvelope = static_cast<float>(envelope);
    s->compReduction = static_cast<float>(reduction);
}

// Automatic: GR approaches 3 x overshoot with a time constant of about 5000 samples.
void automaticReduction(const float* d, float* gr, int32_t n, EngineState* s) {
    const double threshold = s->compThreshold;
    double reduction = s->compReduction;
    for (int32_t i = 0; i < n; ++i) {
        const double x = std::fabs(d[i]);
        const double over = x > threshold ? stored(x - threshold) : 0.0;
        reduction = stored((5000.0 * reduction + 3.0 * over) / 5001.0);
        gr[i] = static_cast<float>(reduction);
    }
    s->compReduction = static_cast<float>(reduction);
}

VE_ALWAYS_INLINE Stereo clampUnit(Stereo v) {
    return select(v < 0.0, broadcast(0.0), select(v > 1.0, broadcast(1.0), v));
}

// The gain curve for two successive samples' GR.
// Compression: gain falls linearly from compGain to compGain (1 - 0.75 Rq) at GR = 8192.
// Expansion: 0.25 compGain when quiet, rising to compGain at GR = 32768 / (R + 8).
template <bool kCompression>
VE_ALWAYS_INLINE Stereo gainCurve(Stereo gr, double ratio, double share, double gain) {
    if constexpr (kCompression) {
        const Stereo t = clampUnit(stored((32768.0 - 4.0 * gr) / 32768.0));
        return stored(gain * (0.25 + 0.75 * (1.0 - share * (1.0 - t))));
    } else {
        const Stereo u = clampUnit(stored((ratio + 8.0) * gr / 32768.0));
        return stored(gain * (0.25 + 0.75 * u));
    }
}

// The gain meter of one GR: 1 - GR R / 32768 when compressing, else the
// expansion's share u.
double gainMeter(double gr, double ratio) {
    if (ratio >= 0.0)
        return stored((32768.0 - gr * ratio) / 32768.0);
    const double u = stored((ratio + 8.0) * gr / 32768.0);
    return u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u);
}

// Applies the gain to both channels and keeps the level change of the mean
// through the compressor with the largest magnitude.
template <bool kCompression>
void applyGain(float* left, float* right, const float* s0, const float* gr, int32_t n, EngineState* s) {
    const double ratio = s->compRatio, gain = s->compGain;
    const double share = stored(ratio / 4.0); // Rq = R / 4
    float change[kChunk];
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const Stereo g = gainCurve<kCompression>(load2(gr + i), ratio, share, gain);
        const Stereo l = stored(load2(left + i) * g), r = stored(load2(right + i) * g);
        store2(left + i, l);
        store2(right + i, r);
        store2(change + i, (magnitude((l + r) / 2.0) - magnitude(load2(s0 + i))) / 32768.0);
    }
    for (; i < n; ++i) {
        const Stereo g = gainCurve<kCompression>(broadcast(gr[i]), ratio, share, gain);
        const double l = stored(left[i] * g[0]), r = stored(right[i] * g[0]);
        left[i] = static_cast<float>(l);
        right[i] = static_cast<float>(r);
        change[i] =
            static_cast<float>((std::fabs((l + r) / 2.0) - std::fabs(static_cast<double>(s0[i]))) / 32768.0);
    }
    float kept = s->compLevelChange;
    for (int32_t k = 0; k < n; ++k)
        if (std::fabs(change[k]) > std::fabs(kept))
            kept = change[k];
    s->compLevelChange = kept;
}

} // namespace

// Compressor: the detector input s0 (mean + eps), the detector (the input
// itself, the sidechain filter or the de-ess detector), the reduction, then
// the gain curve applied to both channels.
void compressorChunk(float* left, float* right, float* monitor, int32_t n, EngineState* s) {
    float s0[kChunk], detector[kChunk], gr[kChunk];
    int32_t i = 0;
    for (; i + 2 <= n; i += 2)
        store2(s0 + i, (load2(left + i) + load2(right + i)) / 2.0 + kEps);
    for (; i < n; ++i)
        s0[i] = static_cast<float>((static_cast<double>(left[i]) + right[i]) / 2.0 + kEps);
    addCount(s->compSignalCount, countAbove(s0, n, static_cast<float>(kSignalLevel)));

    const float* d = s0;
    if (s->sidechainOn == 1.0f) {
        d = detector;
        if (s->sidechainAuto == 0.0f) {
            sidechainChunk(s0, detector, n, s);
            std::memcpy(monitor, detector, sizeof(float) * static_cast<size_t>(n));
        } else {
            deEssChunk(s0, detector, n, s);
            for (int32_t k = 0; k < n; ++k)
                monitor[k] = static_cast<float>(0.33 * detector[k]);
        }
    }

    if (s->compAuto != 0.0f)
        automaticReduction(d, gr, n, s);
    else if (s->compAttack == 0.0f)
        timedReduction<true>(d, gr, n, s);
    else
        timedReduction<false>(d, gr, n, s);

    if (s->compRatio >= 0.0f)
        applyGain<true>(left, right, s0, gr, n, s);
    else
        applyGain<false>(left, right, s0, gr, n, s);
    if (n > 0)
        s->compGainMeter = static_cast<float>(gainMeter(gr[n - 1], s->compRatio));
    addCount(s->compClipCount, countClips(left, right, n));
}

} // namespace engine_detail
