// The engine against the reference model, bit for bit, over many settings and
// signals: every factory program, the defaults, everything on, each section
// alone, random settings, mode positions, switches toggled mid-stream and
// settings far outside 0..1. Each case runs several blocks of changing sizes
// (replacing, accumulating and in place) and compares the outputs, the meter
// snapshots and every state field after each block.
#include "tests/engine_reference/harness.h"

#include "engine/denormals.h"

#include "contract/parameters.h"
#include "plugin/programs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace engref;

namespace {

const std::vector<Signal>& signals() {
    static const std::vector<Signal> s = standardSignals();
    return s;
}

// Runs the settings against every signal; reports at most the first failure per signal.
void checkAllSignals(const std::string& label, const Params& p, int64_t frames = 6000) {
    for (const Signal& sig : signals()) {
        const std::string d = runScenario(p, varyingBlocks(frames), sig);
        EXPECT_EQ(d, "") << label << ", signal " << sig.name;
    }
}

Params programParams(int program) {
    const ProgramRecord r = factoryProgramRecord(program);
    return Params(r.values, r.values + kNumParams);
}

const int kSwitches[] = {kGateOn, kEq1On, kCompOn, kSidechainOn, kEq2On, kDriveOn, kRefreshOn, kInputOn};

Params randomParams(uint32_t seed, float lo = 0.0f, float hi = 1.0f, bool exactSwitches = true) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(lo, hi);
    Params p(kNumParams);
    for (float& v : p)
        v = u(rng);
    if (exactSwitches) {
        // Switches mostly exactly on or off, so that the sections really run.
        std::bernoulli_distribution onOff(0.65);
        for (int i : kSwitches)
            p[i] = onOff(rng) ? 1.0f : 0.0f;
        for (int i : {kCompAuto, kSidechainAuto, kSidechainMonitor}) {
            const int pick = static_cast<int>(rng() % 3);
            p[i] = pick == 0 ? 0.0f : pick == 1 ? 1.0f : u(rng);
        }
        for (int i : {kEq1Mode, kEq2Mode})
            p[i] = static_cast<float>(rng() % 4) / 3.0f;
    }
    return p;
}

} // namespace

TEST(EngineCrossCheck, FactoryPrograms) {
    for (int i = 0; i <= kNumFactoryPrograms; ++i)
        checkAllSignals("program " + std::to_string(i) + " " + factoryProgramRecord(i).name,
                        programParams(i));
}

TEST(EngineCrossCheck, DefaultsAndEverythingOn) {
    checkAllSignals("defaults", defaultParams());
    checkAllSignals("all on", allOnParams());
    // Every detector combination with everything on.
    for (int combo = 0; combo < 8; ++combo) {
        Params p = allOnParams();
        p[kCompAuto] = (combo & 1) ? 1.0f : 0.0f;
        p[kSidechainAuto] = (combo & 2) ? 1.0f : 0.0f;
        p[kSidechainMonitor] = (combo & 4) ? 1.0f : 0.0f;
        checkAllSignals("all on, detector combination " + std::to_string(combo), p, 3000);
    }
}

TEST(EngineCrossCheck, EachSectionAlone) {
    const int sections[] = {kGateOn, kEq1On, kCompOn, kEq2On, kDriveOn, kRefreshOn};
    for (int section : sections) {
        Params p = defaultParams();
        for (int i : kSwitches)
            p[i] = 0.0f;
        p[kInputOn] = 1.0f;
        p[section] = 1.0f;
        checkAllSignals(std::string("alone: ") + kParamInfo[section].name, p, 4000);
        if (section == kCompOn) {
            for (float autoSw : {0.0f, 1.0f}) {
                p[kSidechainOn] = 1.0f;
                p[kSidechainAuto] = autoSw;
                checkAllSignals("compressor with sidechain, de-ess " + std::to_string(autoSw), p, 4000);
            }
        }
    }
    // Everything off, and the input switch off (pass-through).
    Params off = defaultParams();
    for (int i : kSwitches)
        off[i] = 0.0f;
    checkAllSignals("input switch off", off, 3000);
    off[kInputOn] = 1.0f;
    checkAllSignals("all sections off", off, 3000);
}

TEST(EngineCrossCheck, RandomSettings) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        const Params p = randomParams(seed);
        const Signal& sig = signals()[seed % signals().size()];
        EXPECT_EQ(runScenario(p, varyingBlocks(5000), sig), "") << "seed " << seed << ", signal " << sig.name;
        // The same seed with continuous switch values (mostly "off" sections).
        const Params q = randomParams(seed + 1000, 0.0f, 1.0f, false);
        EXPECT_EQ(runScenario(q, varyingBlocks(2000), sig), "") << "continuous seed " << seed;
    }
}

TEST(EngineCrossCheck, EqualizerModePositions) {
    const float modes[] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    const float gains[] = {0.0f, 0.5f, 1.0f};
    const float freqs[] = {0.0f, 0.3f, 0.5f, 1.0f};
    const float qs[] = {0.0f, 0.5f, 1.0f};
    const Signal& sig = signals()[3];  // noise
    const Signal& sine = signals()[0]; // sine
    for (float m : modes)
        for (float g : gains)
            for (float fr : freqs)
                for (float q : qs) {
                    Params p = defaultParams();
                    for (int i : kSwitches)
                        p[i] = 0.0f;
                    p[kInputOn] = p[kEq1On] = p[kEq2On] = 1.0f;
                    p[kEq1Mode] = m;
                    p[kEq2Mode] = 1.0f - m;
                    p[kEq1Gain] = p[kEq2Gain] = g;
                    p[kEq1Freq] = fr;
                    p[kEq2Freq] = 1.0f - fr;
                    p[kEq1Q] = p[kEq2Q] = q;
                    for (const Signal* s : {&sig, &sine})
                        EXPECT_EQ(runScenario(p, varyingBlocks(1500), *s), "")
                            << "mode " << m << " gain " << g << " freq " << fr << " q " << q << " "
                            << s->name;
                }
}

// Mode parameters right at the switch points of the 3.99 scaling.
TEST(EngineCrossCheck, ModeNumberBoundaries) {
    for (int k = 1; k <= 3; ++k) {
        const float edge = static_cast<float>(k / 3.99);
        float v = edge;
        for (int i = 0; i < 4; ++i)
            v = std::nextafter(v, 0.0f);
        for (int i = 0; i < 9; ++i, v = std::nextafter(v, 2.0f)) {
            Params p = allOnParams();
            p[kEq1Mode] = v;
            p[kEq2Mode] = v;
            Pair pair;
            EXPECT_EQ(pair.apply(p), "") << "mode parameter " << v;
            // The table: mode 3 below 1/3.99, 2 from there to below 2/3.99, ...
            // (the product is truncated unrounded: three floats whose 32-bit
            // product with 3.99 would round up to a whole number lie below
            // their edge, 0x1.00a44p-2 just below 1/3.99 among them).
            const int below = static_cast<int>(static_cast<long double>(v) * 3.99L);
            EXPECT_EQ(makeEngineSettings(p.data()).eq1.mode, static_cast<float>(3 - below))
                << std::hexfloat << v;
        }
    }
}

TEST(EngineCrossCheck, SwitchesAndSettingsChangedMidStream) {
    const Params base = allOnParams();
    for (const Signal& sig : signals()) {
        std::vector<Step> steps;
        Params p = base;
        int k = 0;
        // Each switch off for one block and on again, with blocks of varying size.
        for (int sw : {kGateOn, kEq1On, kCompOn, kSidechainOn, kEq2On, kDriveOn, kRefreshOn, kInputOn,
                       kCompAuto, kSidechainAuto, kSidechainMonitor}) {
            p[sw] = 1.0f - p[sw];
            steps.push_back({p, 300 + 97 * (k % 5), (k % 3) == 1, (k % 3) == 2});
            p[sw] = 1.0f - p[sw];
            steps.push_back({p, 211, false, false});
            ++k;
        }
        // Mode changes without a switch change, and amounts moved between blocks.
        for (float m : {1.0f, 0.0f, 2.0f / 3.0f, 1.0f / 3.0f}) {
            p[kEq1Mode] = m;
            p[kEq2Mode] = 1.0f - m;
            steps.push_back({p, 257, false, false});
        }
        for (int i = 0; i < 6; ++i) {
            p[kCompThreshold] = 0.4f + 0.1f * static_cast<float>(i);
            p[kSidechainFreq] = 0.15f * static_cast<float>(i);
            p[kRefreshTune] = 0.2f * static_cast<float>(i);
            p[kEq1Freq] = 1.0f - 0.17f * static_cast<float>(i);
            steps.push_back({p, 129, i == 2, i == 4});
        }
        // The same switch value applied twice: no clearing.
        steps.push_back({p, 100, false, false});
        // A switch that is neither 0 nor 1 counts as off.
        p[kGateOn] = 0.5f;
        steps.push_back({p, 400, false, false});
        EXPECT_EQ(runScenario(base, steps, sig), "") << sig.name;
    }
}

// A long stream, so that the slow envelopes (drive, refresh peak, gate hold
// and release) travel their whole range.
TEST(EngineCrossCheck, LongStreams) {
    Params p = allOnParams();
    p[kGateHold] = 0.01f;
    const Params programs[] = {p, programParams(9), programParams(7), programParams(4), programParams(5)};
    for (const Params& q : programs)
        for (int s : {4, 5, 9}) {
            const Signal& sig = signals()[static_cast<size_t>(s)];
            EXPECT_EQ(runScenario(q, varyingBlocks(60000), sig), "") << sig.name;
        }
}

// Settings far outside 0..1 (and non-finite ones): table indices, mode
// entries, truncations and the recovery of non-finite memories must agree.
TEST(EngineCrossCheck, SettingsOutsideTheRange) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Params p = randomParams(seed, -3.0f, 4.0f);
        const Signal& sig = signals()[seed % signals().size()];
        EXPECT_EQ(runScenario(p, varyingBlocks(2000), sig), "") << "seed " << seed;
    }
    const float specials[] = {nan, inf, -inf, -1.0f, -0.3f, 1.2f, 2.5f, 40000.0f, -40000.0f, 1e9f};
    const int fields[] = {kEq1Mode,          kEq2Mode,    kSidechainFreq, kRefreshTune, kCompThreshold,
                          kGateThreshold,    kEq1Freq,    kEq1Gain,       kCompRatio,   kDriveBias,
                          kRefreshIntensity, kSidechainQ, kSidechainGain, kGateAttack,  kCompAttack};
    for (int field : fields)
        for (float v : specials) {
            Params p = allOnParams();
            p[field] = v;
            Params back = allOnParams();
            // The bad value for a while, then back in range: the output must recover alike.
            std::vector<Step> steps = {{{}, 700}, {{}, 300, true}, {back, 500}, {{}, 800}};
            EXPECT_EQ(runScenario(p, steps, signals()[3]), "") << kParamInfo[field].name << " = " << v;
        }
}

// Non-finite and huge input samples on both paths.
TEST(EngineCrossCheck, NonFiniteInput) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Signal bad{"non-finite samples", [=](int64_t n, int c) {
                   switch ((n + c) % 11) {
                   case 0:
                       return nan;
                   case 3:
                       return inf;
                   case 5:
                       return -inf;
                   case 7:
                       return 3e38f;
                   default:
                       return 0.5f * std::sin(0.05f * static_cast<float>(n));
                   }
               }};
    checkAllSignals("all on, good signals", allOnParams(), 1000);
    EXPECT_EQ(runScenario(allOnParams(), varyingBlocks(3000), bad), "");
    Params off = allOnParams();
    off[kInputOn] = 0.0f;
    EXPECT_EQ(runScenario(off, varyingBlocks(1000), bad), "");
}

// Both sides started from the same arbitrary memories and meter values (gate
// hold counters beyond 2^24 where +1 no longer counts, large reductions,
// odd envelope and resonator values), then run on.
TEST(EngineCrossCheck, ArbitraryStartingMemories) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-40000.0f, 40000.0f);
        Pair pair;
        Params p = randomParams(seed + 77);
        ASSERT_EQ(pair.apply(p), "");
        RefState& r = pair.ref();
        for (float* f :
             {&r.gateEnvelope, &r.compEnvelope, &r.driveEnvelope, &r.driveLowpass, &r.driveLowpassLevel,
              &r.sidechainY1, &r.sidechainY2, &r.refreshY1, &r.refreshY2, &r.sidechainBandPrev,
              &r.refreshBand, &r.refreshBandPrev, &r.refreshSlopePrev, &r.deEssPrevHigh, &r.inputPeak,
              &r.compLevelChange, &r.gateGainMeter, &r.compGainMeter})
            *f = u(rng) / (1.0f + static_cast<float>(rng() % 1000));
        for (float& m : r.eq1.memory)
            m = u(rng) * 0.1f;
        for (float& m : r.eq2.memory)
            m = u(rng) * 0.1f;
        for (float& m : r.deEssHistory)
            m = u(rng);
        r.compReduction = std::fabs(u(rng));
        r.refreshPeak = std::fabs(u(rng));
        r.deEssRate = std::fabs(u(rng)) * 0.8f;
        r.gateHoldCounter = (seed % 3 == 0) ? 16777216.0f : static_cast<float>(rng() % 100000);
        r.gateSignalCount = static_cast<float>(rng() % 3);
        r.outputClipCount = 16777216.0f;
        r.meterResetPending = static_cast<int32_t>(seed % 2);
        // Same layout on both sides: the engine starts from the model's state.
        std::memcpy(&pair.engine(), &r, sizeof(EngineState));
        int64_t pos = 0;
        for (int32_t frames : {300, 0, 1, 700}) {
            const Signal& sig = signals()[(seed + static_cast<uint32_t>(pos)) % signals().size()];
            const std::string d = pair.block(sig, pos, frames);
            ASSERT_EQ(d, "") << "seed " << seed << " block at " << pos;
            pos += frames;
        }
    }
}

// The light counters from any starting value: where a counter can take a
// chunk's count at once (+0 up to 2^24 - 512) and where it cannot (-0, a
// negative count, near and beyond 2^24, infinity, NaN), every section's
// count comes out as the model's sample-by-sample additions. The meter
// reset is not pending, so the counters run on across the blocks.
TEST(EngineCrossCheck, LightCountersFromEveryStartingValue) {
    const float inf = std::numeric_limits<float>::infinity();
    const float starts[] = {0.0f,
                            -0.0f,
                            -3.0f,
                            16776703.0f,
                            16776704.0f,
                            16776705.0f,
                            16777215.0f,
                            16777216.0f,
                            16777218.0f,
                            1e30f,
                            inf,
                            -inf,
                            std::numeric_limits<float>::quiet_NaN()};
    Params deEss = allOnParams();
    deEss[kSidechainAuto] = 1.0f;
    Params monitor = allOnParams();
    monitor[kSidechainMonitor] = 1.0f;
    const Params settings[] = {allOnParams(), deEss, monitor};
    for (size_t k = 0; k < std::size(starts); ++k) {
        for (size_t c = 0; c < std::size(settings); ++c) {
            Pair pair;
            ASSERT_EQ(pair.apply(settings[c]), "");
            RefState& r = pair.ref();
            // Each counter its own start: the table's value for the first,
            // the next ones for the others (wrapping), so that every
            // counter meets every value across the cases.
            float* counters[] = {&r.gateSignalCount, &r.eq1.signalCount,    &r.eq1.clipCount,
                                 &r.compSignalCount, &r.compClipCount,      &r.sidechainClipCount,
                                 &r.eq2.signalCount, &r.eq2.clipCount,      &r.driveSignalCount,
                                 &r.driveClipCount,  &r.refreshSignalCount, &r.refreshClipCount,
                                 &r.outputClipCount};
            for (size_t i = 0; i < std::size(counters); ++i)
                *counters[i] = starts[(k + i) % std::size(starts)];
            r.meterResetPending = 0;
            std::memcpy(&pair.engine(), &r, sizeof(EngineState));
            int64_t pos = 0;
            for (int32_t frames : {32, 512, 7, 1030}) {
                // Loud signals, so that the clip lights count too.
                const Signal& sig = signals()[(k + c + static_cast<size_t>(pos)) % 2 == 0 ? 6 : 7];
                const std::string d = pair.block(sig, pos, frames);
                ASSERT_EQ(d, "") << "start " << starts[k] << ", settings " << c << ", block at " << pos;
                pos += frames;
            }
        }
    }
}

// The compressor alone, timed with attack 0, plain or through the sidechain
// without feedback: where a block holds a sample at which the detector's or
// the reduction's shortcut does not give the same bits (a detector input of
// exactly zero: both channels at -epsilon; a sidechain band and detector
// value gone infinite from an out-of-range memory), the block still comes
// out as sample by sample.
TEST(EngineCrossCheck, CompressorShortcutsThatFailInsideABlock) {
    Params p = defaultParams();
    for (int i : kSwitches)
        p[i] = 0.0f;
    p[kInputOn] = p[kCompOn] = 1.0f;
    p[kCompAttack] = p[kCompAuto] = p[kSidechainAuto] = p[kSidechainQ] = 0.0f;
    p[kCompThreshold] = 0.6f;
    const float minusEpsilon = -1e-5f / 32768.0f; // -epsilon in engine units, exactly
    const Signal zeros{"detector input exactly zero every 97th sample", [=](int64_t n, int c) {
                           return n % 97 == 40 ? minusEpsilon
                                               : static_cast<float>(0.5 * std::sin(0.01 * n + c));
                       }};
    for (float sidechain : {0.0f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "sidechain " << sidechain);
        p[kSidechainOn] = sidechain;
        EXPECT_EQ(runScenario(p, varyingBlocks(6000), zeros), "");
        for (float memory : {3e38f, -3e38f}) {
            Pair pair;
            ASSERT_EQ(pair.apply(p), "");
            pair.ref().sidechainY1 = memory;
            pair.ref().sidechainY2 = memory / 3.0f;
            std::memcpy(&pair.engine(), &pair.ref(), sizeof(EngineState));
            int64_t pos = 0;
            for (int32_t frames : {37, 512, 5}) {
                ASSERT_EQ(pair.block(signals()[0], pos, frames), "") << memory << " block at " << pos;
                pos += frames;
            }
        }
    }
}

// The effect runs every block with flush-to-zero and denormals-are-zero set;
// both sides must still agree in that mode (silence after loud passages).
TEST(EngineCrossCheck, UnderTheDenormalGuard) {
    ScopedDenormalGuard guard;
    const Signal& bursts = signals()[4];
    const Signal& sineBursts = signals()[5];
    for (const Params& p : {allOnParams(), programParams(9), programParams(4), defaultParams()})
        for (const Signal* s : {&bursts, &sineBursts})
            EXPECT_EQ(runScenario(p, varyingBlocks(12000), *s), "") << s->name;
}

// Numbers the text states that decide between readings of the arithmetic:
// the model keeps them, so the engine that matches it keeps them too.
TEST(ReferenceModel, KeepsTheStatedNumbers) {
    // Band filter at frequency setting 1 (F = 0, a = 1): every new band state
    // is exactly 0, so from the second sample on the output is the input.
    for (float mode : {0.0f, 1.0f / 3.0f}) { // modes 3 and 2
        Params p = allOnParams();
        p[kEq1Freq] = 1.0f;
        p[kEq1Gain] = 1.0f;
        p[kEq1Q] = 1.0f;
        p[kEq1Mode] = mode;
        auto st = std::make_unique<RefState>();
        refApplySettings(refMakeSettings(p.data()), *st);
        st->eq1.memory[1] = 50.0f;
        st->gateOn = st->compOn = st->eq2.on = st->driveOn = st->refreshOn = 0.0f;
        for (int n = 0; n < 50; ++n) {
            const float x = static_cast<float>(0.15 * std::sin(0.3 * n));
            float l = x, r = -x, ol, orr;
            refProcess(&l, &r, &ol, &orr, 1, *st, false);
            if (n > 0) {
                ASSERT_EQ(st->eq1.memory[1], 0.0f) << n;
                ASSERT_EQ(ol, x) << n;
            }
        }
    }
    // Timed compressor with attack 0: the detector level is |d| exactly, so a
    // single sample 1000 above the threshold sets GR to 1000.
    {
        Params p = defaultParams();
        for (int i : kSwitches)
            p[i] = 0.0f;
        p[kInputOn] = p[kCompOn] = 1.0f;
        p[kCompAttack] = 0.0f;
        p[kCompAuto] = 0.0f;
        p[kCompThreshold] = 0.5f; // 127 units
        auto st = std::make_unique<RefState>();
        refApplySettings(refMakeSettings(p.data()), *st);
        const float in = (1127.0f - 1e-5f) / 32768.0f;
        float ol, orr;
        refProcess(&in, &in, &ol, &orr, 1, *st, false);
        const double s = static_cast<double>(static_cast<float>(in * 32768.0f + 1e-5f));
        EXPECT_EQ(st->compEnvelope, static_cast<float>(s));
        EXPECT_NEAR(st->compReduction, 1000.0f, 0.001f);
    }
    // The stored prototypes are the formula's values rounded to 32 bits: the
    // decimals listed for them.
    {
        const double listed[7][3] = {
            {0.002557974, -1.9948112, 0.9948841}, {0.006370087, -1.986806, 0.9872598},
            {0.016800761, -1.963206, 0.9663985},  {0.04085782, -1.8988473, 0.91828436},
            {0.09140073, -1.7119923, 0.8171985},  {0.18456729, -1.0703824, 0.63086545},
            {0.3760778, 0.66952884, 0.24784437}};
        auto st = std::make_unique<RefState>();
        refApplySettings(refMakeSettings(defaultParams().data()), *st);
        for (int i = 0; i < 7; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(st->bandPrototypes[i][c], static_cast<float>(listed[i][c])) << i << " " << c;
    }
}

// Meter queries with another command, on a block that was never initialised,
// twice in a row, a direct reset, and blocks of zero or negative length.
TEST(EngineCrossCheck, QueriesResetsAndEmptyBlocks) {
    auto compareQuery = [](Pair& pair, int32_t command) {
        float qe[kMeterCount + 1], qr[kMeterCount + 1];
        for (int i = 0; i <= kMeterCount; ++i)
            qe[i] = qr[i] = -3.0f;
        engineQuery(qe, command, &pair.engine());
        refQuery(qr, command, pair.ref());
        EXPECT_EQ(std::memcmp(qe, qr, sizeof qe), 0) << "command " << command;
        EXPECT_EQ(stateDifferences(pair.ref(), pair.engine()), "") << "command " << command;
    };
    {
        Pair fresh; // tag still 0: nothing is written, nothing is reset
        compareQuery(fresh, kQueryMeters);
        engineResetMeters(&fresh.engine());
        refResetMeters(fresh.ref());
        EXPECT_EQ(stateDifferences(fresh.ref(), fresh.engine()), "");
    }
    for (const Params& p : {allOnParams(), programParams(4)}) {
        Pair pair;
        ASSERT_EQ(pair.apply(p), "");
        const Signal& sig = signals()[1];
        ASSERT_EQ(pair.block(sig, 0, 500, false, false, false), "");
        for (int32_t command : {0, 67, 69, -68, kQueryMeters, kQueryMeters})
            compareQuery(pair, command);
        ASSERT_EQ(pair.block(sig, 500, 0), "");
        ASSERT_EQ(pair.block(sig, 500, -7), "");
        ASSERT_EQ(pair.block(sig, 500, 300, false, false, false), "");
        engineResetMeters(&pair.engine());
        refResetMeters(pair.ref());
        EXPECT_EQ(stateDifferences(pair.ref(), pair.engine()), "");
        Params off = p;
        off[kInputOn] = 0.0f;
        ASSERT_EQ(pair.apply(off), "");
        ASSERT_EQ(pair.block(sig, 800, -1), "");
        ASSERT_EQ(pair.block(sig, 800, 64), "");
    }
}
