// Parameter mapping and settings application: field order, conversions to
// engine units, derived sidechain values, initialisation, tables and picks.
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

using namespace engine_detail;

// Offsets are built from counts of 4-byte fields, so inserting, removing or moving a field shows
// up here. The settings begin at byte 8, after the tag and the initialised flag.
TEST(EngineLayout, FieldOrderAndSizes) {
    EXPECT_EQ(engineStateSize(), sizeof(EngineState));
    EXPECT_EQ(offsetof(EngineState, tag), 0u);
    EXPECT_EQ(offsetof(EngineState, initialised), 4u);
    EXPECT_EQ(offsetof(EngineState, inputOff), 8u);
    // The 39 settings, each equalizer's five inside its part of 24 floats.
    EXPECT_EQ(sizeof(EqualizerState), 24u * 4);
    // Six settings come before the first equalizer, which puts it at byte 32.
    EXPECT_EQ(offsetof(EngineState, eq1), 8u + 6 * 4);
    EXPECT_EQ(offsetof(EngineState, eq2), 8u + (6 + 24 + 7 + 6) * 4);
    // The last of the 39 settings: 38 come before it, ten of which sit inside the two 24-float
    // equalizer parts, so 76 floats precede it and it lies at byte 312.
    EXPECT_EQ(offsetof(EngineState, outputGain), 8u + (38 - 10 + 2 * 24) * 4);
    EXPECT_EQ(offsetof(EngineState, inputPeak), 8u + (39 - 10 + 2 * 24) * 4);
    // The meters are 13 floats in a row with this one last; the memories follow directly.
    EXPECT_EQ(offsetof(EngineState, outputClipCount), offsetof(EngineState, inputPeak) + (13 - 1) * 4);
    EXPECT_EQ(offsetof(EngineState, gateEnvelope), offsetof(EngineState, inputPeak) + 13 * 4);
    EXPECT_EQ(offsetof(EngineState, refreshY2), offsetof(EngineState, gateEnvelope) + (2 + 5 + 4 - 1) * 4);
    // Seven prototypes of three coefficients make the 21 floats; the tables that follow hold 3 x
    // 600 and 3 x 6000.
    EXPECT_EQ(offsetof(EngineState, refreshTable), offsetof(EngineState, bandPrototypes) + 21 * 4);
    EXPECT_EQ(offsetof(EngineState, sidechainTable), offsetof(EngineState, refreshTable) + 1800 * 4);
    EXPECT_EQ(offsetof(EngineState, sidechainBandPrev), offsetof(EngineState, sidechainTable) + 18000 * 4);
    EXPECT_EQ(offsetof(EngineState, meterResetPending), sizeof(EngineState) - 4);
    EXPECT_EQ(sizeof(EngineState), 79800u); // about 80 KB, dominated by the two tables
}

// The expected value is 1 minus the parameter. That 0.5 stays 0.5 shows the switch is not rounded
// to on or off at this stage.
TEST(MakeEngineSettings, InputSwitchIsInverted) {
    EngineInstance e;
    for (auto [value, expected] : {std::pair{1.0f, 0.0f}, {0.0f, 1.0f}, {0.5f, 0.5f}}) {
        e.params[kInputOn] = value;
        EXPECT_EQ(makeEngineSettings(e.params).inputOff, expected) << value;
    }
}

// The mode is 3 minus the truncated product of the parameter and 3.99: 0.75 gives 2.9925,
// truncated to 2, so mode 1. Truncation goes towards zero, so -0.3 gives -1 and mode 4. For 1e30
// and NaN the expected value corresponds to a truncation result of -32768. No result is clamped to
// 0..3.
TEST(MakeEngineSettings, ModeNumbers) {
    EngineInstance e;
    const float justAbove = std::nextafter(1.0f / 3.99f, 1.0f);
    const struct {
        float value, mode;
    } cases[] = {{0.0f, 3},  {0.25f, 3},    {justAbove, 2},     {1.0f / 3, 2},
                 {0.5f, 2},  {2.0f / 3, 1}, {0.75f, 1},         {1.0f, 0},
                 {1.2f, -1}, {-0.3f, 4},    {1e30f, 3 + 32768}, {std::nanf(""), 3 + 32768}};
    for (auto c : cases) {
        e.params[kEq1Mode] = c.value;
        e.params[kEq2Mode] = c.value;
        const EngineSettings s = makeEngineSettings(e.params);
        EXPECT_EQ(s.eq1.mode, c.mode) << c.value;
        EXPECT_EQ(s.eq2.mode, c.mode) << c.value;
    }
}

// Reads the settings as a plain array of 39 floats and compares each with the parameter it should
// come from. This relies on the struct holding nothing but floats in field order.
TEST(MakeEngineSettings, ReordersAndRaisesToTheFourthPower) {
    float p[kNumParams];
    // With equal values a swapped pair of fields would go unnoticed.
    for (int i = 0; i < kNumParams; ++i)
        p[i] = 0.01f * (i + 1); // distinct values
    const EngineSettings s = makeEngineSettings(p);
    const float* f = reinterpret_cast<const float*>(&s);
    // The power is taken in double and rounded once, because the comparison below is exact.
    auto pow4 = [](float v) { return static_cast<float>(std::pow(double(v), 4.0)); };
    // Settings field -> parameter index (-1: derived).
    const int source[39] = {-1,  0,  1,   3,  2,   -4, 5,  6,  -7,  8,  -9, 10, 11,
                            12,  13, 16,  14, -15, 17, 21, 18, -19, 20, 22, 23, 24,
                            -25, 26, -27, 28, 29,  30, 31, 32, 33,  34, 35, 36, 37};
    // Field 0 is left out because it is the inverted input switch. A negative source marks a
    // fourth power: field 5 has -4, so it expects parameter 4, here 0.05, to the fourth.
    for (int i = 1; i < 39; ++i) {
        // These are the fifth setting of each equalizer, derived by truncation rather than copied.
        if (i == 10 || i == 28)
            continue; // mode numbers
        const int from = source[i] < 0 ? -source[i] : source[i];
        const float expected = source[i] < 0 ? pow4(p[from]) : p[from];
        EXPECT_EQ(f[i], expected) << "settings field " << i;
    }
    p[kGateRelease] = 0.5f;
    EXPECT_EQ(makeEngineSettings(p).gateRelease, 0.0625f);
    // Parameter 21 (monitor) reaches only settings field 19.
    const EngineSettings before = makeEngineSettings(p);
    p[kSidechainMonitor] = 0.77f;
    const EngineSettings after = makeEngineSettings(p);
    // Any other field that moved would mean the monitor parameter leaks into a second setting.
    for (int i = 0; i < 39; ++i)
        if (i != 19) {
            EXPECT_EQ(reinterpret_cast<const float*>(&before)[i], reinterpret_cast<const float*>(&after)[i]);
        }
    EXPECT_EQ(after.sidechainMonitor, 0.77f);
}

// A new instance has tag 0, and the first application sets the tag and the flag and builds
// prototypes, tables and picks.
TEST(ApplySettings, FirstCallInitialisesTagTablesAndPicks) {
    EngineInstance e;
    EXPECT_EQ(e->tag, 0u);
    e.apply();
    EXPECT_EQ(e->tag, 0x7A716C6Du); // 'zqlm'
    EXPECT_EQ(e->initialised, 1);
    // The tables are indexed coefficient first, the prototypes band first. Sidechain entry 1000 x
    // i is prototype i itself and refresh entry 100 x i likewise; entries between them are blends
    // of two neighbours.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(e->sidechainTable[c][0], e->bandPrototypes[0][c]);
        EXPECT_EQ(e->sidechainTable[c][1000], e->bandPrototypes[1][c]);
        EXPECT_EQ(e->sidechainTable[c][5000], e->bandPrototypes[5][c]);
        EXPECT_EQ(e->refreshTable[c][100], e->bandPrototypes[1][c]);
        // n = 5999 weighs prototype 6 by 0.999.
        EXPECT_FLOAT_EQ(e->sidechainTable[c][5999],
                        float(0.001 * e->bandPrototypes[5][c] + 0.999 * e->bandPrototypes[6][c]));
    }
}

// Recomputes the band-pass coefficients from frequency and Q at 44100 Hz, divided by 1 + alpha.
// The formula runs in double and is rounded to float once, as exact equality demands.
TEST(ApplySettings, PrototypesFollowTheirFormula) {
    for (int i = 0; i < kBandPrototypeCount; ++i) {
        const double w0 = 2 * std::numbers::pi * kBandPrototypeFrequency[i] / 44100.0;
        const double alpha = std::sin(w0) / (2 * kBandPrototypeQ[i]);
        EXPECT_EQ(kBandPrototypes[i][0], float(alpha / (1 + alpha))) << i;
        EXPECT_EQ(kBandPrototypes[i][1], float(-2 * std::cos(w0) / (1 + alpha))) << i;
        EXPECT_EQ(kBandPrototypes[i][2], float((1 - alpha) / (1 + alpha))) << i;
        // The centre can be recovered from the last two coefficients, since -c1 / (1 + c2) equals
        // cos(w0). Their rounding to float is why a tolerance of 0.1 percent is needed.
        EXPECT_NEAR(bandCentreHz(kBandPrototypes[i][1], kBandPrototypes[i][2]), kBandPrototypeFrequency[i],
                    kBandPrototypeFrequency[i] * 1e-3);
    }
}

// The nonzero settings follow 2^(16 x setting - 1) - 1: 0.75 gives 2^11 - 1 = 2047. At setting 0
// that would be -0.5, but the level expected is 0.
TEST(ApplySettings, Thresholds) {
    EngineInstance e;
    for (auto [setting, level] :
         {std::pair{1.0f, 32767.0f}, {0.5f, 127.0f}, {0.0f, 0.0f}, {0.75f, 2047.0f}}) {
        e.set(kGateThreshold, setting).set(kCompThreshold, setting).apply();
        EXPECT_EQ(e->gateThreshold, level) << setting;
        EXPECT_EQ(e->compThreshold, level) << setting;
    }
}

// A ratio setting of 0.5 is neutral and the ends are +4 and -4. For the gains 0.5 means factor 1,
// and the ends are reciprocal, 1/4 and 4.
TEST(ApplySettings, RatioGainsAndTimes) {
    EngineInstance e;
    for (auto [setting, ratio] : {std::pair{0.5f, 0.0f}, {0.0f, 4.0f}, {1.0f, -4.0f}}) {
        e.set(kCompRatio, setting).apply();
        EXPECT_EQ(e->compRatio, ratio);
    }
    for (auto [setting, gain] : {std::pair{0.0f, 0.25f}, {0.5f, 1.0f}, {1.0f, 4.0f}}) {
        e.set(kCompGain, setting)
            .set(kDriveInGain, setting)
            .set(kDriveOutGain, setting)
            .set(kOutputGain, setting)
            .apply();
        EXPECT_EQ(e->compGain, gain);
        EXPECT_EQ(e->driveInGain, gain);
        EXPECT_EQ(e->driveOutGain, gain);
        EXPECT_EQ(e->outputGain, gain);
    }
    e.set(kGateAttack, 1.0f)
        .set(kCompAttack, 1.0f)
        .set(kGateHold, 1.0f)
        .set(kGateRelease, 1.0f)
        .set(kCompRelease, 1.0f);
    e.apply();
    EXPECT_EQ(e->gateAttack, 150.0f);
    EXPECT_EQ(e->compAttack, 800.0f);
    EXPECT_EQ(e->gateHold, 88200.0f);
    EXPECT_EQ(e->gateRelease, 0.999999f);
    EXPECT_EQ(e->compRelease, 0.999999f);
    // Half the attack setting gives three quarters of the full 150, so the mapping is not linear.
    // The release factors stay below 1 at both ends of the setting.
    e.set(kGateAttack, 0.5f).set(kGateRelease, 0.0f).set(kCompRelease, 0.0f).apply();
    EXPECT_EQ(e->gateAttack, 112.5f);
    EXPECT_EQ(e->gateRelease, 0.9995f);
    EXPECT_EQ(e->compRelease, 0.9995f);
}

// The decibel value is 96 x (setting - 0.5). The expected output norms fit 1 / (1 + |boost| / 4):
// a boost of 8 gives 1/3 and a boost of -1 gives 0.8.
TEST(ApplySettings, SidechainDerivedValues) {
    EngineInstance e;
    const struct {
        float gain, db, boost, outputNorm;
    } cases[] = {{0.5f, 0.0f, 0.0f, 1.0f}, {1.0f, 48.0f, 8.0f, 1.0f / 3.0f}, {0.0f, -48.0f, -1.0f, 0.8f}};
    for (auto c : cases) {
        e.set(kSidechainGain, c.gain).apply();
        EXPECT_EQ(e->sidechainGainDb, c.db);
        EXPECT_EQ(e->sidechainBoost, c.boost);
        // Neither 1/3 nor 0.8 is exact in binary, so a few units in the last place are allowed.
        EXPECT_FLOAT_EQ(e->sidechainOutputNorm, c.outputNorm);
        EXPECT_EQ(e->sidechainGainRaw, c.gain);
    }
    e.set(kSidechainQ, 0.0f).apply();
    EXPECT_EQ(e->sidechainFeedback, 0.0f);
    EXPECT_EQ(e->sidechainInputNorm, 1.0f);
    EXPECT_EQ(e->sidechainBandGain, 1.0f);
    // The input norm falls as the feedback rises: 1 / (1 + 4) is 0.2.
    e.set(kSidechainQ, 1.0f).apply();
    EXPECT_EQ(e->sidechainFeedback, 4.0f);
    EXPECT_EQ(e->sidechainInputNorm, 0.2f);
    EXPECT_EQ(e->sidechainBandGain, 2.0f);
}

// Only parameter 1/3, which is mode number 2, gets the larger gain of 352; the other three modes
// get 32. The frequency sets the length, and the weight is 1 / (length + 1), so length 0 gives
// weight 1.
TEST(ApplySettings, EqualizerGainAndLength) {
    EngineInstance e;
    e.set(kEq1Gain, 1.0f).set(kEq1Freq, 1.0f);
    for (auto [mode, gain] : {std::pair{1.0f / 3, 352.0f}, {0.0f, 32.0f}, {2.0f / 3, 32.0f}, {1.0f, 32.0f}}) {
        e.set(kEq1Mode, mode).apply();
        EXPECT_EQ(e->eq1.gain, gain);
        EXPECT_EQ(e->eq1.length, 0.0f);
        EXPECT_EQ(e->eq1.weight, 1.0f);
    }
    e.set(kEq2Freq, 0.0f).apply();
    EXPECT_EQ(e->eq2.length, 110.5f);
    EXPECT_FLOAT_EQ(e->eq2.weight, 1.0f / 111.5f);
    e.set(kEq2Freq, 0.5f).apply();
    EXPECT_NEAR(e->eq2.length, 8.791, 0.001);
    // The weight must come from the stored float length, widened to double and rounded once at the
    // end.
    EXPECT_EQ(e->eq2.weight, float(1.0 / (double(e->eq2.length) + 1.0)));
}

TEST(ApplySettings, SidechainIndexAndCentres) {
    EngineInstance e;
    const struct {
        float parameter, index, centreHz, tolerance;
    } cases[] = {{0.0f, 0, 60, 1},        {0.4f, 2100, 490, 20},   {0.5f, 2999, 1000, 10},
                 {0.7f, 4199, 3300, 100}, {0.9f, 5399, 9200, 200}, {1.0f, 5999, 15000, 100}};
    for (auto c : cases) {
        e.set(kSidechainFreq, c.parameter).apply();
        EXPECT_NEAR(e->sidechainFreqIndex, c.index, 1.0) << c.parameter;
        EXPECT_NEAR(bandCentreHz(e->sidechainC1, e->sidechainC2), c.centreHz, c.tolerance) << c.parameter;
        // The index keeps its fraction in the state, but the pick truncates it to a whole entry
        // without blending.
        const int n = static_cast<int>(e->sidechainFreqIndex);
        EXPECT_EQ(e->sidechainC0, e->sidechainTable[0][n]);
        EXPECT_EQ(e->sidechainC2, e->sidechainTable[2][n]);
    }
    // The two branches meet at setting 1/32 (parameter 0.42045).
    const double meet = 5999.0 * std::pow(0.03125, 0.25);
    // Rounding the parameter to float can put it on either side of the meeting point; both
    // branches must give about 2522.27 there.
    e.set(kSidechainFreq, static_cast<float>(std::pow(0.03125, 0.25))).apply();
    EXPECT_NEAR(e->sidechainFreqIndex, meet, 0.01);
}

// For infinities and NaN the test does not fix which entry is picked, only that the coefficient
// comes from the table. Finite values past the ends are then checked against the exact end entry.
TEST(ApplySettings, OutOfRangeIndicesAreClamped) {
    EngineInstance e;
    for (float value : {-3.0f, 2.0f, 1e9f, -1e9f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        e.set(kSidechainFreq, value).set(kRefreshTune, value).apply();
        // Exact comparison is right because a pick is an unchanged table entry; a NaN coefficient
        // would match nothing and fail the test.
        const auto in = [&](const float* table, int size, float c) {
            for (int i = 0; i < size; ++i)
                if (table[i] == c)
                    return true;
            return false;
        };
        EXPECT_TRUE(in(e->sidechainTable[0], kSidechainTableSize, e->sidechainC0)) << value;
        EXPECT_TRUE(in(e->refreshTable[0], kRefreshTableSize, e->refreshC0)) << value;
    }
    e.set(kSidechainFreq, 2.0f).set(kRefreshTune, 2.0f).apply(); // index above the table: last entry
    EXPECT_EQ(e->sidechainC1, e->sidechainTable[1][5999]);
    EXPECT_EQ(e->refreshC1, e->refreshTable[1][599]);
    e.set(kRefreshTune, -3.0f).apply(); // (-0.9 + 0.7) x 599 < 0: first entry
    EXPECT_EQ(e->refreshC1, e->refreshTable[1][0]);
}

TEST(ApplySettings, RefreshPick) {
    EngineInstance e;
    const struct {
        float tune;
        int entry;
        double centreHz;
    } cases[] = {{1.0f, 599, 14900}, {0.5f, 509, 6700}, {0.0f, 419, 3300}, {1.5f, 599, 14900}};
    for (auto c : cases) {
        e.set(kRefreshTune, c.tune).apply();
        EXPECT_EQ(e->refreshC0, e->refreshTable[0][c.entry]) << c.tune;
        EXPECT_EQ(e->refreshC1, e->refreshTable[1][c.entry]) << c.tune;
        EXPECT_EQ(e->refreshC2, e->refreshTable[2][c.entry]) << c.tune;
        EXPECT_NEAR(bandCentreHz(e->refreshC1, e->refreshC2), c.centreHz, c.centreHz * 0.03) << c.tune;
    }
}

// Fills every memory with a marker so that clearing is visible.
static void markMemories(EngineState* s) {
    // The list also holds the input peak and a clip count, which are meters, so that a test can
    // see them survive a clearing.
    for (float* f : {&s->gateEnvelope,  &s->gateHoldCounter,   &s->compReduction,   &s->driveEnvelope,
                     &s->driveLowpass,  &s->driveLowpassLevel, &s->compEnvelope,    &s->sidechainY1,
                     &s->sidechainY2,   &s->refreshY1,         &s->refreshY2,       &s->sidechainBandPrev,
                     &s->refreshBand,   &s->refreshPeak,       &s->refreshBandPrev, &s->refreshSlopePrev,
                     &s->deEssPrevHigh, &s->deEssRate,         &s->inputPeak,       &s->outputClipCount})
        *f = 7.0f;
    for (float& f : s->eq1.memory)
        f = 7.0f;
    for (float& f : s->eq2.memory)
        f = 7.0f;
    for (float& f : s->deEssHistory)
        f = 7.0f;
    // Set so that a test can tell whether applying settings consumes a pending meter reset.
    s->meterResetPending = 1;
}

// The first application sets the baseline with the second equalizer on. Clearing depends on a
// switch differing from the settings applied last, and one changed switch clears the listed
// memories of other sections too.
TEST(ApplySettings, SwitchChangeClearsSectionMemoriesOnly) {
    EngineInstance e;
    e.set(kEq2On, 1.0f).apply();
    markMemories(e.get());
    e.set(kEq1Freq, 0.9f).set(kEq1Gain, 0.1f).set(kCompAuto, 1.0f).set(kSidechainMonitor, 1.0f).apply();
    EXPECT_EQ(e->eq1.memory[0], 7.0f) << "a non-switch change must not clear";
    EXPECT_EQ(e->gateEnvelope, 7.0f);

    e.set(kEq2On, 0.0f).apply();
    for (float f : e->eq1.memory)
        EXPECT_EQ(f, 0.0f);
    for (float f : e->eq2.memory)
        EXPECT_EQ(f, 0.0f);
    for (float f : {e->gateEnvelope, e->gateHoldCounter, e->compReduction, e->compEnvelope, e->driveEnvelope,
                    e->driveLowpass, e->driveLowpassLevel, e->sidechainY1, e->sidechainY2})
        EXPECT_EQ(f, 0.0f);
    // The refresh and de-ess memories, the previous sidechain band and the meters are outside the
    // cleared range and keep the marker.
    for (float f : {e->refreshY1, e->refreshY2, e->sidechainBandPrev, e->refreshBand, e->refreshPeak,
                    e->refreshBandPrev, e->refreshSlopePrev, e->deEssPrevHigh, e->deEssRate, e->inputPeak,
                    e->outputClipCount})
        EXPECT_EQ(f, 7.0f);
    for (float f : e->deEssHistory)
        EXPECT_EQ(f, 7.0f);
    EXPECT_EQ(e->meterResetPending, 1);

    // Off and back on between two applications: no change seen, nothing cleared.
    markMemories(e.get());
    // Only the settings at the time of the application are compared, so flips between two
    // applications leave no trace.
    e.set(kEq2On, 1.0f).set(kEq2On, 0.0f).apply();
    EXPECT_EQ(e->eq1.memory[3], 7.0f);
}

// The gate envelope serves as the probe for all switches, because a change of any of them clears
// it.
TEST(ApplySettings, EverySectionSwitchCountsAndOthersDoNot) {
    for (int p : {kInputOn, kGateOn, kEq1On, kCompOn, kSidechainOn, kEq2On, kDriveOn, kRefreshOn}) {
        EngineInstance e;
        e.apply();
        e->gateEnvelope = 5.0f;
        // Flips the parameter to a value that is certainly different: exactly 1 becomes 0,
        // anything else becomes 1.
        e.set(p, e.params[p] == 1.0f ? 0.0f : 1.0f).apply();
        EXPECT_EQ(e->gateEnvelope, 0.0f) << p;
    }
    // These change how a section works, even which equalizer routine runs, yet the memories must
    // carry on without a break.
    for (int p : {kCompAuto, kSidechainAuto, kSidechainMonitor, kEq1Mode, kGateThreshold}) {
        EngineInstance e;
        e.apply();
        e->gateEnvelope = 5.0f;
        e.set(p, e.params[p] == 1.0f ? 0.0f : 1.0f).apply();
        EXPECT_EQ(e->gateEnvelope, 5.0f) << p;
    }
}
