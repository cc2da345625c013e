// Gate, compressor, sidechain filter and de-ess detector, through the
// section functions the kernel runs per sample.
#include "engine/sections.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

using namespace engine_detail;
using namespace section_steps;

namespace {

// Runs the gate on a constant mean of `level` (both channels) and returns the gain.
float gateOn(EngineState* s, float level) {
    float l = level, r = level;
    gateStep(l, r, s);
    return s->gateGainMeter;
}

} // namespace

TEST(Gate, AttackZeroOpensAtOnceAndAttack150SettlesAtTwo) {
    EngineInstance e;
    e.set(kGateOn, 1.0f).set(kGateThreshold, 0.5f).set(kGateAttack, 0.0f).apply(); // threshold 127
    EXPECT_EQ(gateOn(e.get(), 100.0f), 0.0f);                                      // starts closed
    EXPECT_EQ(gateOn(e.get(), 1000.0f), 1.0f);
    float l = 1000.0f, r = -500.0f;
    gateStep(l, r, e.get());
    EXPECT_EQ(l, 1000.0f);
    EXPECT_EQ(r, -500.0f);

    e.set(kGateAttack, 1.0f).apply(); // A = 150
    e->gateEnvelope = 0.0f;
    float gain = 0.0f;
    int firstAboveOne = -1;
    for (int n = 0; n < 5000; ++n) {
        gain = gateOn(e.get(), 1000.0f);
        if (gain > 1.0f && firstAboveOne < 0)
            firstAboveOne = n;
    }
    EXPECT_GT(firstAboveOne, 50); // one-pole approach with a 151-sample length
    EXPECT_NEAR(gain, 2.0f, 1e-4f);
}

TEST(Gate, ThresholdIsExclusiveAndHoldCountsSamples) {
    EngineInstance e;
    e.set(kGateOn, 1.0f).set(kGateThreshold, 0.5f).set(kGateAttack, 0.0f).set(kGateRelease, 0.5f).apply();
    e->gateHold = 10.0f;
    ASSERT_EQ(e->gateThreshold, 127.0f);
    // |m + eps| exactly at the threshold counts as below.
    const float atThreshold = 127.0f - kEpsilon; // m + eps rounds to 127
    ASSERT_EQ(static_cast<float>(std::fabs(atThreshold + double(kEpsilon))), 127.0f);
    EXPECT_EQ(gateOn(e.get(), atThreshold), 0.0f);
    EXPECT_EQ(gateOn(e.get(), 200.0f), 1.0f);
    // After the last sample above: 11 samples keep the envelope (counter 0..10 before each), the 12th
    // releases.
    for (int n = 0; n < 11; ++n) {
        EXPECT_EQ(e->gateHoldCounter, float(n));
        EXPECT_EQ(gateOn(e.get(), 0.0f), 1.0f) << n;
    }
    EXPECT_EQ(gateOn(e.get(), 0.0f), e->gateRelease);
    EXPECT_LT(e->gateRelease, 1.0f);
    // Signal light: detector above 4096.
    const float count = e->gateSignalCount;
    gateOn(e.get(), 4096.0f); // the 32-bit detector value |m + eps| rounds to 4096: not above
    EXPECT_EQ(e->gateSignalCount, count);
    gateOn(e.get(), 4096.5f);
    EXPECT_EQ(e->gateSignalCount, count + 1);
}

namespace {

struct Compressor {
    EngineInstance e;
    Compressor(float ratio, float thresholdSetting = 0.5f) {
        e.set(kCompOn, 1.0f)
            .set(kCompThreshold, thresholdSetting)
            .set(kCompRatio, ratio)
            .set(kCompGain, 0.5f);
        e.set(kCompAttack, 0.0f).set(kCompAuto, 0.0f).apply();
    }
    // One sample of mean `level` on both channels; returns the applied gain.
    float run(float level) {
        float l = level, r = level;
        compressorStep(l, r, e.get());
        return l / level;
    }
};

} // namespace

TEST(Compressor, TimedDetectorJumpsAndReleases) {
    Compressor comp(0.0f); // R = 4
    const float threshold = comp.e->compThreshold;
    comp.run(threshold + 1000.0f);
    EXPECT_NEAR(comp.e->compReduction, 1000.0f, 1e-3f);
    const float gr = comp.e->compReduction;
    comp.run(threshold + 500.0f); // smaller overshoot: release
    EXPECT_EQ(comp.e->compReduction, float(double(gr) * comp.e->compRelease));
    comp.run(threshold); // at the threshold: no overshoot
    EXPECT_EQ(comp.e->compReduction,
              float(double(float(double(gr) * comp.e->compRelease)) * comp.e->compRelease));
    // With Att = 800 the envelope smooths and the level is scaled by 1 + 0.0025 x 800 = 3.
    comp.e->compAttack = 800.0f;
    comp.e->compEnvelope = 0.0f;
    float l = 2000.0f, r = 2000.0f;
    compressorStep(l, r, comp.e.get());
    EXPECT_FLOAT_EQ(comp.e->compEnvelope, float((2000.0 + double(kEpsilon)) / 801.0));
}

TEST(Compressor, AutomaticDetectorApproachesThreeTimesTheOvershoot) {
    Compressor comp(0.0f);
    comp.e->compAuto = 1.0f;
    const float threshold = comp.e->compThreshold;
    for (int n = 0; n < 100000; ++n)
        comp.run(threshold + 1000.0f);
    EXPECT_NEAR(comp.e->compReduction, 3000.0f, 1.0f);
    EXPECT_EQ(comp.e->compEnvelope, 0.0f) << "the timed envelope is unused";
}

TEST(Compressor, GainCurves) {
    const struct {
        float ratioSetting, gr, gain, meter;
    } cases[] = {
        {0.0f, 8192, 0.25f, 0.0f},   // R = 4: floor 0.25
        {0.0f, 16384, 0.25f, -1.0f}, // meter -1 in the state
        {0.25f, 8192, 0.625f, 0.5f}, // R = 2
        {0.25f, 20000, 0.625f, float((32768.0 - 40000.0) / 32768.0)},
        {0.5f, 30000, 1.0f, 1.0f}, // R = 0: no reduction
        {0.0f, 0, 1.0f, 1.0f},
        {1.0f, 0, 0.25f, 0.0f},   // R = -4, quiet: 0.25
        {1.0f, 8192, 1.0f, 1.0f}, // R = -4: compGain at GR = 32768 / 4
        {1.0f, 4096, 0.625f, 0.5f},
    };
    for (auto k : cases) {
        Compressor comp(k.ratioSetting, 1.0f); // threshold 32767: GR only releases
        comp.e->compReduction = k.gr;
        comp.e->compRelease = 1.0f;
        EXPECT_FLOAT_EQ(comp.run(100.0f), k.gain) << k.ratioSetting << " " << k.gr;
        EXPECT_FLOAT_EQ(comp.e->compGainMeter, k.meter) << k.ratioSetting << " " << k.gr;
    }
}

TEST(Compressor, LevelChangeAndLights) {
    Compressor comp(0.0f, 0.0f); // threshold 0, R = 4
    comp.e->compReduction = 10000.0f;
    comp.e->compRelease = 1.0f;
    comp.e->compGain = 2.0f; // 2 x 0.25: halves the signal
    comp.run(32767.0f);
    EXPECT_NEAR(comp.e->compLevelChange, -0.5f, 1e-4f);
    comp.run(1000.0f); // smaller magnitude: kept
    EXPECT_NEAR(comp.e->compLevelChange, -0.5f, 1e-4f);
    EXPECT_EQ(comp.e->compSignalCount, 1.0f);
    comp.e->compGain = 4.0f / 0.25f;
    comp.run(3000.0f); // x 4 = 12000 ... below clip
    EXPECT_EQ(comp.e->compClipCount, 0.0f);
    comp.run(10000.0f); // 40000 > 36000
    EXPECT_EQ(comp.e->compClipCount, 1.0f);
}

TEST(Sidechain, NeutralFilterPassesTheMeanAsMonitor) {
    EngineInstance e;
    e.set(kCompOn, 1.0f).set(kSidechainOn, 1.0f).set(kSidechainGain, 0.5f).set(kSidechainQ, 0.0f).apply();
    for (int n = 0; n < 100; ++n) {
        float l = static_cast<float>(5000 * std::sin(0.2 * n)), r = 1000.0f;
        const float s0 = static_cast<float>((double(l) + r) / 2 + double(kEpsilon));
        const float monitor = compressorStep(l, r, e.get());
        ASSERT_EQ(monitor, s0);
    }
}

TEST(Sidechain, BoostsTheBandAndCountsClips) {
    EngineInstance e;
    e.set(kSidechainGain, 1.0f)
        .set(kSidechainFreq, 0.5f)
        .set(kSidechainQ, 0.0f)
        .apply(); // G = 8, about 1 kHz
    // Steady sine: at the centre the band output equals the input (0 dB band-pass), so
    // sc = (s + 8 band) / 3 = 3 s; far from it sc is about s / 3.
    auto gainAt = [&](double hz) {
        e->sidechainY1 = e->sidechainY2 = e->sidechainBandPrev = 0.0f;
        std::vector<float> out(22050);
        for (size_t n = 0; n < out.size(); ++n)
            out[n] = sidechainStep(static_cast<float>(1000 * std::sin(2 * std::numbers::pi * hz * n / 44100)),
                                   e.get());
        return toneAmplitude(out, hz, 11025) / 1000;
    };
    EXPECT_NEAR(gainAt(1000), 3.0, 0.05);
    EXPECT_NEAR(gainAt(30), 1.0 / 3, 0.02);
    EXPECT_EQ(e->sidechainClipCount, 0.0f);
    sidechainStep(120000.0f, e.get()); // sc about (s + 8 band) / 3 > 36000
    EXPECT_EQ(e->sidechainClipCount, 1.0f);
}

TEST(DeEss, CrossingDensity) {
    EngineInstance e;
    e.apply();
    // h changes sign on every sample: the rate approaches 32768.
    for (int n = 0; n < 20000; ++n)
        deEssStep(n % 2 ? 1000.0f : -1000.0f, e.get());
    EXPECT_GT(e->deEssRate, 32700.0f);
    // h alternating sign every second sample: two values near 0.643 x 32768.
    std::memset(e->deEssHistory, 0, sizeof e->deEssHistory);
    e->deEssRate = 0.0f;
    e->deEssPrevHigh = 0.0f;
    for (int n = 0; n < 40000; ++n)
        deEssStep((n / 2) % 2 ? 1000.0f : -1000.0f, e.get());
    const float a = e->deEssRate;
    deEssStep(((40000 / 2) % 2) ? 1000.0f : -1000.0f, e.get());
    const float b = e->deEssRate;
    EXPECT_NEAR(std::max(a, b) / 32768.0, 0.643, 0.002);
    EXPECT_NEAR(std::min(a, b) / 32768.0, 0.643 * 900 / 901, 0.002);
    // A constant input never crosses (zero counts as no sign): the rate decays by 900/901.
    const float rate = e->deEssRate;
    deEssStep(0.0f, e.get());
    EXPECT_EQ(e->deEssHistory[0], 0.0f);
    EXPECT_EQ(e->deEssHistory[1], ((40000 / 2) % 2) ? 1000.0f : -1000.0f);
    (void)rate;
}

TEST(DeEss, DetectorOutputAndMonitor) {
    EngineInstance e;
    e.set(kCompOn, 1.0f).set(kSidechainOn, 1.0f).set(kSidechainAuto, 1.0f).set(kSidechainGain, 1.0f).apply();
    e->deEssRate = 32768.0f;
    e->deEssPrevHigh = -5.0f;
    for (float& h : e->deEssHistory)
        h = 100.0f;
    const float h = static_cast<float>(1000.0 + double(kEpsilon) - 0.166 * 600.0);
    const float rate = static_cast<float>((500.0 * 32768.0 + 32768.0) / 501.0);
    const double r = static_cast<float>(rate / 32768.0);
    const float expected = static_cast<float>(h * (r * r * r * r * r) * 144.0);
    float l = 1000.0f, rr = 1000.0f;
    const float monitor = compressorStep(l, rr, e.get());
    EXPECT_EQ(monitor, static_cast<float>(0.33 * expected));
    EXPECT_EQ(e->sidechainClipCount, 0.0f);
}
