// Equalizer routines: identities, steady-sine responses, channel
// independence, shared memory slots and the routine tables.
#include "engine_fixture.h"

#include <gtest/gtest.h>

using namespace engine_detail;
using namespace section_steps;

namespace {

// EQ1 set up with the given parameters (mode parameter: 0 cut, 1/3 boost, 2/3 high-pass, 1 low-pass).
EngineInstance eq1(float gain, float freq, float q, float mode) {
    // Apart from the five EQ1 parameters, the engine keeps the table defaults. apply() has to come
    // after the set() calls: they change only the parameter array, while the routines are handed
    // the state. The mode stored in the state runs against the parameter: 1 gives mode 0, 2/3 mode
    // 1, 1/3 mode 2 and 0 mode 3.
    EngineInstance e;
    e.set(kEq1On, 1.0f).set(kEq1Gain, gain).set(kEq1Freq, freq).set(kEq1Q, q).set(kEq1Mode, mode).apply();
    return e;
}

} // namespace

TEST(EqualizerRoutines, PeakModesWithGainZeroPassTheInputExactly) {
    // At gain 0 boost and cut must both be bit-exact identities, so the comparisons below use
    // equality and no tolerance.
    for (EqRoutine routine : {eq1PeakBoost, eq1PeakCut}) {
        EngineInstance e = eq1(0.0f, 0.5f, 0.7f, 0.0f);
        float before[4];
        for (int n = 0; n < 200; ++n) {
            float l = static_cast<float>(3000 * std::sin(0.1 * n)), r = static_cast<float>(-1234.5 + n);
            const float l0 = l, r0 = r;
            std::memcpy(before, e->eq1.memory, sizeof before);
            routine(&l, &r, e.get());
            ASSERT_EQ(l, l0);
            ASSERT_EQ(r, r0);
            // An unchanged output could also come from a skipped filter. Comparing the four memory
            // floats before and after the call shows that the recursion still advances on every
            // sample.
            ASSERT_NE(std::memcmp(before, e->eq1.memory, sizeof before), 0) << "memories keep running";
        }
    }
}

TEST(EqualizerRoutines, PeakModesAtFrequencySettingOnePassFromTheSecondSample) {
    for (EqRoutine routine : {eq1PeakBoost, eq1PeakCut}) {
        EngineInstance e = eq1(1.0f, 1.0f, 1.0f, 0.0f);
        // Slot 1 belongs to the left channel and slot 3 to the right. In a zero-filled state the
        // first sample would have nothing to subtract, and the check after the first call would
        // prove nothing.
        e->eq1.memory[1] = 50.0f; // band state left from before: the first sample subtracts k x 50
        e->eq1.memory[3] = 50.0f;
        float l = 1000.0f, r = -1000.0f;
        routine(&l, &r, e.get());
        EXPECT_NE(l, 1000.0f);
        for (int n = 1; n < 50; ++n) {
            const float x = static_cast<float>(5000 * std::sin(0.3 * n));
            l = x;
            r = -x;
            routine(&l, &r, e.get());
            // One sample is enough to flush the seeded 50 out of the band slot. With the slot at
            // 0, the output equals the input bit for bit, even at full gain.
            ASSERT_EQ(e->eq1.memory[1], 0.0f);
            ASSERT_EQ(l, x) << n;
            ASSERT_EQ(r, -x) << n;
        }
    }
}

TEST(EqualizerRoutines, CascadeAtFrequencySettingOneFollowsItsInput) {
    EngineInstance e = eq1(1.0f, 1.0f, 0.5f, 1.0f); // mode 0
    // Expected gain: 1 + 32 x 0.16666667 is about 6.333, so an input of 2000 should give about
    // 12666.7. Floats of that size lie about 0.001 apart, hence the tolerance of 2e-3.
    const double h = 1.0 + 32.0 * double(0.16666667f);
    for (int n = 0; n < 20; ++n) {
        float l = 2000.0f + n, r = -700.0f;
        eq1LowPass(&l, &r, e.get());
        EXPECT_NEAR(l, h * (2000.0 + n), 2e-3);
        EXPECT_NEAR(r, h * -700.0, 2e-3);
    }
    // With the frequency setting at one the low-pass part follows the input, so its complement
    // cancels to almost nothing. The residue is rounding error, which grows with the level: 1e-3
    // is allowed at 2000 and 1e-2 at 30000.
    EngineInstance hp = eq1(0.0f, 1.0f, 0.5f, 2.0f / 3); // mode 1
    for (int n = 0; n < 20; ++n) {
        float l = 2000.0f, r = 30000.0f;
        eq1HighPass(&l, &r, hp.get());
        EXPECT_LT(std::fabs(l), 1e-3);
        EXPECT_LT(std::fabs(r), 1e-2);
    }
}

TEST(EqualizerRoutines, LowPassWithQZeroAndGainZeroIsTheFirstStage) {
    EngineInstance e = eq1(0.0f, 0.5f, 0.0f, 1.0f);
    for (int n = 0; n < 100; ++n) {
        float l = static_cast<float>(8000 * std::sin(0.05 * n)), r = 0.0f;
        eq1LowPass(&l, &r, e.get());
        // Slots 0 and 2 hold the first stage of the left and right channel. With no resonance and
        // no gain the output must be that stored value itself, bit for bit.
        ASSERT_EQ(l, e->eq1.memory[0]);
        ASSERT_EQ(r, e->eq1.memory[2]);
    }
}

TEST(EqualizerRoutines, ChannelsAreIndependent) {
    for (float mode : {0.0f, 1.0f / 3, 2.0f / 3, 1.0f}) {
        // Two identical engines differ only in their left input, a sine against silence. Any leak
        // from left to right would make the two right outputs differ.
        EngineInstance a = eq1(0.8f, 0.4f, 0.6f, mode), b = eq1(0.8f, 0.4f, 0.6f, mode);
        // No mode is passed here, so the routine has to follow from the mode that eq1() put into
        // the state. That lets one lambda serve all four modes.
        const auto routine = [](float* l, float* r, EngineState* s) { eqStepFor(1, l, r, s); };
        for (int n = 0; n < 300; ++n) {
            float la = static_cast<float>(9000 * std::sin(0.02 * n)), ra = 0.0f;
            float lb = 0.0f, rb = 0.0f;
            routine(&la, &ra, a.get());
            routine(&lb, &rb, b.get());
            ASSERT_EQ(ra, rb) << "mode " << mode; // right sees only its own (epsilon-driven) memories
        }
    }
}

TEST(EqualizerRoutines, SteadySineResponses) {
    // Frequency parameter 0.5 (F about 8.791), gain 1, Q 0.5.
    {
        EngineInstance e = eq1(1.0f, 0.5f, 0.5f, 1.0f / 3);
        // The scan measures 31 frequencies from 600 to 900 Hz, and routineGainDb clears the
        // memories before each one, so no result depends on the previous tone. The tolerance of 30
        // Hz is three scan steps.
        const Extreme peak = findExtreme(eq1PeakBoost, e.get(), 600, 900, 10, +1);
        EXPECT_NEAR(peak.db, 11.3, 0.15);
        EXPECT_NEAR(peak.hz, 740, 30);
    }
    {
        EngineInstance e = eq1(1.0f, 0.5f, 0.5f, 0.0f);
        // Sign -1 makes findExtreme look for the smallest response. The cut is not an exact mirror
        // of the boost: at the same settings the dip lies near 800 Hz, the peak near 740 Hz.
        const Extreme dip = findExtreme(eq1PeakCut, e.get(), 600, 1000, 10, -1);
        EXPECT_NEAR(dip.db, -11.2, 0.15);
        EXPECT_NEAR(dip.hz, 800, 30);
    }
    {
        // Only Q changes from the first case, from 0.5 to 0, and the peak rises from 11.3 to 14.2
        // dB.
        EngineInstance e = eq1(1.0f, 0.5f, 0.0f, 1.0f / 3);
        const Extreme peak = findExtreme(eq1PeakBoost, e.get(), 600, 900, 10, +1);
        EXPECT_NEAR(peak.db, 14.2, 0.15);
        EXPECT_NEAR(peak.hz, 760, 30);
    }
    {
        // Frequency parameter 0.3: the extreme lies near 87 Hz.
        EngineInstance e = eq1(1.0f, 0.3f, 0.5f, 1.0f / 3);
        const Extreme peak = findExtreme(eq1PeakBoost, e.get(), 60, 120, 2, +1);
        EXPECT_NEAR(peak.hz, 87, 8);
    }
}

TEST(EqualizerRoutines, CascadeSlopesAndLevel) {
    // Gain setting 0 (h = 1): the low-pass passes low frequencies at 0 dB; Q 0
    // falls 6 dB per octave far above the corner, Q 1 24 dB per octave.
    EngineInstance q0 = eq1(0.0f, 0.3f, 0.0f, 1.0f), q1 = eq1(0.0f, 0.3f, 1.0f, 1.0f);
    // One pole at 87 Hz gives 10 log10(1 + (20/87)^2), about 0.22 dB of loss at 20 Hz.
    EXPECT_NEAR(routineGainDb(eq1LowPass, q0.get(), 20), -0.22, 0.05); // one pole near 87 Hz
    EXPECT_NEAR(routineGainDb(eq1LowPass, q0.get(), 2000) - routineGainDb(eq1LowPass, q0.get(), 4000), 6.0,
                0.3);
    // Both tones lie far above the 87 Hz corner, where the slope has settled. One pole halves the
    // level over this octave (6.02 dB); 24 dB is four times that.
    EXPECT_NEAR(routineGainDb(eq1LowPass, q1.get(), 2000) - routineGainDb(eq1LowPass, q1.get(), 4000), 24.0,
                1.0);
    // The high-pass is the complement: near 0 dB far above the corner.
    EngineInstance hp = eq1(0.0f, 0.3f, 1.0f, 2.0f / 3);
    EXPECT_NEAR(routineGainDb(eq1HighPass, hp.get(), 5000), 0.0, 0.1);
    // Gain setting 1 multiplies by 1 + 32/6 (about +16 dB).
    EngineInstance loud = eq1(1.0f, 0.3f, 0.0f, 1.0f);
    // 20 log10(6.333) is about 16.03 dB. The one-pole loss of 0.22 dB at 20 Hz still applies,
    // which leaves about 15.81 dB.
    EXPECT_NEAR(routineGainDb(eq1LowPass, loud.get(), 20), 20 * std::log10(1 + 32.0 / 6) - 0.22, 0.05);
}

TEST(EqualizerRoutines, ModeChangeContinuesFromTheSharedSlots) {
    EngineInstance e = eq1(0.5f, 0.6f, 0.3f, 1.0f / 3); // mode 2
    for (int n = 0; n < 100; ++n) {
        float l = 3000.0f, r = -3000.0f;
        eq1PeakBoost(&l, &r, e.get());
    }
    // These values must be read before the mode changes, because the first low-pass sample below
    // overwrites both slots.
    const float lp0 = e->eq1.memory[0], lp2 = e->eq1.memory[2];
    e.set(kEq1Mode, 1.0f).apply(); // mode 0: no switch change, nothing cleared
    EXPECT_EQ(e->eq1.memory[0], lp0);
    const double a = e->eq1.weight, aF = a * e->eq1.length;
    float l = 3000.0f, r = -3000.0f;
    eq1LowPass(&l, &r, e.get());
    // The new slot is weight x input + epsilon + weight x length x old slot, summed in double and
    // rounded once to float. Rounding an intermediate value could change the last bit and fail the
    // equality.
    EXPECT_EQ(e->eq1.memory[0], float(a * 3000.0f + double(kEpsilon) + aF * lp0));
    EXPECT_EQ(e->eq1.memory[2], float(a * -3000.0f + double(kEpsilon) + aF * lp2));
}

TEST(EqualizerRoutines, SectionsUseTheirOwnFields) {
    EngineInstance e;
    // EQ1 gets full gain and EQ2 none. If the EQ2 routine read the EQ1 gain by mistake, the output
    // would no longer be exactly 1000.
    e.set(kEq1Gain, 1.0f)
        .set(kEq1Freq, 0.5f)
        .set(kEq1Q, 0.5f)
        .set(kEq2Gain, 0.0f)
        .set(kEq2Freq, 0.2f)
        .apply();
    for (int n = 0; n < 50; ++n) {
        float l = 1000.0f, r = 1000.0f;
        eq2PeakBoost(&l, &r, e.get());
        EXPECT_EQ(l, 1000.0f); // EQ2 gain 0: exact pass
    }
    // The state starts zero-filled and only the EQ2 routine has run, so a value other than 0 here
    // would mean a write into the wrong section.
    for (float f : e->eq1.memory)
        EXPECT_EQ(f, 0.0f);
    EXPECT_NE(e->eq2.memory[0], 0.0f);
}

TEST(EqualizerRoutines, RoutineTableIndex) {
    // Halves round up: 0.5 gives 1 and 2.5 gives 3, where rounding to even would give 0 and 2.
    // Values below 0 go to entry 0; values above 7, and NaN, go to entry 7.
    const struct {
        float mode;
        int entry;
    } cases[] = {{-5.0f, 0}, {0.0f, 0}, {0.49f, 0}, {0.5f, 1},         {1.0f, 1}, {2.0f, 2},
                 {2.49f, 2}, {2.5f, 3}, {3.0f, 3},  {4.0f, 4},         {5.0f, 5}, {6.0f, 6},
                 {7.0f, 7},  {7.5f, 7}, {1e9f, 7},  {std::nanf(""), 7}};
    for (auto c : cases)
        EXPECT_EQ(eqRoutineIndex(c.mode), c.entry) << c.mode;
    const auto entry = [](int n) { return eqRoutine(static_cast<float>(n)); };
    EXPECT_NE(entry(0), entry(1));
    EXPECT_NE(entry(2), entry(3));
    // Entries 6 and 7 repeat the boost and cut of entries 2 and 3.
    EXPECT_EQ(entry(6), entry(2));
    EXPECT_EQ(entry(7), entry(3));
    // Entries 4 and 5 (mode parameters below 0) use the band cut of mode 3.
    EXPECT_EQ(entry(4), entry(3));
    EXPECT_EQ(entry(5), entry(3));
}
