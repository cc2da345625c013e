// The reference model: each formula once, in the order it is written, over
// float fields with double intermediates (see reference_model.h).
#include "tests/engine_reference/reference_model.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace engref {
namespace {

// Runs stereo samples through a fixed chain: gate, first equalizer, compressor with optional
// sidechain, second equalizer, drive, refresh and output gain. Raw parameters become settings in
// refMakeSettings, and refApplySettings turns those into coefficients, lookup tables and filter
// memories in a caller-owned RefState. refProcess then works sample by sample on that state, so
// refApplySettings has to run first, starting from a state whose fields already hold defined
// values. Meters gather in the same state; refQuery copies them out and asks the next refProcess
// call to clear them.
constexpr float kEps = 1e-5f;            // 9.99999975e-06
constexpr float kOneSixth = 0.16666667f; // the 32-bit float 1/6
constexpr float kMinusOneEighteenth = -0.055555556f;
constexpr float kModeScale = 3.99f;
constexpr uint32_t kTag =
    (uint32_t('z') << 24) | (uint32_t('q') << 16) | (uint32_t('l') << 8) | uint32_t('m');

// Which mode routine a table entry runs: 0 low-pass, 1 high-pass, 2 boost, 3 cut.
// Entries 4 and 5 (modes 3.5..5.5, only from parameters below 0) run the cut.
constexpr int kEntryRoutine[8] = {0, 1, 2, 3, 3, 3, 2, 3};

float f(double v) {
    return static_cast<float>(v);
}

// The named result of one step of the gate, compressor, sidechain, de-ess,
// drive, refresh and kernel (s, d, x, level, over, gain, y, band, w, d1, E,
// ...) is kept as a 32-bit float: each step is evaluated in double and
// rounded once, like a stored value. Terms that only abbreviate part of a
// formula (the drive's q, the refresh's u, the de-ess sum) stay in double.
// The equalizer routines keep every intermediate in double instead, the new
// memory values included: a memory is rounded only where it is stored, and
// the rest of the sample's arithmetic uses the unrounded value (this is what
// makes the band state exactly 0 at F = 0: bp = -u + lp with lp = u).
double step(double v) {
    return static_cast<float>(v);
}

// One equalizer section's fields, so that each routine is written once.
struct EqView {
    float G, F, a, Q;
    // Points into the live state, so writes through it persist, while the four floats beside it
    // are copies taken when the view is made.
    float* M;
};
// Section 1 selects the first equalizer and any other number the second.
EqView eqView(RefState& s, int section) {
    if (section == 1)
        return {s.eq1.gain, s.eq1.length, s.eq1.weight, s.eq1.q, s.eq1.memory};
    return {s.eq2.gain, s.eq2.length, s.eq2.weight, s.eq2.q, s.eq2.memory};
}

// Low-pass cascade and its complement.
void eqCascade(float* L, float* R, RefState& s, int section, bool highPass) {
    // Four one-pole stages run in series per channel. The 16 memory slots are grouped by stage in
    // fours, with the channel adding 0 or 2, so the right channel's third stage sits at index 10.
    // Since a = 1 / (F + 1), a stage has unity gain at DC: a / (1 - a * F) = 1.
    EqView v = eqView(s, section);
    const double a = v.a, F = v.F, G = v.G, Q = v.Q;
    float* ch[2] = {L, R};
    for (int c = 0; c < 2; ++c) {
        const double x = *ch[c];
        float& s1 = v.M[0 + 2 * c];
        float& s2 = v.M[4 + 2 * c];
        float& s3 = v.M[8 + 2 * c];
        float& s4 = v.M[12 + 2 * c];
        // The new stage values are used unrounded within the sample and
        // stored as 32-bit floats once they are computed.
        const double n1 = a * x + kEps + a * F * s1;
        // The small offset enters the first two stages, so on silent input their memories settle
        // at a small positive value instead of decaying to zero.
        const double n2 = a * n1 + kEps + a * F * s2;
        const double n3 = a * n2 + a * F * s3;
        const double n4 = a * n3 + a * F * s4;
        s1 = f(n1);
        s2 = f(n2);
        s3 = f(n3);
        s4 = f(n4);
        // Q fades between the first stage's output (Q = 0, gentle slope) and the fourth's (Q = 1,
        // steep slope). The high-pass result is the input minus this blend, before scaling.
        const double blend = Q * n4 + (1 - Q) * n1;
        // Linear gain that never needs a division: G = 24 gives 1 + 24 / 6 = 5, and G = 0 gives 1.
        const double h = 1 + G * static_cast<double>(kOneSixth);
        *ch[c] = highPass ? f(h * (x - blend)) : f(h * blend);
    }
}

// Resonant band boost (cut = false) or cut.
void eqPeak(float* L, float* R, RefState& s, int section, bool cut) {
    // Per channel, a low-pass and a band memory are coupled through the shared input term u. The
    // band value has inverted sign, so a positive g adds the band to the output and a negative g
    // takes it away. Slots 0 to 3 are used, the same ones that the cascade's first stage partly
    // occupies.
    EqView v = eqView(s, section);
    const double a = v.a, F = v.F, G = v.G, Q = v.Q;
    double q, g;
    if (!cut) {
        q = 1.83 * Q;
        // The boost is divided by a term that grows with resonance, which offsets the higher peak
        // from feedback. With Q = 0.5, q is 0.915 and the divisor is 3.745 * 6, so G = 16 gives g
        // of about 0.71.
        g = G / (3 * q + 1) / 6;
    } else {
        q = 1.8 * Q;
        g = G * static_cast<double>(kMinusOneEighteenth);
    }
    // With zero band gain the feedback is switched off too; otherwise the resonance would still
    // colour a section that is set to do nothing.
    const double k = g != 0 ? q : 0;
    float* ch[2] = {L, R};
    for (int c = 0; c < 2; ++c) {
        const double x0 = *ch[c];
        float& lp = v.M[2 * c];
        float& bp = v.M[2 * c + 1];
        // Feedback uses the band memory from the previous sample, so this must come before the
        // memories are overwritten below.
        const double x = x0 - k * bp;
        const double u = a * x + kEps;
        const double lpNew = a * F * lp + u;
        const double bpNew = a * F * bp - u + a * lpNew;
        lp = f(lpNew);
        bp = f(bpNew);
        *ch[c] = f(x - g * bpNew);
    }
}

void eqRun(int routine, float* L, float* R, RefState& s, int section) {
    switch (routine) {
    case 0:
        eqCascade(L, R, s, section, false);
        break;
    case 1:
        eqCascade(L, R, s, section, true);
        break;
    case 2:
        eqPeak(L, R, s, section, false);
        break;
    default:
        eqPeak(L, R, s, section, true);
        break;
    }
}

// Switches are compared exactly: 0.5 or NaN counts as off.
bool on(float v) {
    return v == 1.0f;
}

// Adds at most one per call, even when both channels are over. The limit lies above the 32767 to
// which inputs are clamped, so it takes gain inside the chain to reach it. NaN compares false and
// is not counted.
void clipTest(float L, float R, float& counter) {
    if (std::fabs(L) > 36000)
        counter = counter + 1;
    else if (std::fabs(R) > 36000)
        counter = counter + 1;
}

// Values derived from the state once per refProcess call, so the sample loop need not recompute
// them.
struct BlockConstants {
    float gateK, gateT, Rq;
};

// The mono level decides, and both channels get the same gain, which keeps the stereo balance.
// Above the threshold the envelope approaches gateT, at once when the attack is 0; below it, the
// envelope is held and then decays by the release factor per sample.
void gate(float& L, float& R, RefState& s, const BlockConstants& bc) {
    const double m = step((static_cast<double>(L) + R) / 2);
    const double x = step(std::fabs(m + kEps));
    if (x > 4096)
        s.gateSignalCount = s.gateSignalCount + 1;
    if (x > s.gateThreshold) {
        s.gateEnvelope = f((s.gateEnvelope * static_cast<double>(s.gateAttack) + bc.gateT) * bc.gateK);
        s.gateHoldCounter = 0;
    } else {
        // The counter is tested before it is raised. With a hold of 2, the samples that see 0, 1
        // and 2 keep the envelope, and the fourth quiet sample is the first to release.
        if (s.gateHoldCounter > s.gateHold)
            s.gateEnvelope = f(static_cast<double>(s.gateEnvelope) * s.gateRelease);
        s.gateHoldCounter = f(static_cast<double>(s.gateHoldCounter) + 1);
    }
    const double g = step(s.gateEnvelope / 32768.0);
    s.gateGainMeter = f(g);
    L = f(L * g);
    R = f(R * g);
}

double sidechainFilter(double sIn, RefState& st) {
    // The previous band output is fed back into the resonator to sharpen it, and
    // sidechainInputNorm scales the sum down by the matching 1 / (4q + 1).
    const double x = step((sIn + static_cast<double>(st.sidechainFeedback) * st.sidechainBandPrev) *
                              st.sidechainInputNorm +
                          kEps);
    const double y = step(st.sidechainC0 * x - static_cast<double>(st.sidechainC1) * st.sidechainY1 -
                          static_cast<double>(st.sidechainC2) * st.sidechainY2);
    // The difference needs the output from two samples ago, so it has to be taken before the
    // history moves on in the next two statements.
    const double band = step(y - st.sidechainY2);
    st.sidechainY2 = st.sidechainY1;
    st.sidechainY1 = f(y);
    st.sidechainBandPrev = f(band);
    // The detector signal is the unfiltered input plus the weighted band; a negative boost
    // subtracts the band instead. The norm keeps large boosts from raising the overall level in
    // proportion.
    const double sc = step((sIn + static_cast<double>(st.sidechainBoost) * st.sidechainBandGain * band) *
                           st.sidechainOutputNorm);
    if (std::fabs(sc) > 36000)
        st.sidechainClipCount = st.sidechainClipCount + 1;
    return sc;
}

// Weighs a crude high-pass signal by how often it changes sign, so hissy sounds drive the
// compressor more than tonal ones. The high-pass is the sample minus roughly the mean of the six
// before it, hence the history is summed before the new sample enters.
double deEss(double sIn, RefState& st) {
    double sum = 0;
    for (int i = 0; i < 6; ++i)
        sum += st.deEssHistory[i];
    const double h = step(sIn - 0.166 * sum);
    const double p = st.deEssPrevHigh;
    // An exact 0 on either side is not a crossing, so a signal that passes through 0 on a sample
    // is not counted.
    const bool differ = (h > 0 && p < 0) || (h < 0 && p > 0);
    if (differ)
        st.deEssRate = f((500 * static_cast<double>(st.deEssRate) + 32768) / 501);
    else
        st.deEssRate = f(st.deEssRate * 900.0 / 901);
    st.deEssPrevHigh = f(h);
    // Shifts from the oldest slot down, so that each value is copied before it is overwritten;
    // slot 0 holds the newest sample.
    for (int i = 5; i > 0; --i)
        st.deEssHistory[i] = st.deEssHistory[i - 1];
    st.deEssHistory[0] = f(sIn);
    // The rate moves toward 32768 on crossings and toward 0 otherwise, so r stays within 0 to 1.
    // The fifth power suppresses moderate rates strongly: r = 0.5 leaves 1/32.
    const double r = step(st.deEssRate / 32768.0);
    return step(h * std::pow(r, 5.0) * (96 * static_cast<double>(st.sidechainGainRaw) + 48));
}

// Returns whether a monitor signal was produced (in monitor).
bool compressor(float& L, float& R, RefState& st, const BlockConstants& bc, float& monitor) {
    // This mono value, taken before any gain, feeds the detector and is also the reference for the
    // level-change meter at the end.
    const double sv = step((static_cast<double>(L) + R) / 2 + kEps);
    if (std::fabs(sv) > 4096)
        st.compSignalCount = st.compSignalCount + 1;
    // The detector defaults to the mono input. With the sidechain on it becomes the filtered or
    // the de-ess signal, while the gain still applies to L and R themselves.
    double d = sv;
    bool haveMonitor = false;
    if (on(st.sidechainOn)) {
        haveMonitor = true;
        if (st.sidechainAuto == 0.0f) {
            d = sidechainFilter(sv, st);
            monitor = f(d);
        } else {
            d = deEss(sv, st);
            monitor = f(0.33 * d);
        }
    }
    const double thr = st.compThreshold;
    if (st.compAuto == 0.0f) {
        const double x = step(std::fabs(d));
        const double att = st.compAttack;
        // One-pole smoothing of the rectified detector; an attack of 0 follows it immediately. The
        // level below is then raised for slow attacks, for example doubled at an attack of 400.
        st.compEnvelope = f((x + st.compEnvelope * att) / (att + 1));
        const double level = step(st.compEnvelope * (1 + 0.0025 * att));
        const double over = level > thr ? step(level - thr) : 0;
        // The reduction jumps up to a larger overshoot at once and otherwise decays by the release
        // factor, even while the signal is still over the threshold.
        if (over > st.compReduction)
            st.compReduction = f(over);
        else
            st.compReduction = f(static_cast<double>(st.compReduction) * st.compRelease);
    } else {
        const double x = step(std::fabs(d));
        const double over = x > thr ? step(x - thr) : 0;
        // Automatic mode uses one slow time constant for rise and fall. For a steady overshoot the
        // reduction settles at 3 * over.
        st.compReduction = f((5000 * static_cast<double>(st.compReduction) + 3 * over) / 5001);
    }
    const double GR = st.compReduction;
    const double Rr = st.compRatio;
    double gain;
    // A ratio of 0 or more turns loud passages down. With Rr = 4 (Rq = 1) and GR = 4096, t is 0.5
    // and the factor is 0.25 + 0.75 * 0.5 = 0.625. At Rr = 0, Rq is 0 and the factor stays 1
    // whatever the reduction.
    if (Rr >= 0) {
        double t = step((32768 - 4 * GR) / 32768);
        if (t < 0)
            t = 0;
        if (t > 1)
            t = 1;
        // Stored without clamping: GR = 16384 with Rr = 4 gives -1. refQuery limits it to 0..1
        // before reporting it.
        st.compGainMeter = f((32768 - GR * Rr) / 32768);
        gain = step(st.compGain * (0.25 + 0.75 * (1 - bc.Rq * (1 - t))));
    } else {
        // A negative ratio works as an expander: gain rises with the overshoot. With no overshoot
        // u is 0 and the signal drops to a quarter of compGain; Rr = -4 with GR = 4096 gives u =
        // 0.5 and a factor of 0.625.
        double u = step((Rr + 8) * GR / 32768);
        if (u < 0)
            u = 0;
        if (u > 1)
            u = 1;
        st.compGainMeter = f(u);
        gain = step(st.compGain * (0.25 + 0.75 * u));
    }
    L = f(L * gain);
    R = f(R * gain);
    // L and R already carry the gain here, so this is the signed change in mono level relative to
    // full scale. The change of largest magnitude is kept until the meters are reset or the
    // compressor is off.
    const double c = step((std::fabs((static_cast<double>(L) + R) / 2) - std::fabs(sv)) / 32768);
    if (std::fabs(c) > std::fabs(st.compLevelChange))
        st.compLevelChange = f(c);
    clipTest(L, R, st.compClipCount);
    return haveMonitor;
}

void drive(float& L, float& R, RefState& st) {
    const double m = step((static_cast<double>(L) + R) / 2);
    if (std::fabs(m) > 4096)
        st.driveSignalCount = st.driveSignalCount + 1;
    // The envelope follows half the mono level measured before the input gain, so driveInGain
    // pushes samples past it and into the curve below.
    st.driveEnvelope = f((3000 * static_cast<double>(st.driveEnvelope) + std::fabs(m) / 2 + kEps) / 3001);
    L = f(static_cast<double>(L) * st.driveInGain);
    R = f(static_cast<double>(R) * st.driveInGain);
    const double e = st.driveEnvelope;
    const double b = st.driveBias;
    for (float* px : {&L, &R}) {
        const double x = *px;
        // Samples within the envelope pass unchanged, and those beyond it are bent by the square
        // of their excess. With e = 8192, b = 1 and x = 24576, q is 16384 * 16384 / 32768 = 8192,
        // so x becomes 16384.
        const double q = (std::fabs(x) - e) * (std::fabs(x) - e) / 32768;
        if (x > e)
            *px = f(x - b * q);
        else if (x < -e)
            *px = f(x + b * q);
    }
    // Two followers run in sequence: a low-pass of the mono input, then a slower average of its
    // magnitude that reads the value just stored.
    st.driveLowpass = f((500 * static_cast<double>(st.driveLowpass) + m) / 501 + kEps);
    st.driveLowpassLevel =
        f((600 * static_cast<double>(st.driveLowpassLevel) + std::fabs(st.driveLowpass)) / 601 + kEps);
    // The offset is the gap between the low-pass magnitude and its average, so it fades on steady
    // material and vanishes when the bias is 0.
    const double dc = step(-5 * b * (std::fabs(st.driveLowpass) - static_cast<double>(st.driveLowpassLevel)));
    // Quiet passages get nearly twice the output gain; e = 16384 lowers the factor to 1.5. This
    // applies even when the bias is 0.
    const double og = step((2 - e / 32768) * st.driveOutGain);
    L = f((L + dc) * og);
    R = f((R + dc) * og);
    clipTest(L, R, st.driveClipCount);
}

void refresh(float& L, float& R, RefState& st) {
    const double S = step(static_cast<double>(L) + R);
    if (std::fabs(S / 2) > 4096)
        st.refreshSignalCount = st.refreshSignalCount + 1;
    const double m = step(S / 2 + kEps);
    // Rises instantly and falls slowly. The result also serves as the limit for the band below, so
    // it must be updated first.
    if (std::fabs(m) > st.refreshPeak)
        st.refreshPeak = f(std::fabs(m));
    else
        st.refreshPeak = f((6000 * static_cast<double>(st.refreshPeak) + std::fabs(m)) / 6001);
    const double u = m / 32767;
    // Cubic shaping adds harmonics before the resonator. The curve is not monotonic: u = 0.5 gives
    // 0.375, but u = 1 gives 0.
    const double w = step(32767 * (u - u * u * u));
    const double y = step(st.refreshC0 * w - static_cast<double>(st.refreshC1) * st.refreshY1 -
                          static_cast<double>(st.refreshC2) * st.refreshY2);
    double band = step(y - st.refreshY2);
    st.refreshY2 = st.refreshY1;
    st.refreshY1 = f(y);
    const double P = st.refreshPeak;
    // Keeps the resonator output from exceeding the recent input peak.
    if (band > P)
        band = P;
    if (band < -P)
        band = -P;
    st.refreshBand = f(band);
    // First difference of the limited band, followed by the difference of that difference. Both
    // read the previous values before replacing them, so the order of these statements matters.
    const double d1 = step(static_cast<double>(st.refreshBand) - st.refreshBandPrev);
    st.refreshBandPrev = st.refreshBand;
    const double d2 = step(d1 - st.refreshSlopePrev);
    st.refreshSlopePrev = f(d1);
    // refreshShape fades from the first difference to the second, and refreshDrive adds the band
    // itself. The same sum goes to both channels, and an intensity of 0 leaves the signal
    // unchanged.
    const double E = step(6 * static_cast<double>(st.refreshIntensity) *
                          (static_cast<double>(st.refreshDrive) * st.refreshBand +
                           (1 - static_cast<double>(st.refreshShape)) * d1 + st.refreshShape * d2));
    L = f(L + E);
    R = f(R + E);
    clipTest(L, R, st.refreshClipCount);
}

bool finite(float v) {
    return std::isfinite(v);
}

// After every block: a non-finite value in any per-sample memory clears all
// of them back to zero.
void recover(RefState& s) {
    // These memories feed back into themselves, so one NaN or infinity would otherwise persist
    // through later blocks. Clearing them together avoids mixing reset and stale values. Settings,
    // tables, coefficients and meters are not examined.
    bool bad = false;
    // The list serves for both the check and the clearing; a new recursive field has to be added
    // here to be covered.
    const float* singles[] = {
        &s.gateEnvelope,      &s.gateHoldCounter,   &s.compReduction, &s.driveEnvelope, &s.driveLowpass,
        &s.driveLowpassLevel, &s.compEnvelope,      &s.sidechainY1,   &s.sidechainY2,   &s.refreshY1,
        &s.refreshY2,         &s.sidechainBandPrev, &s.refreshBand,   &s.refreshPeak,   &s.refreshBandPrev,
        &s.refreshSlopePrev,  &s.deEssPrevHigh,     &s.deEssRate};
    for (const float* p : singles)
        bad = bad || !finite(*p);
    for (int i = 0; i < 16; ++i)
        bad = bad || !finite(s.eq1.memory[i]) || !finite(s.eq2.memory[i]);
    for (int i = 0; i < 6; ++i)
        bad = bad || !finite(s.deEssHistory[i]);
    if (!bad)
        return;
    for (const float* p : singles)
        *const_cast<float*>(p) = 0;
    for (int i = 0; i < 16; ++i)
        s.eq1.memory[i] = s.eq2.memory[i] = 0;
    for (int i = 0; i < 6; ++i)
        s.deEssHistory[i] = 0;
}

} // namespace

int32_t refTruncate16(double v) {
    // The bounds are open at -32769 and 32768 because the fraction is dropped: -32768.9 still
    // becomes -32768. The negated test also sends NaN to the fallback, which keeps the cast below
    // defined.
    if (!(v > -32769.0 && v < 32768.0))
        return -32768;
    return static_cast<int32_t>(std::trunc(v));
}

int32_t refTruncate32(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(std::trunc(v));
}

int refRoutineEntry(float mode) {
    // Rounds to the nearest entry with halves going up: 2.5 fails the test for 2 and yields 3.
    // Negative modes yield 0.
    for (int n = 0; n < 8; ++n)
        if (mode < n + 0.5)
            return n;
    return 7; // 7.5 and above, NaN
}

// Reads indices 0 to 38, so p must point to at least 39 floats. The parameter order differs from
// the settings order in places, such as attack and hold of the gate.
RefSettings refMakeSettings(const float* p) {
    auto pow4 = [](float v) { return f(std::pow(static_cast<double>(v), 4.0)); };
    // Maps 0..1 onto four steps in reverse: 0 gives 3, 0.3 gives 3 - 1 = 2, and 1 gives 3 - 3 = 0.
    // A scale just below 4 keeps the top value from opening a fifth step.
    auto mode = [](float v) { return f(3 - refTruncate16(static_cast<double>(v) * kModeScale)); };
    RefSettings s;
    // Inverted: a parameter of 1 means the processing is on, and 0 selects the bypass in
    // refProcess.
    s.inputOff = f(1 - static_cast<double>(p[38]));
    s.gateOn = p[0];
    s.gateThreshold = p[1];
    s.gateAttack = p[3];
    s.gateHold = p[2];
    s.gateRelease = pow4(p[4]);
    s.eq1.on = p[5];
    s.eq1.gain = p[6];
    s.eq1.freq = pow4(p[7]);
    s.eq1.q = p[8];
    s.eq1.mode = mode(p[9]);
    s.compOn = p[10];
    s.compThreshold = p[11];
    s.compRatio = p[12];
    s.compGain = p[13];
    s.compAuto = p[16];
    s.compAttack = p[14];
    s.compRelease = pow4(p[15]);
    s.sidechainOn = p[17];
    s.sidechainMonitor = p[21];
    s.sidechainGain = p[18];
    s.sidechainFreq = pow4(p[19]);
    s.sidechainQ = p[20];
    s.sidechainAuto = p[22];
    s.eq2.on = p[23];
    s.eq2.gain = p[24];
    s.eq2.freq = pow4(p[25]);
    s.eq2.q = p[26];
    s.eq2.mode = mode(p[27]);
    s.driveOn = p[28];
    s.driveInGain = p[29];
    s.driveBias = p[30];
    s.driveOutGain = p[31];
    s.refreshOn = p[32];
    s.refreshDrive = p[33];
    s.refreshShape = p[34];
    s.refreshTune = p[35];
    s.refreshIntensity = p[36];
    s.outputGain = p[37];
    return s;
}

void refApplySettings(const RefSettings& s, RefState& st) {
    // Step 1: did any of the eight section switches change?
    const bool changed = st.inputOff != s.inputOff || st.gateOn != s.gateOn || st.eq1.on != s.eq1.on ||
                         st.compOn != s.compOn || st.sidechainOn != s.sidechainOn || st.eq2.on != s.eq2.on ||
                         st.driveOn != s.driveOn || st.refreshOn != s.refreshOn;

    // Maps 0..1 to -96..0 on a scale where 6 units halve the level. 1 gives 32767, 0.9375 gives
    // 16383, and 0 truncates to 0.
    auto threshold = [](double v) {
        const double d = -96 * (1 - v);
        return static_cast<float>(refTruncate32(32767 * std::exp(d * 0.11552453009332421)));
    };
    // Runs from 1/4 at 0 through exactly 1 at 0.5 to 4 at 1.
    auto gainFactor = [](double v) { return f((3 * v + 1) / (4 - 3 * v)); };
    // Gives the pole length F: 110.5 at 0 for the lowest cutoff and 0 at 1, where the stages no
    // longer smooth. The 40th power matters only near 0.
    auto eqFreq = [](double v) { return f((std::pow(1 - v, 40.0) * 220 + (1 - v)) * 0.5); };

    // Step 2: converted settings in settings order.
    st.inputOff = s.inputOff;
    st.gateOn = s.gateOn;
    st.gateThreshold = threshold(s.gateThreshold);
    // Eases out: an input of 0.5 gives 0.75 * 150 = 112.5, and 1 gives 150.
    st.gateAttack = f((2.0 * s.gateAttack - static_cast<double>(s.gateAttack) * s.gateAttack) * 150);
    // Counted in samples, since the gate raises its counter once per sample.
    st.gateHold = f(s.gateHold * 88200.0);
    // A per-sample decay factor between 0.9995 and 0.999999; the larger it is, the slower the gate
    // closes.
    st.gateRelease = f(0.9995 + 0.000499 * std::pow(static_cast<double>(s.gateRelease), 0.06));
    st.eq1.on = s.eq1.on;
    {
        // Boost mode alone scales its gain with frequency, by 1 to 11. With freq = 0.5 and gain =
        // 0.5 the result is 0.5 * 6 * 32 = 96.
        const double m = s.eq1.mode == 2.0f ? 10.0 * s.eq1.freq + 1 : 1.0;
        st.eq1.gain = f(s.eq1.gain * m * 32);
    }
    st.eq1.length = eqFreq(s.eq1.freq);
    // Reads the length just stored, so the two must be set in this order and changed together to
    // keep unity gain at DC.
    st.eq1.weight = f(1 / (st.eq1.length + 1.0));
    st.eq1.q = s.eq1.q;
    st.eq1.mode = s.eq1.mode;
    st.compOn = s.compOn;
    st.compThreshold = threshold(s.compThreshold);
    // 0 gives 4, 0.5 gives 0 and 1 gives -4; the sign later selects compression or expansion.
    st.compRatio = f((s.compRatio - 0.5) * -8);
    st.compGain = gainFactor(s.compGain);
    st.compAuto = s.compAuto;
    st.compAttack = f((2.0 * s.compAttack - static_cast<double>(s.compAttack) * s.compAttack) * 800);
    st.compRelease = f(0.9995 + 0.000499 * std::pow(static_cast<double>(s.compRelease), 0.075));
    st.sidechainOn = s.sidechainOn;
    st.sidechainMonitor = s.sidechainMonitor;
    st.sidechainGainDb = f((s.sidechainGain - 0.5) * 96);
    st.sidechainGainRaw = s.sidechainGain;
    {
        const double v = s.sidechainFreq;
        // The fourth root undoes the fourth power from refMakeSettings: a parameter of 0.5 arrives
        // as 0.0625 and gives 2999.5. Below 0.03125 another curve takes over; at x = 1 its first
        // term vanishes and the second equals the upper formula, so the two join without a jump.
        if (v > 0.03125) {
            st.sidechainFreqIndex = f(5999 * std::pow(v, 0.25));
        } else {
            const double x = 32 * v;
            st.sidechainFreqIndex =
                f(187.46875 * (1 - x) * std::pow(x, 0.03) + 5999 * std::pow(0.03125, 0.25) * x);
        }
    }
    st.sidechainQ = s.sidechainQ;
    st.sidechainAuto = s.sidechainAuto;
    st.eq2.on = s.eq2.on;
    {
        const double m = s.eq2.mode == 2.0f ? 10.0 * s.eq2.freq + 1 : 1.0;
        st.eq2.gain = f(s.eq2.gain * m * 32);
    }
    st.eq2.length = eqFreq(s.eq2.freq);
    st.eq2.weight = f(1 / (st.eq2.length + 1.0));
    st.eq2.q = s.eq2.q;
    st.eq2.mode = s.eq2.mode;
    st.driveOn = s.driveOn;
    st.driveInGain = gainFactor(s.driveInGain);
    st.driveBias = s.driveBias;
    st.driveOutGain = gainFactor(s.driveOutGain);
    st.refreshOn = s.refreshOn;
    st.refreshDrive = s.refreshDrive;
    st.refreshShape = s.refreshShape;
    st.refreshTune = s.refreshTune;
    st.refreshIntensity = s.refreshIntensity;
    st.outputGain = gainFactor(s.outputGain);

    // Derived sidechain values.
    {
        // With q = 0.5 the feedback is 2, the input norm 1/3 and the band gain 1.5. The boost
        // spans 8 down to -1 because positive and negative gains have different divisors.
        const double q = s.sidechainQ;
        st.sidechainFeedback = f(4 * q);
        st.sidechainInputNorm = f(1 / (4 * q + 1));
        st.sidechainBandGain = f(st.sidechainFeedback * 0.25 + 1);
        st.sidechainBoost =
            st.sidechainGainDb > 0 ? f(st.sidechainGainDb / 6.0) : f(st.sidechainGainDb / 48.0);
        st.sidechainOutputNorm = f(1 / (std::fabs(static_cast<double>(st.sidechainBoost)) * 0.25 + 1));
    }

    // Step 3: initialisation.
    if (st.initialised == 0 || changed) {
        st.tag = kTag;
        st.gateEnvelope = 0;
        st.gateHoldCounter = 0;
        for (float& m : st.eq1.memory)
            m = 0;
        st.compReduction = 0;
        st.driveEnvelope = 0;
        st.driveLowpass = 0;
        st.driveLowpassLevel = 0;
        st.compEnvelope = 0;
        for (float& m : st.eq2.memory)
            m = 0;
        st.sidechainY1 = 0;
        st.sidechainY2 = 0;

        // Seven band-pass designs at 44100 Hz. The stored values are the input gain and two
        // feedback terms; the missing numerator part is the y - y2 difference taken by the
        // sidechain and refresh filters.
        const double f0[7] = {60, 150, 400, 1000, 2400, 6000, 15000};
        const double Qp[7] = {5.0 / 3, 5.0 / 3, 5.0 / 3, 5.0 / 3, 5.0 / 3, 5.0 / 3, 0.7};
        for (int i = 0; i < 7; ++i) {
            const double w0 = 2 * M_PI * f0[i] / 44100;
            const double alpha = std::sin(w0) / (2 * Qp[i]);
            st.bandPrototypes[i][0] = f(alpha / (1 + alpha));
            st.bandPrototypes[i][1] = f(-2 * std::cos(w0) / (1 + alpha));
            st.bandPrototypes[i][2] = f((1 - alpha) / (1 + alpha));
        }
        // Interpolates coefficients between neighbouring designs, 1000 entries per span. Entry
        // 1500 lies halfway between 150 and 400 Hz, and the last one, 5999, has i = 5, so i + 1
        // stays within the seven rows.
        for (int n = 0; n < 6000; ++n) {
            const double t = n * 0.001;
            const int i = static_cast<int>(t);
            const double fr = t - i;
            const double u = 1 - fr;
            for (int c = 0; c < 3; ++c)
                st.sidechainTable[c][n] = f(u * st.bandPrototypes[i][c] + fr * st.bandPrototypes[i + 1][c]);
        }
        for (int n = 0; n < 600; ++n) {
            const double t = n * 0.01;
            const int i = static_cast<int>(t);
            const double fr = t - i;
            const double u = 1 - fr;
            for (int c = 0; c < 3; ++c)
                st.refreshTable[c][n] = f(u * st.bandPrototypes[i][c] + fr * st.bandPrototypes[i + 1][c]);
        }
    }

    // Step 4: coefficient picks (indices kept inside the tables).
    int n = refTruncate16(st.sidechainFreqIndex);
    if (n < 0)
        n = 0;
    if (n > 5999)
        n = 5999;
    st.sidechainC0 = st.sidechainTable[0][n];
    st.sidechainC1 = st.sidechainTable[1][n];
    st.sidechainC2 = st.sidechainTable[2][n];
    // The tune setting covers only the upper part of the table: 0 picks entry 419 and 0.5 picks
    // 509.
    int k = refTruncate16((st.refreshTune * 0.3 + 0.7) * 599);
    if (k > 599)
        k = 599;
    if (k < 0)
        k = 0;
    st.refreshC0 = st.refreshTable[0][k];
    st.refreshC1 = st.refreshTable[1][k];
    st.refreshC2 = st.refreshTable[2][k];
    st.initialised = 1;
}

void refResetMeters(RefState& s) {
    // Without the tag the state has not been set up by refApplySettings, and nothing is touched.
    if (s.tag != kTag)
        return;
    s.inputPeak = 0;
    s.gateSignalCount = s.eq1.signalCount = s.eq1.clipCount = s.compSignalCount = s.compClipCount = 0;
    s.sidechainClipCount = s.eq2.signalCount = s.eq2.clipCount = s.driveSignalCount = s.driveClipCount = 0;
    s.refreshSignalCount = s.refreshClipCount = s.outputClipCount = 0;
    s.compLevelChange = 0;
    s.meterResetPending = 0;
}

void refQuery(float* dest, int32_t command, RefState& s) {
    // On a wrong tag or command dest is left as it was. Otherwise it must have room for 17 floats.
    if (s.tag != kTag || command != 68)
        return;
    dest[0] = s.inputPeak;
    auto light = [&](float& counter, int pos) {
        // The count collapses to a 0 or 1 light, and the state is changed as well: a count of 3
        // reads 1 and stays 1.
        counter = counter >= 1.0f ? 1.0f : 0.0f;
        dest[pos] = counter;
    };
    light(s.gateSignalCount, 1);
    light(s.eq1.signalCount, 3);
    light(s.eq1.clipCount, 4);
    light(s.compSignalCount, 5);
    light(s.compClipCount, 6);
    light(s.sidechainClipCount, 7);
    light(s.eq2.signalCount, 10);
    light(s.eq2.clipCount, 11);
    light(s.driveSignalCount, 12);
    light(s.driveClipCount, 13);
    light(s.refreshSignalCount, 14);
    light(s.refreshClipCount, 15);
    light(s.outputClipCount, 16);
    dest[2] = s.gateGainMeter;
    if (s.compGainMeter < 0)
        s.compGainMeter = 0;
    if (s.compGainMeter > 1)
        s.compGainMeter = 1;
    dest[8] = s.compGainMeter;
    dest[9] = s.compLevelChange;
    // Clearing is deferred to the next refProcess call, so repeated queries before that return the
    // same values.
    s.meterResetPending = 1;
}

void refProcess(const float* inL, const float* inR, float* outL, float* outR, int32_t frames, RefState& st,
                bool accumulate) {
    // Routines and gate constants are fixed for the whole block.
    const int eq1Routine = kEntryRoutine[refRoutineEntry(st.eq1.mode)];
    const int eq2Routine = kEntryRoutine[refRoutineEntry(st.eq2.mode)];
    BlockConstants bc;
    const double A = st.gateAttack;
    bc.gateK = f(1 / (A + 1));
    bc.gateT = f((A / 150 + 1) * 32768);
    bc.Rq = f(st.compRatio / 4.0);
    // Must precede the sample loops, or the peaks and counts of this block would be lost.
    if (st.meterResetPending == 1)
        refResetMeters(st);

    // Bypass copies samples unscaled and leaves the section memories as they are, apart from
    // recover. The gain meters are set to 1, meaning no reduction.
    if (st.inputOff == 1.0f) {
        for (int32_t i = 0; i < frames; ++i) {
            const float a = inL[i], b = inR[i];
            const double mono = step(std::fabs((static_cast<double>(a) + b) / 2));
            if (mono > st.inputPeak)
                st.inputPeak = f(mono);
            if (accumulate) {
                outL[i] = outL[i] + a;
                outR[i] = outR[i] + b;
            } else {
                outL[i] = a;
                outR[i] = b;
            }
        }
        st.gateGainMeter = 1.0f;
        st.compGainMeter = 1.0f;
        st.compLevelChange = 0.0f;
        recover(st);
        return;
    }

    for (int32_t i = 0; i < frames; ++i) {
        float L = inL[i], R = inR[i];
        // NaN has to be replaced before the clamps, since it would fail their comparisons and pass
        // through. Infinities are caught by the clamps.
        if (std::isnan(L))
            L = 0;
        if (std::isnan(R))
            R = 0;
        // Internally the samples are on a 16-bit scale, which the thresholds and clip limits rely
        // on. An input of 1.0 becomes 32768 and is clamped to 32767.
        L = f(32768.0 * L);
        R = f(32768.0 * R);
        if (L > 32767)
            L = 32767;
        if (L < -32767)
            L = -32767;
        if (R > 32767)
            R = 32767;
        if (R < -32767)
            R = -32767;

        const double peak = step(std::fabs((static_cast<double>(L) + R) / 2) / 32768);
        if (peak > st.inputPeak)
            st.inputPeak = f(peak);

        if (on(st.gateOn))
            gate(L, R, st, bc);
        else
            st.gateGainMeter = 1.0f;

        if (on(st.eq1.on)) {
            if (std::fabs((static_cast<double>(L) + R) / 2 + kEps) > 4096)
                st.eq1.signalCount = st.eq1.signalCount + 1;
            eqRun(eq1Routine, &L, &R, st, 1);
            clipTest(L, R, st.eq1.clipCount);
        }

        float monitor = 0;
        bool haveMonitor = false;
        if (on(st.compOn)) {
            haveMonitor = compressor(L, R, st, bc, monitor);
        } else {
            st.compGainMeter = 1.0f;
            st.compLevelChange = 0.0f;
        }

        if (on(st.eq2.on)) {
            if (std::fabs((static_cast<double>(L) + R) / 2) > 4096)
                st.eq2.signalCount = st.eq2.signalCount + 1;
            eqRun(eq2Routine, &L, &R, st, 2);
            clipTest(L, R, st.eq2.clipCount);
        }

        if (on(st.driveOn))
            drive(L, R, st);
        if (on(st.refreshOn))
            refresh(L, R, st);

        L = L * st.outputGain;
        R = R * st.outputGain;
        clipTest(L, R, st.outputClipCount);

        // The monitor replaces the output after the output gain and its clip test, so neither
        // affects it. The later sections have still run, which keeps their memories and meters
        // current.
        if (on(st.compOn) && on(st.sidechainOn) && on(st.sidechainMonitor) && haveMonitor) {
            L = monitor;
            R = monitor;
        }

        // Both inputs of this index were read before its outputs are written, so the output
        // buffers may be the input buffers.
        const float oL = f(L / 32768.0), oR = f(R / 32768.0);
        if (accumulate) {
            outL[i] = outL[i] + oL;
            outR[i] = outR[i] + oR;
        } else {
            outL[i] = oL;
            outR[i] = oR;
        }
    }
    recover(st);
}

} // namespace engref
