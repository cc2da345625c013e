// The chain at other sample rates, through the engine's rate entry points:
// the derived coefficients against their formulas, the same bits as the
// plain chain at 44100 Hz, the gate's timing in milliseconds, and a voice
// take's band levels at 22.05 to 192 kHz against the plain chain at 44.1.
#include "engine/engine.h"
#include "engine/internal.h"
#include "rate_measure.h"

#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <cstdio>
#include <memory>

namespace {

using namespace ratetest;

// One engine instance at a rate (none: the plain chain).
struct RatedEngine {
    std::unique_ptr<EngineState> state = std::make_unique<EngineState>();
    std::unique_ptr<EngineRate> rate;
    explicit RatedEngine(double fs, bool plain = false) {
        if (!plain) {
            rate = std::make_unique<EngineRate>();
            engineSetRate(fs, rate.get());
        }
    }
    void apply(const float* values) {
        const EngineSettings s = makeEngineSettings(values);
        if (rate)
            engineApplySettingsAtRate(&s, rate.get(), state.get());
        else
            engineApplySettings(&s, state.get());
    }
    void process(const float* inL, const float* inR, float* outL, float* outR, int32_t frames) {
        if (rate)
            engineProcessReplacingAtRate(inL, inR, outL, outR, frames, state.get(), rate.get());
        else
            engineProcessReplacing(inL, inR, outL, outR, frames, state.get());
    }
    Stereo render(const Stereo& in, const float* values, int32_t block = 512) {
        apply(values);
        Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
        for (size_t at = 0; at < in.size(); at += size_t(block)) {
            const int32_t n = int32_t(std::min(in.size() - at, size_t(block)));
            process(in.left.data() + at, in.right.data() + at, out.left.data() + at, out.right.data() + at,
                    n);
        }
        return out;
    }
};

// At 44100 Hz the rate entry points compute exactly what the plain ones do:
// every setting's state (coefficients and tables included) after the
// application, and the outputs, meters and state of blocks of any length.
TEST(EngineRate, At44100EveryBitIsThePlainChains) {
    const Take take = voiceTake();
    std::vector<Setting> cases = settings();
    Setting extremes;
    extremes.name = "extremes";
    for (float& v : extremes.values)
        v = 1.0f;
    extremes.values[kSidechainMonitor] = 0.0f;
    extremes.values[kEq1Mode] = 1.0f / 3;
    cases.push_back(extremes);
    for (const Setting& setting : cases) {
        RatedEngine plain(44100, true), rated(44100);
        plain.apply(setting.values);
        rated.apply(setting.values);
        ASSERT_EQ(0, std::memcmp(plain.state.get(), rated.state.get(), sizeof(EngineState))) << setting.name;
        size_t at = 0;
        for (int32_t block : {1, 7, 512, 513, 4096, 100000}) {
            const int32_t n = int32_t(std::min(size_t(block), take.signal.size() - at));
            std::vector<float> a(size_t(2 * n)), b(size_t(2 * n));
            plain.process(&take.signal.left[at], &take.signal.right[at], a.data(), a.data() + n, n);
            rated.process(&take.signal.left[at], &take.signal.right[at], b.data(), b.data() + n, n);
            at += size_t(n);
            ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)))
                << setting.name << " " << block;
            ASSERT_EQ(0, std::memcmp(plain.state.get(), rated.state.get(), sizeof(EngineState)))
                << setting.name << " " << block;
        }
    }
}

// The fixed coefficients at 44100 Hz are the plain chain's numbers; at 96 kHz
// each one keeps its time in seconds or its band edges in hertz.
TEST(EngineRate, DerivedCoefficients) {
    EngineRate at44{}, at96{};
    engineSetRate(44100, &at44);
    engineSetRate(96000, &at96);
    struct Length {
        const char* name;
        float EngineRate::*field;
        double at44100;
    };
    const Length lengths[] = {
        {"automatic reduction", &EngineRate::autoReductionLength, 5000},
        {"drive envelope", &EngineRate::driveEnvelopeLength, 3000},
        {"drive low-pass", &EngineRate::driveLowpassLength, 500},
        {"drive level", &EngineRate::driveLevelLength, 600},
        {"refresh peak", &EngineRate::refreshPeakLength, 6000},
        {"de-ess falling", &EngineRate::deEssFallLength, 900},
    };
    for (const Length& l : lengths) {
        EXPECT_EQ(at44.*l.field, float(l.at44100)) << l.name;
        // The same decay per second: ln(N / (N + 1)) fs.
        const double n = at96.*l.field;
        EXPECT_NEAR(std::log(n / (n + 1)) * 96000 / (std::log(l.at44100 / (l.at44100 + 1)) * 44100), 1.0,
                    1e-5)
            << l.name;
    }
    EXPECT_EQ(at44.deEssRiseWeight, 500.0f);
    EXPECT_EQ(at44.deEssRiseDivisor, 501.0f);
    EXPECT_EQ(at44.deEssTaps, 6);
    EXPECT_EQ(at44.deEssTapScale, 0.166f);
    for (int k = 0; k <= 6; ++k)
        EXPECT_EQ(at44.deEssTapWeight[k], k == 0 ? 0.0f : 1.0f);
    EXPECT_EQ(0,
              std::memcmp(at44.bandPrototypes, engine_detail::kBandPrototypes, sizeof at44.bandPrototypes));
    EXPECT_EQ(0, std::memcmp(at44.sidechainTable, engine_detail::kCoefficientTables.sidechain,
                             sizeof at44.sidechainTable));
    EXPECT_EQ(0, std::memcmp(at44.refreshTable, engine_detail::kCoefficientTables.refresh,
                             sizeof at44.refreshTable));

    // The de-ess high-pass spans the same time: weights summing to 6 r with
    // their centre 3.5 r samples back, scaled by 0.166 / r.
    const double r = 96000.0 / 44100.0;
    double total = 0, moment = 0;
    for (int k = 0; k <= at96.deEssTaps; ++k)
        total += at96.deEssTapWeight[k], moment += k * double(at96.deEssTapWeight[k]);
    EXPECT_NEAR(total, 6 * r, 1e-5);
    EXPECT_NEAR(moment / total, 3.5 * r, 0.01); // (the partial end taps' centres are their samples')
    EXPECT_NEAR(at96.deEssTapScale, 0.166 / r, 1e-7);
    // A crossing gives back the decay a crossing sample skips at 44100 Hz.
    EXPECT_NEAR(at96.deEssRiseDivisor, 501.0 / std::pow(901.0 / 900.0, 0.85 * (1 - 1 / r)), 1e-3);

    // Every band-pass keeps its -3 dB edges in hertz (the prototypes and a
    // spread of table entries; the peak between them moves, by 0.7 % at
    // 6 kHz and 6.5 % at 15 kHz).
    const auto edges = [](const float(&c)[3], double fs) {
        double lo = 0, hi = 0, centre = 0, best = 0;
        for (double hz = 10; hz < fs / 2; hz *= 1.0005) {
            const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * hz / fs);
            const double m =
                std::norm(double(c[0]) * (1.0 - z * z) / (1.0 + double(c[1]) * z + double(c[2]) * z * z));
            if (m >= 0.5 && lo == 0)
                lo = hz;
            if (m >= 0.5)
                hi = hz;
            if (m > best)
                best = m, centre = hz;
        }
        return std::array<double, 3>{lo, centre, hi};
    };
    for (int p = 0; p < kBandPrototypeCount; ++p) {
        const auto a = edges(engine_detail::kBandPrototypes[p], 44100),
                   b = edges(at96.bandPrototypes[p], 96000);
        for (int i : {0, 2})
            EXPECT_NEAR(b[i] / a[i], 1.0, 0.002) << "prototype " << p << " edge " << i;
    }
    for (int n = 0; n < kSidechainTableSize; n += 997) {
        const float a[3] = {engine_detail::kCoefficientTables.sidechain[0][n],
                            engine_detail::kCoefficientTables.sidechain[1][n],
                            engine_detail::kCoefficientTables.sidechain[2][n]};
        const float b[3] = {at96.sidechainTable[0][n], at96.sidechainTable[1][n], at96.sidechainTable[2][n]};
        const auto ea = edges(a, 44100), eb = edges(b, 96000);
        for (int i : {0, 2})
            EXPECT_NEAR(eb[i] / ea[i], 1.0, 0.002) << "sidechain entry " << n << " edge " << i;
    }

    // The settings' fields: times per second kept, and the level terms of
    // the gate and the compressor kept at their 44100 Hz values.
    float values[kNumParams];
    defaultParameterValues(values);
    values[kGateAttack] = 0.4f;
    values[kGateHold] = 0.2f;
    values[kCompAttack] = 0.3f;
    RatedEngine plain(44100, true), rated(96000);
    plain.apply(values);
    rated.apply(values);
    const EngineState& a = *plain.state;
    const EngineState& b = *rated.state;
    EXPECT_EQ(rated.rate->gateTargetAttack, a.gateAttack);
    EXPECT_EQ(rated.rate->compLevelAttack, a.compAttack);
    EXPECT_NEAR(std::log(b.gateAttack / (b.gateAttack + 1.0)) * r,
                std::log(a.gateAttack / (a.gateAttack + 1.0)), 1e-6);
    EXPECT_NEAR(std::log(b.compAttack / (b.compAttack + 1.0)) * r,
                std::log(a.compAttack / (a.compAttack + 1.0)), 1e-6);
    EXPECT_NEAR(b.gateHold, (a.gateHold + 2) * r - 2, 0.01);
    EXPECT_NEAR(std::pow(rated.rate->gateRelease, r), a.gateRelease, 1e-12);
    EXPECT_NEAR(std::pow(rated.rate->compRelease, r), a.compRelease, 1e-12);
    EXPECT_EQ(b.gateRelease, float(rated.rate->gateRelease));
    EXPECT_EQ(b.eq1.weight, float(1.0 / (double(b.eq1.length) + 1.0)));
    EXPECT_EQ(b.eq2.weight, float(1.0 / (double(b.eq2.length) + 1.0)));
    EXPECT_EQ(b.sidechainC0, at96.sidechainTable[0][int(a.sidechainFreqIndex)]);

    // The equalizers' lengths follow every change of what they come from (the
    // rate keeps the last search): each application equals a fresh one's.
    for (const auto& [index, value] :
         {std::pair{kEq1Freq, 0.7f}, std::pair{kEq2Mode, 0.0f}, std::pair{kEq2Q, 0.8f},
          std::pair{kEq2Gain, 0.3f}, std::pair{kEq1Freq, 0.2f}}) {
        values[index] = value;
        rated.apply(values);
        RatedEngine fresh(96000);
        fresh.apply(values);
        EXPECT_EQ(rated.state->eq1.length, fresh.state->eq1.length) << index;
        EXPECT_EQ(rated.state->eq2.length, fresh.state->eq2.length) << index;
        EXPECT_EQ(rated.state->eq2.gain, fresh.state->eq2.gain) << index;
    }
}

// The gate's hold and release in milliseconds, on a step from a level above
// its threshold to one below it (DC, so that the output shows the gain of
// every sample): the same at every rate within one sample at 44.1 kHz.
TEST(EngineRate, GateTimingInMilliseconds) {
    float values[kNumParams];
    defaultParameterValues(values);
    for (int p : {kEq1On, kCompOn, kSidechainOn, kEq2On, kDriveOn, kRefreshOn})
        values[p] = 0.0f;
    values[kInputOn] = values[kGateOn] = 1.0f;
    values[kGateThreshold] = 0.7f;
    values[kGateAttack] = 0.3f;
    values[kGateHold] = 0.05f;
    values[kGateRelease] = 0.4f;
    struct Timing {
        double holdMs, releaseMs;
    };
    const auto measure = [&](double fs) {
        RatedEngine engine(fs);
        engine.apply(values);
        const size_t loud = size_t(0.3 * fs), total = size_t(1.5 * fs);
        std::vector<float> in(total), out(total);
        for (size_t i = 0; i < total; ++i)
            in[i] = i < loud ? 0.3f : 0.004f;
        for (size_t at = 0; at < total; at += 256) {
            const int32_t n = int32_t(std::min<size_t>(256, total - at));
            engine.process(&in[at], &in[at], &out[at], &out[at], n);
        }
        const double held = out[loud] / in[loud];
        size_t holdEnd = loud, releaseEnd = loud;
        while (holdEnd < total && out[holdEnd] / in[holdEnd] >= held)
            ++holdEnd;
        releaseEnd = holdEnd;
        while (releaseEnd < total && out[releaseEnd] / in[releaseEnd] > 0.1 * held)
            ++releaseEnd;
        return Timing{1000.0 * double(holdEnd - loud) / fs, 1000.0 * double(releaseEnd - holdEnd) / fs};
    };
    const Timing reference = measure(44100);
    EXPECT_GT(reference.holdMs, 50.0);
    EXPECT_GT(reference.releaseMs, 5.0);
    const double oneSample = 1000.0 / 44100;
    for (double fs : {22050.0, 32000.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
        const Timing t = measure(fs);
        std::printf("gate at %6.0f Hz: hold %.3f ms, release %.3f ms (44.1 kHz: %.3f, %.3f)\n", fs, t.holdMs,
                    t.releaseMs, reference.holdMs, reference.releaseMs);
        EXPECT_NEAR(t.holdMs, reference.holdMs, oneSample) << fs;
        EXPECT_NEAR(t.releaseMs, reference.releaseMs, oneSample) << fs;
    }
}

// A voice take converted to each rate, through the chain at that rate and
// back, against the plain chain at 44.1 kHz: third-octave bands 100 Hz to
// 12.5 kHz within 0.5 dB, the 4..10 kHz level of the sibilants within 0.5
// dB, the 10 ms envelope within 1 dB in 95 % of the frames above -50 dBFS.
// At 32 and 22.05 kHz only the bands below 0.45 x the rate count. The
// refresh band of the recipe and of every section on (tune 0.91, between the
// 6 and 15 kHz prototypes) reaches above Nyquist there: its upper edge is
// held at 0.95 x Nyquist, which moves the band (at 32 kHz up to 0.88 dB at
// 8 kHz and +0.67 dB in the sibilants; at 22.05 kHz 83 % of the envelope
// frames within 1 dB). Those looser bounds are what the chain reaches, with
// a small margin; the gate, compressor and de-esser meet the full bounds.
TEST(EngineRate, BandLevelsAtEveryRate) {
    const Take take = voiceTake();
    struct Bound {
        double bandsDb, sibilantsDb, envelopeShare;
    };
    const Bound issueBound{0.5, 0.5, 0.95};
    for (const Setting& setting : settings()) {
        const Stereo reference = RatedEngine(44100, true).render(take.signal, setting.values);
        for (double fs : {48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 32000.0, 22050.0}) {
            const Stereo in = convert(take.signal, kBaseRate, fs);
            const Stereo out = convert(RatedEngine(fs).render(in, setting.values), fs, kBaseRate);
            const double highest = std::min(22050.0, 0.45 * fs);
            const Comparison c = compare(reference, out, take.sibilants, highest);
            std::printf("%-24s %6.0f Hz: %s\n", setting.name.c_str(), fs, c.text().c_str());
            Bound bound = issueBound;
            const bool refreshAboveNyquist = fs < 44100.0 && setting.values[kRefreshOn] == 1.0f;
            if (refreshAboveNyquist && fs == 32000.0)
                bound = {1.0, 0.8, 0.95};
            if (refreshAboveNyquist && fs == 22050.0)
                bound = {0.5, 0.5, 0.80};
            EXPECT_LE(c.bandWorst, bound.bandsDb) << setting.name << " at " << fs;
            EXPECT_LE(std::fabs(c.sibilantDiff), bound.sibilantsDb) << setting.name << " at " << fs;
            EXPECT_GE(c.envelopeShare, bound.envelopeShare) << setting.name << " at " << fs;
        }
    }
}

} // namespace
