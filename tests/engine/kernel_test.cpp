// The kernel through its public entry points: pass-through, the input
// limiter, switches, monitor substitution, clip counting, in-place buffers,
// accumulation and non-finite input.
#include "engine_fixture.h"
#include "plugin/programs.h"

#include <gtest/gtest.h>

#include <limits>

using namespace engine_detail;
using namespace section_steps;

namespace {

// The wave is computed in double and rounded once, so the same arguments give the same bits. Tests
// rely on this when they build a second copy of the input for comparison.
std::vector<float> sine(size_t n, double amplitude, double hz, double phase = 0) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / 44100 + phase));
    return x;
}

} // namespace

TEST(Kernel, InputSwitchOffPassesThrough) {
    EngineInstance e;
    // The gate is switched on deliberately: the input switch must bypass it, as the untouched
    // envelope at the end confirms.
    e.set(kInputOn, 0.0f).set(kGateOn, 1.0f).apply();
    std::vector<float> l = sine(256, 1.2, 300), r = sine(256, 0.7, 500);
    // The meter takes the mean of both channels. The sines alone could reach at most (1.2 + 0.7) /
    // 2 = 0.95, so the peak is planted at the same index on both sides to give exactly 1.2.
    l[10] = 1.2f;
    r[10] = 1.2f;
    std::vector<float> outL(256), outR(256);
    engineProcessReplacing(l.data(), r.data(), outL.data(), outR.data(), 256, e.get());
    EXPECT_EQ(outL, l);
    EXPECT_EQ(outR, r);
    std::vector<float> accL(256, 0.25f), accR(256, -0.5f);
    // The accumulating entry point adds to what the buffer already holds, so the buffers start
    // with known values that are not zero. The sum must be the plain float addition.
    engineProcess(l.data(), r.data(), accL.data(), accR.data(), 256, e.get());
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(accL[i], 0.25f + l[i]);
        ASSERT_EQ(accR[i], -0.5f + r[i]);
    }
    const MeterSnapshot m = e.query();
    EXPECT_FLOAT_EQ(m.values[kMeterInputLevel], 1.2f);
    EXPECT_EQ(m.values[kMeterGateGain], 1.0f);
    EXPECT_EQ(m.values[kMeterCompGainReduction], 1.0f);
    EXPECT_EQ(m.values[kMeterLevelChange], 0.0f);
    EXPECT_EQ(e->gateEnvelope, 0.0f) << "no section runs";
}

TEST(Kernel, AllSectionsOffLimitsTheInput) {
    EngineInstance e;
    e.allOff().apply();
    std::vector<float> l = {0.5f, 1.5f, -2.0f, 0.999f, -0.25f}, r = {-0.5f, 0.0f, 1.0f, 1.0f, 3.0f};
    const std::vector<float> inL = l, inR = r;
    e.process(l, r); // in place
    for (size_t i = 0; i < l.size(); ++i) {
        // The limit is 32767 engine units, about 0.99997, so even an input of exactly 1.0 is
        // reduced. Smaller samples return bit for bit, since scaling by 32768, a power of two,
        // loses nothing.
        const float limit = 32767.0f / 32768.0f;
        EXPECT_EQ(l[i], std::clamp(inL[i], -limit, limit)) << i;
        EXPECT_EQ(r[i], std::clamp(inR[i], -limit, limit)) << i;
    }
    const MeterSnapshot m = e.query();
    // Although the input reaches full scale, a section that is switched off must not light its
    // signal or clip meter.
    for (int i : {kMeterGateSignal, kMeterEq1Signal, kMeterEq1Clip, kMeterCompSignal, kMeterCompClip,
                  kMeterSidechainClip, kMeterEq2Signal, kMeterEq2Clip, kMeterDriveSignal, kMeterDriveClip,
                  kMeterRefreshSignal, kMeterRefreshClip, kMeterOutputClip})
        EXPECT_EQ(m.values[i], 0.0f) << i;
    EXPECT_EQ(m.values[kMeterGateGain], 1.0f);
    EXPECT_EQ(m.values[kMeterCompGainReduction], 1.0f);
    EXPECT_EQ(m.values[kMeterLevelChange], 0.0f);
    // Samples 1 and 4 are loud on one side only, and in sample 2 the limited channels have
    // opposite signs and cancel in the mean. Sample 3 therefore wins with (32735.2 + 32767) / 2 /
    // 32768, about 0.99948.
    EXPECT_EQ(m.values[kMeterInputLevel],
              float((double(0.999f * 32768.0f) + 32767.0) / 2.0 / 32768.0)); // sample 3
}

TEST(Kernel, InputBeyondFullScaleReachesTheGateAt32767) {
    EngineInstance e;
    e.allOff().set(kGateOn, 1.0f).set(kGateThreshold, 1.0f).apply(); // threshold 32767: never exceeded
    e->gateEnvelope = 32768.0f;                                      // open, unity
    std::vector<float> l = {1.5f}, r = {1.5f};
    e.process(l, r);
    EXPECT_EQ(l[0] * 32768.0f, 32767.0f);
    // Unlimited, 1.5 would be 49152 units and exceed the threshold. A hold count of 1 shows that
    // the gate saw the limited value and counted this sample as below it.
    EXPECT_EQ(e->gateHoldCounter, 1.0f) << "32767 + eps is not above the threshold 32767";
}

TEST(Kernel, SwitchesCountOnlyAtExactlyOne) {
    EngineInstance e;
    e.allOff().set(kGateOn, 0.5f).apply();
    // A stale reading is planted so that the 1 expected below must have been written by this
    // block.
    e->gateGainMeter = 0.3f;
    std::vector<float> l = sine(64, 0.5, 1000), r = l;
    const std::vector<float> in = l;
    e.process(l, r);
    EXPECT_EQ(l, in);
    EXPECT_EQ(e->gateGainMeter, 1.0f);
    EXPECT_EQ(e->gateEnvelope, 0.0f);
}

TEST(Kernel, MonitorNeedsCompressorAndSidechain) {
    // Neutral sidechain (gain 0.5, Q 0): the monitor signal is the channel mean.
    auto run = [](float comp, float sidechain, float monitor) {
        EngineInstance e;
        e.allOff().set(kCompOn, comp).set(kSidechainOn, sidechain).set(kSidechainMonitor, monitor);
        // The output gain of 1 multiplies by four, so a monitor signal that passed through it
        // would be far outside the tolerance below.
        e.set(kSidechainGain, 0.5f)
            .set(kSidechainQ, 0.0f)
            .set(kCompThreshold, 1.0f)
            .set(kOutputGain, 1.0f)
            .apply();
        // The channels must differ: only then can the mean be told apart from either input, and
        // equal outputs become proof of monitoring.
        std::vector<float> l = sine(32, 0.5, 1000), r(32, 0.25f);
        e.process(l, r);
        return std::pair{l, r};
    };
    const auto [l, r] = run(1.0f, 1.0f, 1.0f);
    const std::vector<float> in = sine(32, 0.5, 1000);
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(l[i], r[i]);
        EXPECT_NEAR(l[i], (in[i] + 0.25) / 2, 1e-6) << "unaffected by the output gain";
    }
    // With either switch off the monitor must not take over, so the sine on the left and the
    // constant on the right stay different.
    for (auto [comp, sidechain] : {std::pair{0.0f, 1.0f}, {1.0f, 0.0f}}) {
        const auto [l2, r2] = run(comp, sidechain, 1.0f);
        EXPECT_NE(l2, r2) << comp << " " << sidechain;
    }
}

TEST(Kernel, MonitorStillCountsOutputClips) {
    EngineInstance e;
    e.allOff().set(kCompOn, 1.0f).set(kSidechainOn, 1.0f).set(kSidechainMonitor, 1.0f).set(kOutputGain, 1.0f);
    e.set(kCompThreshold, 1.0f).set(kCompGain, 0.5f).set(kSidechainGain, 0.5f).set(kSidechainQ, 0.0f).apply();
    // 0.9 is 29491 units, and four times that is about 117965. All eight samples count as clips of
    // the normal output path, although what is heard is the monitor signal at 0.9.
    std::vector<float> l(8, 0.9f), r(8, 0.9f); // x 4 output gain: above 36000
    e.process(l, r);
    EXPECT_EQ(e->outputClipCount, 8.0f);
    EXPECT_NEAR(l[0], 0.9f, 1e-6f);
}

TEST(Kernel, ClipCounterAddsOncePerSample) {
    EngineInstance e;
    e.allOff().set(kOutputGain, 1.0f).apply(); // x 4
    // After the gain of four, 0.1 becomes about 13107 units and stays below the clip level, while
    // 0.5 becomes 65536 and exceeds it. The fourth sample clips on both sides but adds 1, not 2.
    std::vector<float> l = {0.1f, 0.1f, 0.1f, 0.5f, 0.0f}, r = {0.5f, 0.5f, 0.5f, 0.5f, 0.0f};
    e.process(l, r);
    EXPECT_EQ(e->outputClipCount, 4.0f); // three right-only samples, one with both
}

TEST(Kernel, InPlaceEqualsSeparateBuffers) {
    EngineInstance a, b;
    for (int i = 0; i < kNumParams; ++i)
        a.params[i] = b.params[i] = 1.0f; // everything on
    // Monitoring has to be off here, otherwise the sidechain signal would replace the output and
    // hide differences in the main path.
    a.set(kEq1Mode, 1.0f / 3).set(kEq2Mode, 0.0f).set(kCompAuto, 0.0f).set(kSidechainMonitor, 0.0f).apply();
    b.set(kEq1Mode, 1.0f / 3).set(kEq2Mode, 0.0f).set(kCompAuto, 0.0f).set(kSidechainMonitor, 0.0f).apply();
    std::vector<float> l = sine(4096, 0.8, 440), r = sine(4096, 0.6, 3000, 1.0);
    std::vector<float> outL(4096), outR(4096);
    engineProcessReplacing(l.data(), r.data(), outL.data(), outR.data(), 4096, a.get());
    b.process(l, r);
    EXPECT_EQ(l, outL);
    EXPECT_EQ(r, outR);
    // Comparing the whole state also catches differences that have not reached the audio yet. Both
    // states start zero-filled, so padding bytes do not disturb the comparison.
    EXPECT_EQ(0, std::memcmp(a.get(), b.get(), sizeof(EngineState)));
}

TEST(Kernel, AccumulatingAddsTheReplacingResult) {
    // Two engines are needed because processing advances the state: a second call on the same
    // engine would start from other filter memories and give another result.
    EngineInstance a, b;
    a.set(kGateOn, 1.0f).set(kEq1On, 1.0f).set(kDriveOn, 1.0f).apply();
    b.set(kGateOn, 1.0f).set(kEq1On, 1.0f).set(kDriveOn, 1.0f).apply();
    std::vector<float> l = sine(1024, 0.5, 700), r = sine(1024, 0.4, 900);
    std::vector<float> repL(1024), repR(1024), accL(1024, 0.125f), accR(1024, -0.125f);
    engineProcessReplacing(l.data(), r.data(), repL.data(), repR.data(), 1024, a.get());
    engineProcess(l.data(), r.data(), accL.data(), accR.data(), 1024, b.get());
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(accL[i], 0.125f + repL[i]);
        ASSERT_EQ(accR[i], -0.125f + repR[i]);
    }
}

TEST(Kernel, EqModeChoosesTheRoutineOncePerBlock) {
    // eq1.mode 3 and 2.5 select entry 3 (cut), 2.49 entry 2 (boost): compare with the routine itself.
    for (auto [mode, routine] :
         {std::pair<float, EqRoutine>{3.0f, eq1PeakCut}, {2.5f, eq1PeakCut}, {2.49f, eq1PeakBoost}}) {
        EngineInstance e, ref;
        // The gain must not be 0, because boost and cut would then both pass the input unchanged
        // and the test could not tell them apart.
        e.allOff().set(kEq1On, 1.0f).set(kEq1Gain, 1.0f).set(kEq1Freq, 0.5f).apply();
        ref.allOff().set(kEq1On, 1.0f).set(kEq1Gain, 1.0f).set(kEq1Freq, 0.5f).apply();
        // The mode is written straight into the state after apply(), which allows values such as
        // 2.49 just beside the rounding limit.
        e->eq1.mode = mode;
        ref->eq1.mode = mode;
        std::vector<float> l = sine(64, 0.3, 750), r = l;
        e.process(l, r);
        for (int i = 0; i < 64; ++i) {
            // This repeats the formula of sine() and scales to engine units, so the routine gets
            // the same bits as the kernel. Dividing by 32768 afterwards is exact too, which
            // permits the equality check.
            float x = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 750 * i / 44100)) * 32768.0f,
                  y = x;
            routine(&x, &y, ref.get());
            ASSERT_EQ(l[i], x / 32768.0f) << mode << " " << i;
        }
    }
}

TEST(Kernel, NaNInputIsSilenceOnTheMainPath) {
    EngineInstance e;
    for (int i = 0; i < kNumParams; ++i)
        e.params[i] = 1.0f;
    e.set(kCompAuto, 0.0f).set(kSidechainMonitor, 0.0f).set(kEq1Mode, 0.0f).set(kEq2Mode, 1.0f / 3).apply();
    std::vector<float> l = sine(512, 0.5, 440), r = l;
    // NaN and both infinities go into separate samples, and the NaN into the other channel, so
    // each has to be handled on its own.
    l[100] = std::numeric_limits<float>::quiet_NaN();
    r[200] = std::numeric_limits<float>::infinity();
    r[201] = -std::numeric_limits<float>::infinity();
    e.process(l, r);
    for (int i = 0; i < 512; ++i) {
        ASSERT_TRUE(std::isfinite(l[i])) << i;
        ASSERT_TRUE(std::isfinite(r[i])) << i;
    }
    // The memories are still finite, so the next block is normal.
    std::vector<float> l2 = sine(512, 0.5, 440), r2 = l2;
    e.process(l2, r2);
    for (float x : l2)
        ASSERT_TRUE(std::isfinite(x));
    // A recursive filter feeds its memory back into itself, so one stored NaN would spoil every
    // later sample. Finite memories after the second block show that none got in.
    for (float f : e->eq1.memory)
        EXPECT_TRUE(std::isfinite(f));
    EXPECT_TRUE(std::isfinite(e->gateEnvelope));
    EXPECT_TRUE(std::isfinite(e->refreshPeak));
}

TEST(Kernel, ZeroFramesStillRunsTheBlockStart) {
    EngineInstance e;
    e.apply();
    std::vector<float> l = sine(256, 0.9, 440), r = l;
    e.process(l, r);
    EXPECT_GT(e->inputPeak, 0.0f);
    // The query marks the meters for reset, and the next processing call carries it out. Without
    // it the peak would not be due for clearing below.
    e.query();
    // With a count of 0 no sample may be read, so null buffers are allowed. The block start still
    // clears the peak and the pending flag.
    engineProcessReplacing(nullptr, nullptr, nullptr, nullptr, 0, e.get());
    EXPECT_EQ(e->inputPeak, 0.0f);
    EXPECT_EQ(e->meterResetPending, 0);
    // A negative count must behave like an empty block and leave the null buffers alone.
    engineProcessReplacing(nullptr, nullptr, nullptr, nullptr, -5, e.get());
    e.set(kInputOn, 0.0f).apply();
    // The bypass path has its own block start to check: it must set the gain meter back to 1 even
    // without frames.
    e->gateGainMeter = 0.5f;
    engineProcess(nullptr, nullptr, nullptr, nullptr, 0, e.get());
    EXPECT_EQ(e->gateGainMeter, 1.0f);
}

TEST(Kernel, FactoryRecipeRunsAndLightsMeters) {
    EngineInstance e;
    ProgramRecord recipe{};
    for (int p = 0; p < kNumFactoryPrograms; ++p)
        if (std::strcmp(kFactoryPrograms[p].name, "VOCAL ENHANCMNT RECIPE") == 0)
            recipe = factoryProgramRecord(p);
    // The search is by name, so it does not depend on program order. If nothing matched, the
    // zero-filled record has an empty name and the test stops here instead of running on zeros.
    ASSERT_STREQ(recipe.name, "VOCAL ENHANCMNT RECIPE");
    std::memcpy(e.params, recipe.values, sizeof e.params);
    e.apply();
    std::vector<float> l = sine(44100, 0.5, 220), r = sine(44100, 0.5, 220, 0.3);
    e.process(l, r);
    const MeterSnapshot m = e.query();
    EXPECT_EQ(m.values[kMeterGateSignal], 1.0f);
    EXPECT_EQ(m.values[kMeterEq1Signal], 1.0f);
    EXPECT_EQ(m.values[kMeterCompSignal], 1.0f);
    EXPECT_EQ(m.values[kMeterRefreshSignal], 1.0f);
    EXPECT_EQ(m.values[kMeterDriveSignal], 0.0f); // drive off in this program
    EXPECT_LT(m.values[kMeterCompGainReduction], 1.0f);
    double energy = 0;
    for (float x : l)
        energy += x * x;
    // This is only a check against silence: an untouched sine of amplitude 0.5 would give about
    // 44100 x 0.125 = 5512 over this second.
    EXPECT_GT(energy, 100.0);
}
