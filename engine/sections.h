// The per-sample sections of the chain: gate, compressor (with sidechain
// peaking filter, de-ess detector and monitor signal), drive and refresh.
// Inline so that the kernel's loop compiles into one body; the tests call
// them directly.
//
// Engine units throughout (full scale 32768). Each step's result is a
// 32-bit float, its expression is evaluated in double (see internal.h);
// helper terms that only abbreviate part of an expression (the drive's
// (|x| - e)^2 / 32768, the refresh's m / 32767) stay in double.
#pragma once

#include "engine/engine.h"
#include "engine/internal.h"

#include <cmath>

#if defined(__GNUC__)
#define VE_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define VE_ALWAYS_INLINE inline
#endif

namespace engine_detail {

// Both channels run the same arithmetic where a section treats them alike,
// so such steps compute them side by side in one vector of two doubles
// (lane 0 left, lane 1 right). Vector arithmetic is the same IEEE
// arithmetic per lane, so the results are the same bits as channel by
// channel; it halves the instructions.
using Stereo = double __attribute__((vector_size(16)));
using StereoFloat = float __attribute__((vector_size(8)));
using StereoMask = long long __attribute__((vector_size(16)));

// Rounds both lanes to 32-bit floats (a stored value) and back to double.
VE_ALWAYS_INLINE Stereo stored(Stereo v) {
    return __builtin_convertvector(__builtin_convertvector(v, StereoFloat), Stereo);
}

VE_ALWAYS_INLINE Stereo stereo(float left, float right) {
    return Stereo{left, right};
}

VE_ALWAYS_INLINE Stereo broadcast(double v) {
    return Stereo{v, v};
}

// Per lane: where mask is set a, elsewhere b (no branch).
VE_ALWAYS_INLINE Stereo select(StereoMask mask, Stereo a, Stereo b) {
    return reinterpret_cast<Stereo>((mask & reinterpret_cast<StereoMask>(a)) |
                                    (~mask & reinterpret_cast<StereoMask>(b)));
}

// Both lanes rounded to 32-bit floats and stored.
VE_ALWAYS_INLINE void output(float& left, float& right, Stereo y) {
    left = static_cast<float>(y[0]);
    right = static_cast<float>(y[1]);
}

// Constants of one processing call, fixed at its start.
struct BlockConstants {
    float gateFactor; // k = 1 / (A + 1), A = gateAttack
    float
        gateTarget; // T = (A / 150 + 1) x 32768: the envelope approaches T, so the gain settles at 1 + A/150
    float ratioShare; // Rq = compRatio / 4
};

VE_ALWAYS_INLINE BlockConstants makeBlockConstants(const EngineState* s) {
    BlockConstants c;
    const double attack = s->gateAttack;
    c.gateFactor = static_cast<float>(1.0 / (attack + 1.0));
    c.gateTarget = static_cast<float>((attack / 150.0 + 1.0) * 32768.0);
    c.ratioShare = static_cast<float>(static_cast<double>(s->compRatio) / 4.0);
    return c;
}

constexpr double kEps = kEpsilon;

// Gate: opens (one-pole approach towards T) while |mean + eps| exceeds the
// threshold, holds for gateHold samples after the detector falls to or
// below it, then decays by gateRelease per sample. One gain for both channels.
template <class S> VE_ALWAYS_INLINE void gateStep(float& left, float& right, S* s, const BlockConstants& c) {
    const float m = static_cast<float>((static_cast<double>(left) + right) / 2.0);
    const float x = static_cast<float>(std::fabs(m + kEps));
    if (x > kSignalLevel)
        s->gateSignalCount += 1.0f;
    if (x > s->gateThreshold) {
        s->gateEnvelope = static_cast<float>(
            (static_cast<double>(s->gateEnvelope) * s->gateAttack + c.gateTarget) * c.gateFactor);
        s->gateHoldCounter = 0.0f;
    } else {
        if (s->gateHoldCounter > s->gateHold)
            s->gateEnvelope = static_cast<float>(static_cast<double>(s->gateEnvelope) * s->gateRelease);
        s->gateHoldCounter = static_cast<float>(static_cast<double>(s->gateHoldCounter) + 1.0);
    }
    const float g = static_cast<float>(static_cast<double>(s->gateEnvelope) / 32768.0);
    s->gateGainMeter = g;
    left = static_cast<float>(static_cast<double>(left) * g);
    right = static_cast<float>(static_cast<double>(right) * g);
}

// Sidechain peaking filter on the detector path: a two-pole resonator whose
// y - y(n-2) is a band-pass at the sidechain frequency, its previous band
// output fed back by 4q (normalised by 1/(4q+1)); the band is added to
// (G > 0) or taken from (G < 0) the mean.
template <class S> VE_ALWAYS_INLINE float sidechainStep(float s0, S* s) {
    // Without feedback (4q = 0) s0 + 0 x bandPrev is s0 itself whenever s0 is
    // not zero and bandPrev is finite; the branch keeps bandPrev off the
    // dependency chain from one sample to the next without changing a bit.
    double fed = s0;
    if (!(s->sidechainFeedback == 0.0f && s0 != 0.0f && std::isfinite(s->sidechainBandPrev)))
        fed = s0 + static_cast<double>(s->sidechainFeedback) * s->sidechainBandPrev;
    const float x = static_cast<float>(fed * s->sidechainInputNorm + kEps);
    const float y = static_cast<float>(static_cast<double>(s->sidechainC0) * x -
                                       static_cast<double>(s->sidechainC1) * s->sidechainY1 -
                                       static_cast<double>(s->sidechainC2) * s->sidechainY2);
    const float band = static_cast<float>(static_cast<double>(y) - s->sidechainY2);
    s->sidechainY2 = s->sidechainY1;
    s->sidechainY1 = y;
    s->sidechainBandPrev = band;
    const float sc = static_cast<float>(
        (s0 + static_cast<double>(s->sidechainBoost) * s->sidechainBandGain * band) * s->sidechainOutputNorm);
    if (std::fabs(sc) > kClipLevel)
        s->sidechainClipCount += 1.0f;
    return sc;
}

// De-ess detector: a crude high-pass h = s - 0.166 x (sum of the last six
// inputs), a zero-crossing density that rises towards 32768 with every sign
// change of h and decays otherwise, and e = h r^5 (96 x gain + 48).
template <class S> VE_ALWAYS_INLINE float deEssStep(float s0, S* s) {
    const float* history = s->deEssHistory;
    const double sum =
        static_cast<double>(history[0]) + history[1] + history[2] + history[3] + history[4] + history[5];
    const float h = static_cast<float>(s0 - 0.166 * sum);
    const float prev = s->deEssPrevHigh;
    const bool crossing = (h > 0.0f && prev < 0.0f) || (h < 0.0f && prev > 0.0f); // zero counts as no sign
    if (crossing)
        s->deEssRate = static_cast<float>((500.0 * s->deEssRate + 32768.0) / 501.0);
    else
        s->deEssRate = static_cast<float>(static_cast<double>(s->deEssRate) * 900.0 / 901.0);
    s->deEssPrevHigh = h;
    for (int i = 5; i > 0; --i)
        s->deEssHistory[i] = s->deEssHistory[i - 1];
    s->deEssHistory[0] = s0;
    const float r = static_cast<float>(static_cast<double>(s->deEssRate) / 32768.0);
    const double r1 = r;
    return static_cast<float>(h * (r1 * r1 * r1 * r1 * r1) * (96.0 * s->sidechainGainRaw + 48.0));
}

// Compressor. Returns the monitor signal (sidechain output, or 0.33 x the
// de-ess detector), 0 when the sidechain is off.
template <class S>
VE_ALWAYS_INLINE float compressorStep(float& left, float& right, S* s, const BlockConstants& c) {
    const float s0 = static_cast<float>((static_cast<double>(left) + right) / 2.0 + kEps);
    if (std::fabs(s0) > kSignalLevel)
        s->compSignalCount += 1.0f;

    float d = s0;
    float monitor = 0.0f;
    if (s->sidechainOn == 1.0f) {
        if (s->sidechainAuto == 0.0f) {
            d = sidechainStep(s0, s);
            monitor = d;
        } else {
            d = deEssStep(s0, s);
            monitor = static_cast<float>(0.33 * d);
        }
    }

    // Reduction GR: overshoot of the detector level above the threshold.
    const double threshold = s->compThreshold;
    if (s->compAuto == 0.0f) {
        // Timed: one-pole envelope of length Att, level scaled by 1 + 0.0025 Att;
        // GR jumps up to a larger overshoot and otherwise decays by compRelease.
        const double x = std::fabs(d);
        const double att = s->compAttack;
        // With Att = 0 the envelope is |d| itself ((x + env x 0) / 1 = x for a
        // finite envelope); the branch spares the division chain per sample.
        if (att == 0.0 && std::isfinite(s->compEnvelope))
            s->compEnvelope = static_cast<float>(x);
        else
            s->compEnvelope =
                static_cast<float>((x + static_cast<double>(s->compEnvelope) * att) / (att + 1.0));
        const float level = static_cast<float>(static_cast<double>(s->compEnvelope) * (1.0 + 0.0025 * att));
        const float over = level > threshold ? static_cast<float>(level - threshold) : 0.0f;
        s->compReduction = over > s->compReduction
                               ? over
                               : static_cast<float>(static_cast<double>(s->compReduction) * s->compRelease);
    } else {
        // Automatic: GR approaches 3 x overshoot with a time constant of about 5000 samples.
        const double x = std::fabs(d);
        const float over = x > threshold ? static_cast<float>(x - threshold) : 0.0f;
        s->compReduction = static_cast<float>((5000.0 * s->compReduction + 3.0 * over) / 5001.0);
    }

    const double gr = s->compReduction;
    const double ratio = s->compRatio;
    float gain;
    if (ratio >= 0.0) {
        // Compression: gain falls linearly from compGain to compGain (1 - 0.75 Rq) at GR = 8192.
        float t = static_cast<float>((32768.0 - 4.0 * gr) / 32768.0);
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        s->compGainMeter = static_cast<float>((32768.0 - gr * ratio) / 32768.0);
        gain = static_cast<float>(s->compGain * (0.25 + 0.75 * (1.0 - c.ratioShare * (1.0 - t))));
    } else {
        // Expansion: 0.25 compGain when quiet, rising to compGain at GR = 32768 / (R + 8).
        float u = static_cast<float>((ratio + 8.0) * gr / 32768.0);
        u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        s->compGainMeter = u;
        gain = static_cast<float>(s->compGain * (0.25 + 0.75 * u));
    }
    left = static_cast<float>(static_cast<double>(left) * gain);
    right = static_cast<float>(static_cast<double>(right) * gain);

    // Level change of the mean through the compressor, largest magnitude kept.
    const float change = static_cast<float>(
        (std::fabs((static_cast<double>(left) + right) / 2.0) - std::fabs(static_cast<double>(s0))) /
        32768.0);
    if (std::fabs(change) > std::fabs(s->compLevelChange))
        s->compLevelChange = change;

    if (std::fabs(left) > kClipLevel || std::fabs(right) > kClipLevel)
        s->compClipCount += 1.0f;
    return monitor;
}

// Bends one channel beyond +-e towards the axis: x -/+ b (|x| - e)^2 / 32768.
// (q is a subexpression here, not a stored value: with e = 0 and b = 1,
// 32767 comes out just under 1.)
VE_ALWAYS_INLINE float driveShape(float x, double e, double b) {
    const double q = (std::fabs(x) - e) * (std::fabs(x) - e) / 32768.0;
    if (x > e)
        return static_cast<float>(x - b * q);
    if (x < -e)
        return static_cast<float>(x + b * q);
    return x;
}

// driveShape for both channels at once, without branches (the signal crosses
// +-e all the time, so a branch per channel would often be mispredicted).
// Each lane holds a 32-bit float; where neither bound is passed it is
// returned as it is.
VE_ALWAYS_INLINE Stereo driveShapeStereo(Stereo x, double e, double b) {
    const Stereo magnitude = reinterpret_cast<Stereo>(reinterpret_cast<StereoMask>(x) &
                                                      ~reinterpret_cast<StereoMask>(broadcast(-0.0)));
    const Stereo over = magnitude - e;
    const Stereo q = over * over / 32768.0;
    const Stereo bent = select(x > e, x - b * q, select(x < -e, x + b * q, x));
    return stored(bent);
}

// Drive: waveshaping around a slow envelope of |mean|/2, a bias offset from
// the low-frequency level, and an output factor 2 - e/32768 that falls as
// the level rises.
template <class S> VE_ALWAYS_INLINE void driveStep(float& left, float& right, S* s) {
    const float m = static_cast<float>((static_cast<double>(left) + right) / 2.0);
    if (std::fabs(m) > kSignalLevel)
        s->driveSignalCount += 1.0f;
    s->driveEnvelope = static_cast<float>((3000.0 * s->driveEnvelope + std::fabs(m) / 2.0 + kEps) / 3001.0);
    const double e = s->driveEnvelope;
    const double b = s->driveBias;
    // (A float times a float, rounded to float: one single-precision multiply.)
    const float inLeft = static_cast<float>(static_cast<double>(left) * s->driveInGain);
    const float inRight = static_cast<float>(static_cast<double>(right) * s->driveInGain);
    const Stereo x = driveShapeStereo(stereo(inLeft, inRight), e, b);

    s->driveLowpass = static_cast<float>((500.0 * s->driveLowpass + m) / 501.0 + kEps);
    const double a = std::fabs(static_cast<double>(s->driveLowpass));
    s->driveLowpassLevel = static_cast<float>((600.0 * s->driveLowpassLevel + a) / 601.0 + kEps);
    const float dc = static_cast<float>(-5.0 * b * (a - s->driveLowpassLevel));

    const float og = static_cast<float>((2.0 - e / 32768.0) * s->driveOutGain);
    output(left, right, (x + static_cast<double>(dc)) * static_cast<double>(og));
    if (std::fabs(left) > kClipLevel || std::fabs(right) > kClipLevel)
        s->driveClipCount += 1.0f;
}

// Refresh: a folded saturation of the mean, band-passed at the refresh
// tune, held within the mean's peak, mixed with its first and second
// differences and added to both channels.
template <class S> VE_ALWAYS_INLINE void refreshStep(float& left, float& right, S* s) {
    const float sum = static_cast<float>(static_cast<double>(left) + right);
    if (std::fabs(sum / 2.0) > kSignalLevel)
        s->refreshSignalCount += 1.0f;
    const float m = static_cast<float>(sum / 2.0 + kEps);
    const double magnitude = std::fabs(m);
    float peak = s->refreshPeak;
    peak = magnitude > peak ? static_cast<float>(magnitude)
                            : static_cast<float>((6000.0 * peak + magnitude) / 6001.0);
    s->refreshPeak = peak;

    // w = 32767 (u - u^3): maximum at u = 1/sqrt(3), 0 at full scale, folds back beyond.
    const double u = m / 32767.0;
    const float w = static_cast<float>(32767.0 * (u - u * u * u));

    const float y = static_cast<float>(static_cast<double>(s->refreshC0) * w -
                                       static_cast<double>(s->refreshC1) * s->refreshY1 -
                                       static_cast<double>(s->refreshC2) * s->refreshY2);
    float band = static_cast<float>(static_cast<double>(y) - s->refreshY2);
    s->refreshY2 = s->refreshY1;
    s->refreshY1 = y;
    if (band > peak)
        band = peak;
    if (band < -peak)
        band = -peak;
    s->refreshBand = band;

    const float d1 = static_cast<float>(static_cast<double>(band) - s->refreshBandPrev);
    s->refreshBandPrev = band;
    const float d2 = static_cast<float>(static_cast<double>(d1) - s->refreshSlopePrev);
    s->refreshSlopePrev = d1;

    const double shape = s->refreshShape;
    const float added =
        static_cast<float>(6.0 * s->refreshIntensity *
                           (static_cast<double>(s->refreshDrive) * band + (1.0 - shape) * d1 + shape * d2));
    left = static_cast<float>(static_cast<double>(left) + added);
    right = static_cast<float>(static_cast<double>(right) + added);
    if (std::fabs(left) > kClipLevel || std::fabs(right) > kClipLevel)
        s->refreshClipCount += 1.0f;
}

// The fields each section reads and writes. The kernel copies them into a
// local record of the same names for the length of a chunk, so that the
// section's memories stay in registers while it runs (the step functions
// above are templates over the record type and also run on EngineState).
// clang-format off
#define VE_GATE_FIELDS(X)                                                                  \
    X(gateThreshold) X(gateAttack) X(gateHold) X(gateRelease) X(gateEnvelope)              \
    X(gateHoldCounter) X(gateSignalCount) X(gateGainMeter)
#define VE_COMPRESSOR_FIELDS(X)                                                            \
    X(compThreshold) X(compRatio) X(compGain) X(compAuto) X(compAttack) X(compRelease)     \
    X(sidechainOn) X(sidechainAuto) X(sidechainFeedback) X(sidechainBandGain)              \
    X(sidechainInputNorm) X(sidechainBoost) X(sidechainOutputNorm) X(sidechainGainRaw)     \
    X(sidechainC0) X(sidechainC1) X(sidechainC2) X(compEnvelope) X(compReduction)          \
    X(sidechainY1) X(sidechainY2) X(sidechainBandPrev) X(deEssPrevHigh) X(deEssRate)       \
    X(compSignalCount) X(compClipCount) X(sidechainClipCount) X(compGainMeter)             \
    X(compLevelChange) X(deEssHistory[0]) X(deEssHistory[1]) X(deEssHistory[2])            \
    X(deEssHistory[3]) X(deEssHistory[4]) X(deEssHistory[5])
#define VE_DRIVE_FIELDS(X)                                                                 \
    X(driveInGain) X(driveBias) X(driveOutGain) X(driveEnvelope) X(driveLowpass)           \
    X(driveLowpassLevel) X(driveSignalCount) X(driveClipCount)
#define VE_REFRESH_FIELDS(X)                                                               \
    X(refreshDrive) X(refreshShape) X(refreshIntensity) X(refreshC0) X(refreshC1)          \
    X(refreshC2) X(refreshPeak) X(refreshY1) X(refreshY2) X(refreshBand) X(refreshBandPrev) \
    X(refreshSlopePrev) X(refreshSignalCount) X(refreshClipCount)
// clang-format on

#define VE_DECLARE_FIELD(name) float name;
#define VE_COPY_FIELD(name) to.name = from.name;

struct GateFields {
    VE_GATE_FIELDS(VE_DECLARE_FIELD)
};
struct CompressorFields {
    float deEssHistory[6];
    float compThreshold, compRatio, compGain, compAuto, compAttack, compRelease, sidechainOn, sidechainAuto,
        sidechainFeedback, sidechainBandGain, sidechainInputNorm, sidechainBoost, sidechainOutputNorm,
        sidechainGainRaw, sidechainC0, sidechainC1, sidechainC2, compEnvelope, compReduction, sidechainY1,
        sidechainY2, sidechainBandPrev, deEssPrevHigh, deEssRate, compSignalCount, compClipCount,
        sidechainClipCount, compGainMeter, compLevelChange;
};
struct DriveFields {
    VE_DRIVE_FIELDS(VE_DECLARE_FIELD)
};
struct RefreshFields {
    VE_REFRESH_FIELDS(VE_DECLARE_FIELD)
};

template <class To, class From> VE_ALWAYS_INLINE void copyGateFields(To& to, const From& from) {
    VE_GATE_FIELDS(VE_COPY_FIELD)
}
template <class To, class From> VE_ALWAYS_INLINE void copyCompressorFields(To& to, const From& from) {
    VE_COMPRESSOR_FIELDS(VE_COPY_FIELD)
}
template <class To, class From> VE_ALWAYS_INLINE void copyDriveFields(To& to, const From& from) {
    VE_DRIVE_FIELDS(VE_COPY_FIELD)
}
template <class To, class From> VE_ALWAYS_INLINE void copyRefreshFields(To& to, const From& from) {
    VE_REFRESH_FIELDS(VE_COPY_FIELD)
}

} // namespace engine_detail
