// Drive and refresh sections.
#include "engine/sections.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

using namespace engine_detail;
using namespace section_steps;

TEST(Drive, BiasZeroIsPureGain) {
    EngineInstance e;
    e.set(kDriveOn, 1.0f).set(kDriveBias, 0.0f).set(kDriveInGain, 0.75f).set(kDriveOutGain, 0.25f).apply();
    const double in = e->driveInGain, out = e->driveOutGain;
    for (int n = 0; n < 100; ++n) {
        const float x = static_cast<float>(8000 * std::sin(0.1 * n));
        float l = x, r = 0.5f * x;
        driveStep(l, r, e.get());
        const double og = float((2.0 - double(e->driveEnvelope) / 32768.0) * out);
        EXPECT_NEAR(l, float(x * in) * og, std::fabs(x) * 1e-6 + 1e-3);
        EXPECT_NEAR(r, float(0.5f * x * in) * og, std::fabs(x) * 1e-6 + 1e-3);
    }
    // Silence from the start: og = 2 x driveOutGain up to the epsilon term.
    EngineInstance quiet;
    quiet.set(kDriveOn, 1.0f).set(kDriveBias, 0.0f).set(kDriveInGain, 0.5f).set(kDriveOutGain, 0.5f).apply();
    float l = 0.0f, r = 0.0f;
    driveStep(l, r, quiet.get());
    l = 100.0f;
    r = 100.0f;
    driveStep(l, r, quiet.get());
    EXPECT_NEAR(l, 200.0f, 0.01f);
}

TEST(Drive, ShapingAtFullBias) {
    // b = 1 and e = 0: beyond 0 the curve is x - x^2 / 32768.
    EXPECT_EQ(driveShape(16384.0f, 0.0, 1.0), 8192.0f);
    EXPECT_EQ(driveShape(-16384.0f, 0.0, 1.0), -8192.0f);
    const float top = driveShape(32767.0f, 0.0, 1.0);
    EXPECT_GT(top, 0.99f);
    EXPECT_LT(top, 1.0f);
    // Within +-e the shaping is the identity; the extreme lies at e + 16384 (value e + 8192).
    EXPECT_EQ(driveShape(900.0f, 1000.0, 1.0), 900.0f);
    EXPECT_EQ(driveShape(-1000.0f, 1000.0, 1.0), -1000.0f);
    EXPECT_EQ(driveShape(17384.0f, 1000.0, 1.0), 9192.0f);
    EXPECT_LT(driveShape(17000.0f, 1000.0, 1.0), 9192.0f);
    EXPECT_LT(driveShape(17800.0f, 1000.0, 1.0), 9192.0f);
}

// The branch-free bend against the rule as written: above e minus, below -e
// plus, else unchanged; for every sign of e (an envelope from any state),
// at the bounds, for signed zeros and NaN, both lanes.
TEST(Drive, ShapeFollowsTheRuleForEverySignOfTheEnvelope) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double xs[] = {0.0,        -0.0,    1e-30,    -1e-30,  999.0,    1000.0, 1000.0001, -1000.0,
                         -1000.0001, 17384.0, -17384.0, 32767.0, -32767.0, 1e6,    -1e6,      nan};
    const double es[] = {0.0, -0.0, 1000.0, -1000.0, -1e6, 1e-30, nan};
    for (double b : {1.0, 0.25, -0.5, 0.0})
        for (double e : es)
            for (double x : xs) {
                const double q = (std::fabs(x) - e) * (std::fabs(x) - e) / 32768.0;
                const double rule = stored(x > e ? x - b * q : (x < -e ? x + b * q : x));
                const Stereo got = driveShape(Stereo{x, -x}, e, b);
                const double ruleNegated = stored(-x > e ? -x - b * q : (-x < -e ? -x + b * q : -x));
                for (auto [value, expected] : {std::pair{got[0], rule}, std::pair{got[1], ruleNegated}})
                    EXPECT_TRUE(bitsOf(value) == bitsOf(expected) || (value != value && expected != expected))
                        << "x " << x << " e " << e << " b " << b << ": " << value << " instead of "
                        << expected;
            }
}

TEST(Drive, SteadyMeanSettlesEnvelopeAndOffset) {
    EngineInstance e;
    e.set(kDriveOn, 1.0f).set(kDriveBias, 1.0f).apply();
    for (int n = 0; n < 200000; ++n) {
        float l = 1000.0f, r = 1000.0f;
        driveStep(l, r, e.get());
    }
    // e -> mean of |m| / 2 + eps = 500.00001; the 32-bit memory stops once a step is below half
    // an ulp (3001 x 2^-16 = 0.046 short of the target).
    EXPECT_NEAR(e->driveEnvelope, 500.0f, 0.05f);
    EXPECT_LE(e->driveEnvelope, 500.00001f);
    // In exact arithmetic v would settle 601 eps = 0.006 above |a| and dc = -5 b (|a| - v) at +0.03 b.
    // The 32-bit memories stop short instead: a about 0.01 below 1000 and v about
    // 601 x (half an ulp - eps) = 0.012 below a, so dc settles near -0.06 b.
    const double a = e->driveLowpass, v = e->driveLowpassLevel;
    EXPECT_NEAR(a, 1000.0, 0.011);
    EXPECT_LT(a, 1000.0);
    EXPECT_NEAR(a - v, 0.0123, 0.002);
    const double dc = -5.0 * (std::fabs(a) - v);
    EXPECT_NEAR(dc, -0.06, 0.01);
    EXPECT_EQ(e->driveSignalCount, 0.0f);
}

TEST(Drive, LightsCountOncePerSample) {
    EngineInstance e;
    e.set(kDriveOn, 1.0f).set(kDriveBias, 0.0f).set(kDriveInGain, 1.0f).set(kDriveOutGain, 0.5f).apply();
    float l = 20000.0f, r = 20000.0f; // x 4 x 2 > 36000 on both channels
    driveStep(l, r, e.get());
    EXPECT_EQ(e->driveSignalCount, 1.0f);
    EXPECT_EQ(e->driveClipCount, 1.0f);
}

TEST(Refresh, SaturationFoldsBack) {
    auto w = [](double m) {
        const float u = static_cast<float>(m / 32767.0);
        return static_cast<float>(32767.0 * (double(u) - double(u) * u * u));
    };
    EXPECT_EQ(w(32767.0), 0.0f);
    EXPECT_NEAR(w(16384.0), 16384.0 - std::pow(16384.0, 3) / (32767.0 * 32767.0), 0.01);
    EXPECT_NEAR(w(16384.0), 12288.0, 1.0);
    EXPECT_NEAR(w(32767.0 / std::sqrt(3.0)), 2 * 32767 / (3 * std::sqrt(3.0)), 0.01);
    EXPECT_LT(w(40000.0), 0.0f);
}

TEST(Refresh, IntensityZeroLeavesTheSignalButRunsMemories) {
    EngineInstance e;
    e.set(kRefreshOn, 1.0f).set(kRefreshIntensity, 0.0f).apply();
    for (int n = 0; n < 50; ++n) {
        const float x = static_cast<float>(30000 * std::sin(0.7 * n));
        float l = x, r = x + 10000.0f;
        refreshStep(l, r, e.get());
        ASSERT_EQ(l, x);
        ASSERT_EQ(r, x + 10000.0f);
    }
    EXPECT_NE(e->refreshY1, 0.0f);
    EXPECT_GT(e->refreshSignalCount, 0.0f);
    EXPECT_GT(e->refreshClipCount, 0.0f); // x + 10000 exceeds 36000 on some samples, unchanged
}

TEST(Refresh, AddedSignalIsTheFirstDifferenceWithShapeAndDriveZero) {
    EngineInstance e;
    e.set(kRefreshOn, 1.0f)
        .set(kRefreshIntensity, 0.5f)
        .set(kRefreshShape, 0.0f)
        .set(kRefreshDrive, 0.0f)
        .apply();
    for (int n = 0; n < 200; ++n) {
        const float x = static_cast<float>(9000 * std::sin(0.9 * n));
        const float previous = e->refreshBand;
        float l = x, r = x;
        refreshStep(l, r, e.get());
        const float d1 = static_cast<float>(double(e->refreshBand) - previous);
        ASSERT_EQ(l, static_cast<float>(double(x) + static_cast<float>(6.0 * 0.5 * (0.0 + 1.0 * d1 + 0.0))));
        ASSERT_EQ(e->refreshSlopePrev, d1);
    }
}

TEST(Refresh, BandHeldWithinTheFallingPeak) {
    EngineInstance e;
    e.set(kRefreshOn, 1.0f).set(kRefreshIntensity, 1.0f).set(kRefreshTune, 0.0f).apply();
    for (int n = 0; n < 2000; ++n) {
        float l = static_cast<float>(25000 * std::sin(0.5 * n)), r = l;
        refreshStep(l, r, e.get());
    }
    for (int n = 0; n < 3000; ++n) {
        const float peak = e->refreshPeak;
        float l = 0.0f, r = 0.0f;
        refreshStep(l, r, e.get());
        const double m = double(kEpsilon);
        ASSERT_EQ(e->refreshPeak, static_cast<float>((6000.0 * peak + m) / 6001.0));
        ASSERT_LE(std::fabs(e->refreshBand), e->refreshPeak);
    }
}
