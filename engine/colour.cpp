// Drive and refresh, the two colouring sections after the second equalizer.
#include "engine/sections.h"

#include <cstring>

namespace engine_detail {

// Drive: waveshaping around a slow envelope of |mean|/2, a bias offset from
// the low-frequency level, and an output factor 2 - e/32768 that falls as
// the level rises. The three one-poles run sample by sample first, keeping
// each sample's envelope and offset; the shaping and the output factor
// (feed-forward) then run two samples of a channel at a time.
void driveChunk(float* left, float* right, int32_t n, EngineState* s, const EngineRate* rate) {
    const double b = s->driveBias, outGain = s->driveOutGain;
    const float inGain = s->driveInGain;
    // One-pole lengths N (3000, 500 and 600 at 44100 Hz), divisors N + 1.
    const double envelopeN = rate ? rate->driveEnvelopeLength : 3000.0;
    const double lowpassN = rate ? rate->driveLowpassLength : 500.0;
    const double levelN = rate ? rate->driveLevelLength : 600.0;
    const double envelopeD = envelopeN + 1.0, lowpassD = lowpassN + 1.0, levelD = levelN + 1.0;
    const double envelopeR = 1.0 / envelopeD, lowpassR = 1.0 / lowpassD, levelR = 1.0 / levelD;
    const double dcScale = -5.0 * b;
    double envelope = s->driveEnvelope, lowpass = s->driveLowpass, level = s->driveLowpassLevel;
    float means[kChunk], offsets[kChunk];
    float* envelopes = means; // each mean is read before its envelope is written
    const int32_t signal = storeHalfSums(left, right, means, n);
    for (int32_t i = 0; i < n; ++i) {
        const double m = means[i];
        envelope = storedQuotientOfSumWithEps(envelopeN * envelope + std::fabs(m) / 2.0 + kEps, envelopeD,
                                              envelopeR);
        lowpass = storedQuotientPlus(lowpassN * lowpass + m, lowpassD, lowpassR, kEps);
        const double a = std::fabs(lowpass);
        level = storedQuotientPlus(levelN * level + a, levelD, levelR, kEps);
        envelopes[i] = static_cast<float>(envelope);
        offsets[i] = static_cast<float>(dcScale * (a - level)); // dc, a stored value
    }
    // x = stored(channel x inGain): a float times a float is exact in
    // double, so rounding it once is the single-precision product.
    int32_t i = 0;
    const Float4 gain4{inGain, inGain, inGain, inGain};
    for (; i + 4 <= n; i += 4) {
        store4(left + i, load4(left + i) * gain4);
        store4(right + i, load4(right + i) * gain4);
    }
    for (; i < n; ++i) {
        left[i] = static_cast<float>(left[i] * static_cast<double>(inGain));
        right[i] = static_cast<float>(right[i] * static_cast<double>(inGain));
    }
    for (i = 0; i + 2 <= n; i += 2) {
        const Stereo e = load2(envelopes + i), dc = load2(offsets + i);
        const Stereo og = stored((2.0 - e / 32768.0) * outGain);
        store2(left + i, (driveShape(load2(left + i), e, b) + dc) * og);
        store2(right + i, (driveShape(load2(right + i), e, b) + dc) * og);
    }
    for (; i < n; ++i) {
        const double e = envelopes[i];
        const double og = stored((2.0 - e / 32768.0) * outGain);
        const Stereo x = driveShape(Stereo{left[i], right[i]}, broadcast(e), b);
        output(left[i], right[i], (x + static_cast<double>(offsets[i])) * og);
    }
    s->driveEnvelope = static_cast<float>(envelope);
    s->driveLowpass = static_cast<float>(lowpass);
    s->driveLowpassLevel = static_cast<float>(level);
    addCount(s->driveSignalCount, signal);
    addCount(s->driveClipCount, countClips(left, right, n));
}

// Refresh: a folded saturation of the mean, band-passed at the refresh
// tune, held within the mean's peak, mixed with its first and second
// differences and added to both channels. The saturation (feed-forward)
// runs two samples at a time before the filter's recurrence, the addition
// four at a time after it.
namespace {

// The refresh band over a chunk: the folded mean through the band-pass, held
// within the peak, and each sample's addition to the channels. At 44100 Hz
// the differences are those of successive samples; at another rate
// (kRated) they are taken over the same time, 1/44100 s, from the band
// values interpolated linearly between the samples (kept in the rate's ring
// from call to call), so the mix keeps its level and phase.
template <bool kRated>
void refreshFilter(const float* magnitudes, const float* folded, float* added, int32_t n, EngineState* s,
                   EngineRate* rate) {
    const double c0 = s->refreshC0, c1 = s->refreshC1, c2 = s->refreshC2;
    const double intensity = 6.0 * s->refreshIntensity, drive = s->refreshDrive, shape = s->refreshShape;
    const double slope = 1.0 - shape;
    const double peakN = rate ? rate->refreshPeakLength : 6000.0, peakD = peakN + 1.0, peakR = 1.0 / peakD;
    double peak = s->refreshPeak, y1 = s->refreshY1, y2 = s->refreshY2;
    double band = s->refreshBand, bandPrev = s->refreshBandPrev, slopePrev = s->refreshSlopePrev;
    constexpr int kHistory = kRefreshHistory;
    float bands[kHistory + kChunk];
    if constexpr (kRated)
        std::memcpy(bands, rate->refreshHistory, sizeof rate->refreshHistory);
    for (int32_t k = 0; k < n; ++k) {
        const double mag = magnitudes[k];
        peak = mag > peak ? mag : storedQuotient(peakN * peak + mag, peakD, peakR);
        const double y = stored(c0 * folded[k] - c1 * y1 - c2 * y2);
        band = stored(y - y2);
        y2 = y1;
        y1 = y;
        if (band > peak)
            band = peak;
        if (band < -peak)
            band = -peak;
        bands[kHistory + k] = static_cast<float>(band);
    }
    if constexpr (!kRated) {
        // The mix, off the recurrence and two samples at a time: d1 is the
        // band's difference from the sample before, d2 that of d1, with the
        // kept previous band and difference before the first sample.
        float* b = bands + kHistory;
        b[-1] = static_cast<float>(bandPrev);
        // The pair before each pair of bands, and of first differences, is
        // taken from the previous step's values (the same stored
        // differences) instead of being loaded and computed again: last and
        // lastD1 end in the band and the difference before the pair.
        int32_t k = 0;
        Stereo last{}, lastD1{};
        if (n > 0) {
            const double d1 = stored(b[0] - bandPrev);
            const double d2 = stored(d1 - slopePrev);
            added[0] = static_cast<float>(intensity * (drive * b[0] + slope * d1 + shape * d2));
            slopePrev = d1;
            last = broadcast(b[0]);
            lastD1 = broadcast(d1);
            k = 1;
        }
        for (; k + 2 <= n; k += 2) {
            const Stereo now = load2(b + k), before = __builtin_shufflevector(last, now, 1, 2);
            const Stereo d1 = stored(now - before);
            const Stereo d2 = stored(d1 - __builtin_shufflevector(lastD1, d1, 1, 2));
            store2(added + k, intensity * (drive * now + slope * d1 + shape * d2));
            last = now;
            lastD1 = d1;
        }
        for (; k < n; ++k) {
            const double d1 = stored(sum(b[k], -b[k - 1]));
            const double d2 = stored(d1 - stored(sum(b[k - 1], -b[k - 2])));
            added[k] = static_cast<float>(intensity * (drive * b[k] + slope * d1 + shape * d2));
        }
        if (n > 1)
            slopePrev = stored(sum(b[n - 1], -b[n - 2]));
        if (n > 0)
            bandPrev = b[n - 1];
    }
    if constexpr (kRated) {
        // The band 1/44100 s and 2/44100 s back: whole samples i1, i2 and
        // the fractions f1, f2 towards the next older one.
        const double r = rate->ratio;
        const int i1 = static_cast<int>(r), i2 = static_cast<int>(2.0 * r);
        const double f1 = r - i1, f2 = 2.0 * r - i2;
        const float* b = bands + kHistory;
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
            bandPrev = b[n - 1];
            slopePrev = stored(b[n - 1] - ((1.0 - f1) * b[n - 1 - i1] + f1 * b[n - 2 - i1]));
        }
        std::memcpy(rate->refreshHistory, bands + n, sizeof rate->refreshHistory);
    }
    s->refreshPeak = static_cast<float>(peak);
    s->refreshY1 = static_cast<float>(y1);
    s->refreshY2 = static_cast<float>(y2);
    s->refreshBand = static_cast<float>(band);
    s->refreshBandPrev = static_cast<float>(bandPrev);
    s->refreshSlopePrev = static_cast<float>(slopePrev);
}

} // namespace

void refreshChunk(float* left, float* right, int32_t n, EngineState* s, EngineRate* rate) {
    float magnitudes[kChunk], folded[kChunk], added[kChunk];
    int32_t signal = 0;
    // w = 32767 (u - u^3): maximum at u = 1/sqrt(3), 0 at full scale, folds back beyond.
    // The mean and its signal light four at a time in single precision: the
    // float sum of two floats is stored(l + r) (see storeHalfSums), half of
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
        const Stereo low = __builtin_convertvector(__builtin_shufflevector(m, m, 0, 1), Stereo) / 32767.0;
        const Stereo high = __builtin_convertvector(__builtin_shufflevector(m, m, 2, 3), Stereo) / 32767.0;
        store2(folded + i, 32767.0 * (low - low * low * low));
        store2(folded + i + 2, 32767.0 * (high - high * high * high));
    }
    signal += sumLanes(signals);
    for (; i < n; ++i) {
        const double total = stored(sum(left[i], right[i]));
        signal += std::fabs(total / 2.0) > kSignalLevel;
        const double m = stored(total / 2.0 + kEps);
        magnitudes[i] = static_cast<float>(std::fabs(m));
        const double u = m / 32767.0;
        folded[i] = static_cast<float>(32767.0 * (u - u * u * u));
    }
    addCount(s->refreshSignalCount, signal);

    if (rate != nullptr && rate->ratio != 1.0)
        refreshFilter<true>(magnitudes, folded, added, n, s, rate);
    else
        refreshFilter<false>(magnitudes, folded, added, n, s, rate);

    // A float plus a float rounded to float is one single-precision sum. The
    // clip light counts the sums as they are stored (countClips in the same
    // pass).
    i = 0;
    const float clipLevel = static_cast<float>(kClipLevel); // a whole number, exact as a float
    const Float4 clip{clipLevel, clipLevel, clipLevel, clipLevel};
    Mask4 clips{};
    for (; i + 4 <= n; i += 4) {
        const Float4 a = load4(added + i);
        const Float4 l = load4(left + i) + a, r = load4(right + i) + a;
        store4(left + i, l);
        store4(right + i, r);
        clips -= (magnitude(l) > clip) | (magnitude(r) > clip); // a set lane is -1
    }
    int32_t clipped = sumLanes(clips);
    for (; i < n; ++i) {
        left[i] += added[i];
        right[i] += added[i];
        clipped += std::fabs(left[i]) > kClipLevel || std::fabs(right[i]) > kClipLevel;
    }
    addCount(s->refreshClipCount, clipped);
}

} // namespace engine_detail
