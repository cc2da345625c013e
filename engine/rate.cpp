// The chain at a sample rate fs other than 44100 Hz: every coefficient the
// settings application derives at 44100 Hz, turned into the one that keeps
// its time in seconds or its frequency in hertz at fs. With r = fs / 44100:
//
// coefficient (field)     at 44100 Hz            meaning                    at fs
// gate attack A           0..150 (setting)       one-pole A/(A+1),          lengthAt(A); the target
//   (gateAttack)                                 0..3.4 ms                  1 + A/150 keeps A
// gate hold (gateHold)    0..88200 samples       release starts (floor(hold) (hold + 2) r - 2
//                                                + 2) / 44100 s after the
//                                                last sample above
// gate release            0.9995..0.999999       decay per sample,          p^(1/r) (in double)
//   (gateRelease)                                1/e in 45 ms .. 23 s
// compressor attack Att   0..800 (setting)       one-pole, 0..18 ms         lengthAt(Att); the level
//   (compAttack)                                                            scale 1 + 0.0025 Att keeps Att
// compressor release      0.9995..0.999999       decay per sample           p^(1/r) (in double)
// automatic reduction     5000                   one-pole, 113 ms           lengthAt(5000)
// drive envelope          3000                   one-pole, 68 ms            lengthAt(3000)
// drive low-pass          500                    one-pole, 11 ms            lengthAt(500)
// drive low-pass level    600                    one-pole, 14 ms            lengthAt(600)
// refresh peak falling    6000                   one-pole, 136 ms           lengthAt(6000)
// refresh differences     band - band 1 sample   first and second           over 1/44100 s: the band r
//                         back, twice            difference over 1/44100 s  and 2r samples back,
//                                                                           interpolated linearly
// de-ess high-pass        s - 0.166 x (last 6)   inputs 0.5..6.5 samples    inputs 0.5 r..6.5 r samples
//                                                (11..147 us) back          back (weights by overlap),
//                                                                           scale 0.166 / r
// de-ess density falling  900 (x 900/901)        decay per sample, 20 ms    lengthAt(900)
// de-ess density rising   500/501 at a crossing  a step per sign change     the same step, with the decay
//                                                (no decay at that sample)  a crossing sample skips given
//                                                                           back: divisor 501 / m,
//                                                                           m = (901/900)^(c (1 - 1/r)),
//                                                                           c = kSkippedDecayShareAbove
//                                                                           (0.85), Below (0) under 44.1
// equalizer length F and  F 0..110.5, G 0..32    one-pole stages F/(F+1):   equalizerAt: the F (in the band
//   gain G (eq1, eq2;     (settings)             corner 63 Hz .. flat; G    modes also G) whose routine
//   weight 1 / (F + 1))                          the level (band modes:     differs least (largest dB) from
//                                                the band's height)         the 44100 Hz one at third-octave
//                                                                           centres 100 Hz .. 12.5 kHz
// band-pass tables        c0, c1, c2 per entry   centre and -3 dB edges:    the same edges in hertz:
//   (sidechain, refresh,  (prototypes 60 Hz ..   B = 2 atan(a),             a' = tan((w2' - w1') / 2),
//   bandPrototypes)       15 kHz)                cos((w1 + w2) / 2) =       cos w0' = cos((w1' + w2') / 2)
//                                                cos w0 cos(B / 2)          / cos(B' / 2); an upper edge
//                                                                           above 0.95 x Nyquist is held
//                                                                           there (22050, 32000 Hz)
//
// lengthAt(N) = p' / (1 - p') with p' = (N / (N + 1))^(1/r): the one-pole
// y = (N y + x) / (N + 1) with the same decay per second.
//
// At exactly 44100 Hz every function returns its argument, so the values are
// the plain settings application's bits.
#include "engine/engine.h"
#include "engine/internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace engine_detail {

// The share of the skipped decay a crossing gives back. All of it (1) would
// be exact if the sign changes of the samples were the same events at every
// rate; but two crossings between two samples count as none, so the samples
// at 44100 Hz show fewer of them in hiss than those at a higher rate (and
// more than those at a lower one), and the density weighs that fifth-power in
// the detector. Above 44100 Hz 0.85 is the share that keeps the de-esser's
// level envelope within 1 dB of 44100 Hz's on hiss of 3.5 to 11 kHz from 48
// to 192 kHz (measured: 0.93 and above fail at 192 kHz, 0 fails everywhere
// above 48 kHz); below it the missed crossings already stand for the skipped
// decay, and 0 is the share that does (at 32 kHz: 96 % of the frames within
// 1 dB with 0, 87 % with 0.4, 75 % with 0.85).
constexpr double kSkippedDecayShareAbove = 0.85;
constexpr double kSkippedDecayShareBelow = 0.0;

double onePoleLengthAt(double length, double ratio) {
    if (ratio == 1.0 || !(length > 0.0) || !std::isfinite(length))
        return length;
    const double x = -std::log1p(1.0 / length) / ratio; // ln of the pole at fs
    return std::exp(x) / -std::expm1(x);
}

double factorAt(double factor, double ratio) {
    if (ratio == 1.0 || !(factor > 0.0) || !std::isfinite(factor))
        return factor;
    return std::exp(std::log1p(factor - 1.0) / ratio);
}

double holdAt(double hold, double ratio) {
    if (ratio == 1.0)
        return hold;
    return (hold + 2.0) * ratio - 2.0;
}

namespace {

// Complex numbers in plain arithmetic (std::complex's operators check for
// infinities on every product, which made a search take 25 us).
struct Complex {
    double re, im;
};
inline Complex operator+(Complex a, Complex b) {
    return {a.re + b.re, a.im + b.im};
}
inline Complex operator-(Complex a, Complex b) {
    return {a.re - b.re, a.im - b.im};
}
inline Complex operator*(Complex a, Complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Complex operator*(double a, Complex b) {
    return {a * b.re, a * b.im};
}
inline Complex operator/(Complex a, Complex b) {
    const double d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
inline double norm(Complex a) {
    return a.re * a.re + a.im * a.im;
}
inline Complex unitAt(double w) { // e^(-jw), z^-1 at w
    return {std::cos(w), -std::sin(w)};
}

// The power response of one equalizer routine (see equalizer.cpp) with pole
// p at z^-1 = zInv, ignoring the epsilon offsets and the output factor of
// the cascade modes.
double equalizerPower(int kind, double p, double q, double gain, Complex zInv) {
    const Complex one{1.0, 0.0};
    const double a = 1.0 - p;
    const Complex pole = one - p * zInv;
    const Complex stage = Complex{a, 0.0} / pole;
    Complex h;
    if (kind <= 1) {
        const Complex square = stage * stage;
        const Complex blend = q * (square * square) + (1.0 - q) * stage;
        h = kind == 0 ? blend : one - blend;
    } else {
        const double k = kind == 2 ? 1.83 * q : 1.8 * q;
        const double g = kind == 2 ? gain / (3.0 * k + 1.0) / 6.0 : gain * static_cast<double>(-0.055555556f);
        const double feedback = g != 0.0 ? k : 0.0;
        const Complex band = (a * (stage - one)) / pole;
        h = (one - g * band) / (one + feedback * (zInv * band));
    }
    return norm(h) + 1e-300;
}

} // namespace

EqualizerAtRate equalizerAt(double length, double gain, double ratio, float mode, double q) {
    if (ratio == 1.0 || !(length > 0.0) || !std::isfinite(length) || !std::isfinite(q) ||
        !std::isfinite(gain))
        return {length, gain};
    // The routine's kind: 0 low-pass, 1 high-pass, 2 band boost, 3 band cut.
    constexpr int kKinds[kEqRoutineCount] = {0, 1, 2, 3, 3, 3, 2, 3};
    const int kind = kKinds[eqRoutineIndex(mode)];
    // Every second third-octave centre from 100 Hz to 2.5 kHz and every one
    // above up to 12.5 kHz (where the rates differ most), below 0.45 x
    // Nyquist: z^-1 at fs, and the power at 44100 Hz there.
    Complex zInv[15];
    double target[15];
    int count = 0;
    const double p = length / (length + 1.0);
    for (int n : {-10, -8, -6, -4, -2, 0, 2, 4, 5, 6, 7, 8, 9, 10, 11}) {
        const double hz = 1000.0 * std::pow(2.0, n / 3.0);
        if (hz > 0.45 * 44100.0 * std::min(ratio, 1.0))
            break;
        const double w = 2.0 * std::numbers::pi * hz / 44100.0;
        target[count] = equalizerPower(kind, p, q, gain, unitAt(w));
        zInv[count] = unitAt(w / ratio);
        ++count;
    }
    // The largest power ratio either way (the largest difference in dB) for
    // the length e^x and the gain G e^y.
    const auto error = [&](double x, double y) {
        const double f = std::exp(x), pole = f / (f + 1.0), g = gain * std::exp(y);
        double worst = 1.0;
        for (int i = 0; i < count; ++i) {
            const double power = equalizerPower(kind, pole, q, g, zInv[i]);
            worst = std::max(worst, std::max(power / target[i], target[i] / power));
        }
        return worst;
    };
    const double start = std::log(onePoleLengthAt(length, ratio));
    if (kind <= 1) {
        // The cascade: its gain only sets the level. Golden-section search for
        // the length around the one with the same time constant (to 1e-4 of
        // the length; about 9 us).
        double lo = start - 2.0, hi = start + 2.0;
        constexpr double kGolden = 0.6180339887498949;
        double x1 = hi - kGolden * (hi - lo), x2 = lo + kGolden * (hi - lo);
        double e1 = error(x1, 0.0), e2 = error(x2, 0.0);
        for (int i = 0; i < 22; ++i) {
            if (e1 <= e2) {
                hi = x2, x2 = x1, e2 = e1;
                x1 = hi - kGolden * (hi - lo);
                e1 = error(x1, 0.0);
            } else {
                lo = x1, x1 = x2, e1 = e2;
                x2 = lo + kGolden * (hi - lo);
                e2 = error(x2, 0.0);
            }
        }
        return {std::exp(0.5 * (lo + hi)), gain};
    }
    // The band filter: its length sets the band's place and its gain the
    // height; both together follow the 44100 Hz curve closely (0.54 dB at
    // 96 kHz with the length alone, 0.06 dB with both, for the default of the
    // second equalizer). A simplex search (Nelder-Mead, 30 steps, about
    // 20 us) from that length and the gain.
    struct Point {
        double x, y, e;
    };
    Point pts[3] = {{start, 0.0, 0.0}, {start + 0.2, 0.0, 0.0}, {start, 0.2, 0.0}};
    for (Point& pt : pts)
        pt.e = error(pt.x, pt.y);
    // The point at t times the way from the centre (cx, cy) to `from`.
    const auto along = [&](double cx, double cy, const Point& from, double t) {
        Point pt{cx + t * (from.x - cx), cy + t * (from.y - cy), 0.0};
        pt.e = error(pt.x, pt.y);
        return pt;
    };
    const auto better = [](const Point& a, const Point& b) { return a.e < b.e; };
    for (int step = 0; step < 30; ++step) {
        std::sort(pts, pts + 3, better);
        const double cx = 0.5 * (pts[0].x + pts[1].x), cy = 0.5 * (pts[0].y + pts[1].y);
        const Point reflected = along(cx, cy, pts[2], -1.0);
        if (reflected.e < pts[0].e) {
            const Point expanded = along(cx, cy, pts[2], -2.0);
            pts[2] = expanded.e < reflected.e ? expanded : reflected;
        } else if (reflected.e < pts[1].e) {
            pts[2] = reflected;
        } else {
            const Point contracted = along(cx, cy, pts[2], 0.5);
            if (contracted.e < pts[2].e) {
                pts[2] = contracted;
            } else {
                pts[1] = along(pts[0].x, pts[0].y, pts[1], 0.5);
                pts[2] = along(pts[0].x, pts[0].y, pts[2], 0.5);
            }
        }
    }
    const Point& best = *std::min_element(pts, pts + 3, better);
    return {std::exp(best.x), gain * std::exp(best.y)};
}

void bandPassAt(const float (&in)[3], double ratio, float (&out)[3]) {
    if (ratio == 1.0) {
        std::memcpy(out, in, sizeof out);
        return;
    }
    const double c1 = in[1], c2 = in[2];
    const double alpha = (1.0 - c2) / (1.0 + c2);
    const double cw0 = -c1 / (1.0 + c2);
    const double halfWidth = std::atan(alpha); // B / 2
    const double middle = std::acos(std::clamp(cw0 * std::cos(halfWidth), -1.0, 1.0));
    const double highest = 0.95 * std::numbers::pi;
    const double w2 = std::min((middle + halfWidth) / ratio, highest);
    const double w1 = std::min((middle - halfWidth) / ratio, 0.9 * w2);
    const double half = (w2 - w1) / 2.0;
    const double a = std::tan(half);
    const double cosCentre = std::cos((w1 + w2) / 2.0) / std::cos(half);
    out[0] = static_cast<float>(a / (1.0 + a));
    out[1] = static_cast<float>(-2.0 * cosCentre / (1.0 + a));
    out[2] = static_cast<float>((1.0 - a) / (1.0 + a));
}

void deEssTaps(double ratio, int32_t& last, float (&weights)[kMaxDeEssTaps + 1]) {
    // Input k samples back stands for the time k - 0.5 .. k + 0.5; the span is
    // 0.5 r .. 6.5 r.
    const double from = 0.5 * ratio, to = 6.5 * ratio;
    last = 0;
    for (int k = 0; k <= kMaxDeEssTaps; ++k) {
        const double overlap = std::min(to, k + 0.5) - std::max(from, k - 0.5);
        weights[k] = overlap > 0.0 ? static_cast<float>(overlap) : 0.0f;
        if (overlap > 0.0)
            last = k;
    }
}

void applyRateToSettings(EngineState* state, EngineRate* rate) {
    const double r = rate->ratio;
    rate->gateTargetAttack = state->gateAttack;
    rate->compLevelAttack = state->compAttack;
    rate->gateRelease = factorAt(state->gateRelease, r);
    rate->compRelease = factorAt(state->compRelease, r);
    if (r == 1.0)
        return;
    state->gateAttack = static_cast<float>(onePoleLengthAt(state->gateAttack, r));
    state->gateHold = static_cast<float>(holdAt(state->gateHold, r));
    state->gateRelease = static_cast<float>(rate->gateRelease);
    state->compAttack = static_cast<float>(onePoleLengthAt(state->compAttack, r));
    state->compRelease = static_cast<float>(rate->compRelease);
    // The equalizers' searches only when what they depend on changed.
    EqualizerState* const eqs[2] = {&state->eq1, &state->eq2};
    for (int e = 0; e < 2; ++e) {
        EqualizerState* eq = eqs[e];
        const float from[4] = {eq->length, eq->mode, eq->q, eq->gain};
        if (std::memcmp(from, rate->eqLengthFrom[e], sizeof from) != 0) {
            std::memcpy(rate->eqLengthFrom[e], from, sizeof from);
            const EqualizerAtRate found = equalizerAt(eq->length, eq->gain, r, eq->mode, eq->q);
            rate->eqLength[e] = static_cast<float>(found.length);
            rate->eqGain[e] = static_cast<float>(found.gain);
        }
        eq->length = rate->eqLength[e];
        eq->gain = rate->eqGain[e];
        eq->weight = static_cast<float>(1.0 / (static_cast<double>(eq->length) + 1.0));
    }
}

} // namespace engine_detail

using namespace engine_detail;

void engineSetRate(double sampleRate, EngineRate* rate) {
    double fs = sampleRate;
    if (fs != fs)
        fs = 44100.0;
    fs = std::clamp(fs, 22050.0, 192000.0);
    const double r = fs / 44100.0;
    rate->sampleRate = fs;
    rate->ratio = r;
    rate->autoReductionLength = static_cast<float>(onePoleLengthAt(5000.0, r));
    rate->driveEnvelopeLength = static_cast<float>(onePoleLengthAt(3000.0, r));
    rate->driveLowpassLength = static_cast<float>(onePoleLengthAt(500.0, r));
    rate->driveLevelLength = static_cast<float>(onePoleLengthAt(600.0, r));
    rate->refreshPeakLength = static_cast<float>(onePoleLengthAt(6000.0, r));
    rate->deEssRiseWeight = 500.0f;
    rate->deEssRiseDivisor = static_cast<float>(
        r == 1.0
            ? 501.0
            : 501.0 / std::pow(901.0 / 900.0, (r > 1.0 ? kSkippedDecayShareAbove : kSkippedDecayShareBelow) *
                                                  (1.0 - 1.0 / r)));
    rate->deEssFallLength = static_cast<float>(onePoleLengthAt(900.0, r));
    deEssTaps(r, rate->deEssTaps, rate->deEssTapWeight);
    rate->deEssTapScale = static_cast<float>(0.166 / r);
    std::memset(rate->deEssInputs, 0, sizeof rate->deEssInputs);
    std::memset(rate->refreshHistory, 0, sizeof rate->refreshHistory);
    std::memset(rate->eqLengthFrom, 0xff, sizeof rate->eqLengthFrom); // NaN: nothing searched yet
    std::memset(rate->eqLength, 0xff, sizeof rate->eqLength);
    std::memset(rate->eqGain, 0xff, sizeof rate->eqGain);
    for (int p = 0; p < kBandPrototypeCount; ++p)
        bandPassAt(kBandPrototypes[p], r, rate->bandPrototypes[p]);
    for (int n = 0; n < kRefreshTableSize; ++n) {
        const float entry[3] = {kCoefficientTables.refresh[0][n], kCoefficientTables.refresh[1][n],
                                kCoefficientTables.refresh[2][n]};
        float at[3];
        bandPassAt(entry, r, at);
        for (int c = 0; c < 3; ++c)
            rate->refreshTable[c][n] = at[c];
    }
    for (int n = 0; n < kSidechainTableSize; ++n) {
        const float entry[3] = {kCoefficientTables.sidechain[0][n], kCoefficientTables.sidechain[1][n],
                                kCoefficientTables.sidechain[2][n]};
        float at[3];
        bandPassAt(entry, r, at);
        for (int c = 0; c < 3; ++c)
            rate->sidechainTable[c][n] = at[c];
    }
}
