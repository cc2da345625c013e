// Drive and refresh, the two colouring sections after the second equalizer.
#include "engine/colour_passes.h"
#include "engine/sections.h"

#include <cstring>

// Functions kept out of line: the paths other than the 44100 Hz one, so
// that the common path's function holds only its own code.
#if defined(__GNUC__)
#define VE_OUT_OF_LINE __attribute__((noinline))
#else
#define VE_OUT_OF_LINE
#endif

namespace engine_detail {

// Drive: waveshaping around a slow envelope of |mean|/2, a bias offset from
// the low-frequency level, and an output factor 2 - e/32768 that falls as
// the level rises. The means (with the signal light) and the input gain run
// four samples at a time first; the three one-poles then run sample by
// sample, keeping each sample's envelope and offset; the shaping, the output
// factor (feed-forward) and the clip light run four samples of both
// channels at a time.
namespace {

// The drive with one-pole lengths N (divisors N + 1).
VE_ALWAYS_INLINE void drive(float* left, float* right, int32_t n, EngineState* s, double envelopeN,
                            double lowpassN, double levelN) {
    const double b = s->driveBias, outGain = s->driveOutGain;
    const float inGain = s->driveInGain;
    const double envelopeD = envelopeN + 1.0, lowpassD = lowpassN + 1.0, levelD = levelN + 1.0;
    const double envelopeR = 1.0 / envelopeD, lowpassR = 1.0 / lowpassD, levelR = 1.0 / levelD;
    const double dcScale = -5.0 * b;
    float means[kChunk], offsets[kChunk];
    float* envelopes = means; // each mean is read before its envelope is written

    // The means as halfSums gives them, and x = stored(channel x
    // inGain): a float times a float is exact in double, so rounding it once
    // is the single-precision product. Each sample's channels are read for
    // the mean before the gain is stored.
    const Float4 level{4096.0f, 4096.0f, 4096.0f, 4096.0f};
    const Float4 gain4{inGain, inGain, inGain, inGain};
    Mask4 signals{};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Float4 l = load4(left + i), r = load4(right + i);
        const Float4 m = halfSums(l, r);
        store4(means + i, m);
        signals -= magnitude(m) > level;
        store4(left + i, l * gain4);
        store4(right + i, r * gain4);
    }
    int32_t signal = 0; // the tail's
    for (; i < n; ++i) {
        means[i] = static_cast<float>(sum(left[i], right[i]) / 2.0);
        signal += std::fabs(means[i]) > kSignalLevel;
        left[i] = static_cast<float>(left[i] * static_cast<double>(inGain));
        right[i] = static_cast<float>(right[i] * static_cast<double>(inGain));
    }

    double envelope = s->driveEnvelope, lowpass = s->driveLowpass, level1 = s->driveLowpassLevel;
    for (i = 0; i < n; ++i) {
        const double m = means[i];
        envelope = storedQuotientOfSumWithEps(envelopeN * envelope + std::fabs(m) / 2.0 + kEps, envelopeD,
                                              envelopeR);
        lowpass = storedQuotientPlus(lowpassN * lowpass + m, lowpassD, lowpassR, kEps);
        const double a = std::fabs(lowpass);
        level1 = storedQuotientPlus(levelN * level1 + a, levelD, levelR, kEps);
        envelopes[i] = static_cast<float>(envelope);
        offsets[i] = static_cast<float>(dcScale * (a - level1)); // dc, a stored value
    }
    s->driveEnvelope = static_cast<float>(envelope);
    s->driveLowpass = static_cast<float>(lowpass);
    s->driveLowpassLevel = static_cast<float>(level1);

    // Two samples of a channel share a pair of doubles; the four results of
    // a channel are rounded to floats together and the clip light counts
    // them as they are stored (36000 is exact as a float, so the test is
    // the one on the stored values).
    const float clipLevel = static_cast<float>(kClipLevel);
    const Float4 clip{clipLevel, clipLevel, clipLevel, clipLevel};
    Mask4 clips{};
    for (i = 0; i + 4 <= n; i += 4) {
        Stereo e0, e1, dc0, dc1, l0, l1, r0, r1;
        doubles(load4(envelopes + i), e0, e1);
        doubles(load4(offsets + i), dc0, dc1);
        doubles(load4(left + i), l0, l1);
        doubles(load4(right + i), r0, r1);
        const Stereo og0 = stored((2.0 - e0 / 32768.0) * outGain);
        const Stereo og1 = stored((2.0 - e1 / 32768.0) * outGain);
        const Float4 l = floats((driveShape(l0, e0, b) + dc0) * og0, (driveShape(l1, e1, b) + dc1) * og1);
        const Float4 r = floats((driveShape(r0, e0, b) + dc0) * og0, (driveShape(r1, e1, b) + dc1) * og1);
        store4(left + i, l);
        store4(right + i, r);
        clips -= (magnitude(l) > clip) | (magnitude(r) > clip); // a set lane is -1
    }
    int32_t clipped = 0; // the tail's
    for (; i < n; ++i) {
        const double e = envelopes[i];
        const double og = stored((2.0 - e / 32768.0) * outGain);
        const Stereo x = driveShape(Stereo{left[i], right[i]}, broadcast(e), b);
        output(left[i], right[i], (x + static_cast<double>(offsets[i])) * og);
        clipped += std::fabs(left[i]) > kClipLevel || std::fabs(right[i]) > kClipLevel;
    }
    static_assert(offsetof(EngineState, driveClipCount) ==
                  offsetof(EngineState, driveSignalCount) + sizeof(float));
    addCountPair(s, offsetof(EngineState, driveSignalCount), countPair(signals, clips, signal, clipped));
}

} // namespace

void driveChunk(float* left, float* right, int32_t n, EngineState* s, const EngineRate* rate) {
    // The one-pole lengths are 3000, 500 and 600 at 44100 Hz (constants
    // there), the same times at another rate.
    if (rate == nullptr)
        drive(left, right, n, s, 3000.0, 500.0, 600.0);
    else
        drive(left, right, n, s, rate->driveEnvelopeLength, rate->driveLowpassLength, rate->driveLevelLength);
}

// Refresh: a folded saturation of the mean, band-passed at the refresh
// tune, held within the mean's peak, mixed with its first and second
// differences and added to both channels. The saturation (feed-forward)
// runs four samples at a time before the filter's recurrence; at 44100 Hz
// the mix and the addition then run in one pass four samples at a time.
namespace {

// The refresh band over a chunk, sample by sample: the folded mean through
// the band-pass, held within the peak, each value stored into band.
// (peakN: the peak's one-pole length, 6000 at 44100 Hz.)
VE_ALWAYS_INLINE void refreshBand(const float* magnitudes, const float* folded, float* band, int32_t n,
                                  EngineState* s, double peakN) {
    // (Each pair of fields side by side in the state in one load.)
    static_assert(offsetof(EngineState, refreshC1) == offsetof(EngineState, refreshC0) + sizeof(float));
    static_assert(offsetof(EngineState, refreshY2) == offsetof(EngineState, refreshY1) + sizeof(float));
    static_assert(offsetof(EngineState, refreshPeak) == offsetof(EngineState, refreshBand) + sizeof(float));
    const Stereo c01 = loadFieldPair(s, offsetof(EngineState, refreshC0));
    const Stereo y12 = loadFieldPair(s, offsetof(EngineState, refreshY1));
    const Stereo bandPeak = loadFieldPair(s, offsetof(EngineState, refreshBand));
    const double c0 = c01[0], c1 = c01[1], c2 = s->refreshC2;
    const double peakD = peakN + 1.0, peakR = 1.0 / peakD;
    double peak = bandPeak[1], y1 = y12[0], y2 = y12[1], b = bandPeak[0];
    for (int32_t k = 0; k < n; ++k) {
        const double mag = magnitudes[k];
        peak = mag > peak ? mag : storedQuotient(peakN * peak + mag, peakD, peakR);
        const double y = stored(c0 * folded[k] - c1 * y1 - c2 * y2);
        b = stored(y - y2);
        y2 = y1;
        y1 = y;
        if (b > peak)
            b = peak;
        if (b < -peak)
            b = -peak;
        band[k] = static_cast<float>(b);
    }
    s->refreshPeak = static_cast<float>(peak);
    s->refreshY1 = static_cast<float>(y1);
    s->refreshY2 = static_cast<float>(y2);
    s->refreshBand = static_cast<float>(b);
}

// The mix's factors: each sample adds intensity (drive b + slope d1 + shape d2).
struct RefreshMix {
    double intensity, drive, shape, slope;
};
RefreshMix refreshMix(const EngineState* s) {
    const double shape = s->refreshShape;
    return {6.0 * s->refreshIntensity, s->refreshDrive, shape, 1.0 - shape};
}

// At 44100 Hz: d1 is the band's difference from the sample before, d2 that
// of d1, with the kept previous band and difference before the first
// sample; each sample's addition (rounded to a float) is added to both
// channels, and the clip light counts the sums as they are stored. Returns
// the clip counts.
//
// Four samples a step, two pairs in double: the pair before each pair of
// bands, and of first differences, is taken from the values already at hand
// (the same stored differences) by one shuffle. A float plus a float
// rounded to float is one single-precision sum, so the addition runs in
// single precision (36000 is exact as a float, so the clip test is the one
// on the stored values). The tail samples run one at a time in both lanes
// of the same vectors (the same operations; no scalar copies of the
// factors to keep).
VE_ALWAYS_INLINE Mask4 mixAndAdd(float* left, float* right, const float* band, int32_t n, EngineState* s) {
    // The factors of refreshMix in both lanes (drive and shape, and the
    // kept band and difference, are side by side in the state).
    static_assert(offsetof(EngineState, refreshShape) == offsetof(EngineState, refreshDrive) + sizeof(float));
    static_assert(offsetof(EngineState, refreshSlopePrev) ==
                  offsetof(EngineState, refreshBandPrev) + sizeof(float));
    const Stereo driveShape = loadFieldPair(s, offsetof(EngineState, refreshDrive));
    const Stereo drive = __builtin_shufflevector(driveShape, driveShape, 0, 0);
    const Stereo shape = __builtin_shufflevector(driveShape, driveShape, 1, 1);
    const Stereo slope = 1.0 - shape, intensity = broadcast(6.0 * s->refreshIntensity);
    const float clipLevel = static_cast<float>(kClipLevel); // a whole number, exact as a float
    const Float4 clip{clipLevel, clipLevel, clipLevel, clipLevel};
    // Lane 1 of last and lastD1: the band and the difference before the step.
    const Stereo kept = loadFieldPair(s, offsetof(EngineState, refreshBandPrev));
    Stereo last = __builtin_shufflevector(kept, kept, 0, 0), lastD1 = kept;
    Mask4 clips{};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Stereo now0 = load2(band + i), now1 = load2(band + i + 2);
        const Stereo d10 = stored(now0 - __builtin_shufflevector(last, now0, 1, 2));
        const Stereo d11 = stored(now1 - __builtin_shufflevector(now0, now1, 1, 2));
        const Stereo d20 = stored(d10 - __builtin_shufflevector(lastD1, d10, 1, 2));
        const Stereo d21 = stored(d11 - __builtin_shufflevector(d10, d11, 1, 2));
        const Float4 a = floats(intensity * (drive * now0 + slope * d10 + shape * d20),
                                intensity * (drive * now1 + slope * d11 + shape * d21));
        const Float4 l = load4(left + i) + a, r = load4(right + i) + a;
        store4(left + i, l);
        store4(right + i, r);
        clips -= (magnitude(l) > clip) | (magnitude(r) > clip); // a set lane is -1
        last = now1;
        lastD1 = d11;
    }
    if (i < n) {
        int32_t clipped = 0;
        for (; i < n; ++i) {
            const Stereo now = broadcast(band[i]);
            const Stereo d1 = stored(now - __builtin_shufflevector(last, last, 1, 1));
            const Stereo d2 = stored(d1 - __builtin_shufflevector(lastD1, lastD1, 1, 1));
            const float a = static_cast<float>((intensity * (drive * now + slope * d1 + shape * d2))[0]);
            left[i] += a;
            right[i] += a;
            clipped += std::fabs(left[i]) > kClipLevel || std::fabs(right[i]) > kClipLevel;
            last = now;
            lastD1 = d1;
        }
        addToLane0(clips, clipped);
    }
    storeFieldPair(s, offsetof(EngineState, refreshBandPrev), __builtin_shufflevector(last, lastD1, 1, 3));
    return clips;
}

// At another rate the differences are taken over the same time as at 44100
// Hz, 1/44100 s, from the band values interpolated linearly between the
// samples (kept in the rate's ring from call to call), so the mix keeps its
// level and phase. b holds the ring's values before the chunk's band; each
// sample's addition goes to added.
void ratedMix(const float* b, float* added, int32_t n, EngineState* s, EngineRate* rate) {
    const RefreshMix mix = refreshMix(s);
    const double intensity = mix.intensity, drive = mix.drive, shape = mix.shape, slope = mix.slope;
    // The band 1/44100 s and 2/44100 s back: whole samples i1, i2 and
    // the fractions f1, f2 towards the next older one.
    const double r = rate->ratio;
    const int i1 = static_cast<int>(r), i2 = static_cast<int>(2.0 * r);
    const double f1 = r - i1, f2 = 2.0 * r - i2;
    // Two samples at a time (no recurrence here), then the last one alone.
    int32_t k = 0;
    for (; k + 2 <= n; k += 2) {
        const Stereo now = load2(b + k);
        const Stereo back1 = (1.0 - f1) * load2(b + k - i1) + f1 * load2(b + k - i1 - 1);
        const Stereo back2 = (1.0 - f2) * load2(b + k - i2) + f2 * load2(b + k - i2 - 1);
        const Stereo d1 = stored(now - back1);
        const Stereo d2 = stored(d1 - stored(back1 - back2));
        store2(added + k, intensity * (drive * now + slope * d1 + shape * d2));
    }
    for (; k < n; ++k) {
        const double back1 = (1.0 - f1) * b[k - i1] + f1 * b[k - i1 - 1];
        const double back2 = (1.0 - f2) * b[k - i2] + f2 * b[k - i2 - 1];
        const double d1 = stored(b[k] - back1);
        const double d2 = stored(d1 - stored(back1 - back2));
        added[k] = static_cast<float>(intensity * (drive * b[k] + slope * d1 + shape * d2));
    }
    if (n > 0) {
        s->refreshBandPrev = b[n - 1];
        s->refreshSlopePrev =
            static_cast<float>(stored(b[n - 1] - ((1.0 - f1) * b[n - 1 - i1] + f1 * b[n - 2 - i1])));
    }
}

// Each sample's addition added to both channels, four at a time in single
// precision as in mixAndAdd; returns the number of clipped samples.
int32_t addToBoth(float* left, float* right, const float* added, int32_t n) {
    int32_t i = 0;
    const float clipLevel = static_cast<float>(kClipLevel);
    const Float4 clip{clipLevel, clipLevel, clipLevel, clipLevel};
    Mask4 clips{};
    for (; i + 4 <= n; i += 4) {
        const Float4 a = load4(added + i);
        const Float4 l = load4(left + i) + a, r = load4(right + i) + a;
        store4(left + i, l);
        store4(right + i, r);
        clips -= (magnitude(l) > clip) | (magnitude(r) > clip);
    }
    int32_t clipped = sumLanes(clips);
    for (; i < n; ++i) {
        left[i] += added[i];
        right[i] += added[i];
        clipped += std::fabs(left[i]) > kClipLevel || std::fabs(right[i]) > kClipLevel;
    }
    return clipped;
}

// The chunk at another rate: the band after the rate's ring of earlier band
// values, the mix from both, the ring moved on; returns the clipped samples.
VE_OUT_OF_LINE int32_t ratedRefresh(float* left, float* right, const float* magnitudes, const float* folded,
                                    int32_t n, EngineState* s, EngineRate* rate) {
    constexpr int kHistory = kRefreshHistory;
    float bands[kHistory + kChunk], added[kChunk];
    std::memcpy(bands, rate->refreshHistory, sizeof rate->refreshHistory);
    refreshBand(magnitudes, folded, bands + kHistory, n, s, rate->refreshPeakLength);
    ratedMix(bands + kHistory, added, n, s, rate);
    std::memcpy(rate->refreshHistory, bands + n, sizeof rate->refreshHistory);
    return addToBoth(left, right, added, n);
}

// The chunk at 44100 Hz with the rate's peak length (a rate of ratio 1),
// out of line: the plain chunk inlines the fixed one.
VE_OUT_OF_LINE Mask4 plainRefreshAt(float* left, float* right, const float* magnitudes, const float* folded,
                                    int32_t n, EngineState* s, const EngineRate* rate) {
    float band[kChunk];
    refreshBand(magnitudes, folded, band, n, s, rate->refreshPeakLength);
    return mixAndAdd(left, right, band, n, s);
}

} // namespace

void refreshChunk(float* left, float* right, int32_t n, EngineState* s, EngineRate* rate) {
    float magnitudes[kChunk], folded[kChunk];
    // w = 32767 (u - u^3): maximum at u = 1/sqrt(3), 0 at full scale, folds back beyond.
    // The mean and its signal light four at a time in single precision: the
    // float sum of two floats is stored(l + r) (see halfSums), half of
    // it is exact where it is compared or used (below the normal range it
    // is far under the signal level and under half a unit of eps), and
    // adding eps to it is the float sum again.
    int32_t i = 0;
    const Float4 eps{kEpsilon, kEpsilon, kEpsilon, kEpsilon};
    const Float4 level{4096.0f, 4096.0f, 4096.0f, 4096.0f};
    Mask4 signals{};
    for (; i + 4 <= n; i += 4) {
        const Float4 half = halfSums(load4(left + i), load4(right + i));
        signals -= magnitude(half) > level;
        const Float4 m = half + eps;
        store4(magnitudes + i, magnitude(m));
        Stereo low, high;
        doubles(m, low, high);
        low /= 32767.0;
        high /= 32767.0;
        store4(folded + i, floats(32767.0 * (low - low * low * low), 32767.0 * (high - high * high * high)));
    }
    if (i < n) {
        int32_t signal = 0;
        for (; i < n; ++i) {
            const double total = stored(sum(left[i], right[i]));
            signal += std::fabs(total / 2.0) > kSignalLevel;
            const double m = stored(total / 2.0 + kEps);
            magnitudes[i] = static_cast<float>(std::fabs(m));
            const double u = m / 32767.0;
            folded[i] = static_cast<float>(32767.0 * (u - u * u * u));
        }
        addToLane0(signals, signal);
    }
    Mask4 clips;
    if (rate == nullptr) {
        float band[kChunk];
        refreshBand(magnitudes, folded, band, n, s, 6000.0);
        clips = mixAndAdd(left, right, band, n, s);
    } else if (rate->ratio == 1.0) {
        clips = plainRefreshAt(left, right, magnitudes, folded, n, s, rate);
    } else {
        clips = Mask4{};
        addToLane0(clips, ratedRefresh(left, right, magnitudes, folded, n, s, rate));
    }
    static_assert(offsetof(EngineState, refreshClipCount) ==
                  offsetof(EngineState, refreshSignalCount) + sizeof(float));
    addCountPair(s, offsetof(EngineState, refreshSignalCount), countPair(signals, clips));
}

} // namespace engine_detail
