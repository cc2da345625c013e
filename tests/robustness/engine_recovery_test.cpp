// The engine's own recovery from non-finite memories: a setting far outside
// its range can put NaN into a recursive filter or envelope memory, which
// would keep it for good (the refresh and de-ess memories are never cleared,
// the others only by a section switch change). The engine clears its
// memories after any block that left one of them non-finite, so the first
// block after the settings are back in range is finite again.
#include "contract/parameters.h"
#include "engine/engine.h"
#include "engine/recovery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kBlock = 512;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

class Engine {
  public:
    Engine() : state_(static_cast<EngineState*>(std::calloc(1, engineStateSize()))) {
        for (int i = 0; i < kNumParams; ++i)
            values[i] = kParamInfo[i].defaultValue;
        for (int i : {kGateOn, kEq1On, kCompOn, kCompAuto, kSidechainOn, kSidechainAuto, kEq2On, kDriveOn,
                      kRefreshOn})
            values[i] = 1.0f;
        apply();
    }
    void apply() {
        const EngineSettings s = makeEngineSettings(values);
        engineApplySettings(&s, state_.get());
    }
    // One block of program material; answers whether every output was finite.
    bool block() {
        float inL[kBlock], inR[kBlock], outL[kBlock], outR[kBlock];
        for (int i = 0; i < kBlock; ++i, ++t_) {
            inL[i] = static_cast<float>(0.3 * std::sin(t_ * 0.05) + 0.1 * std::sin(t_ * 0.9));
            inR[i] = static_cast<float>(0.3 * std::sin(t_ * 0.07));
        }
        engineProcessReplacing(inL, inR, outL, outR, kBlock, state_.get());
        float snapshot[kMeterCount];
        engineQuery(snapshot, kQueryMeters, state_.get());
        for (int i = 0; i < kBlock; ++i)
            if (!std::isfinite(outL[i]) || !std::isfinite(outR[i]))
                return false;
        return true;
    }
    EngineState* state() { return state_.get(); }
    float values[kNumParams];

  private:
    std::unique_ptr<EngineState, FreeDeleter> state_;
    long t_ = 0;
};

} // namespace

// Every parameter, every bad value, all sections on: after the good value is
// back, the very next block is finite, with no switch touched.
TEST(EngineRecovery, FirstBlockAfterGoodSettingsIsFinite) {
    for (int p = 0; p < kNumParams; ++p) {
        for (float bad : {kNaN, kInf, -kInf, 1e30f, -1e30f, 5.0f, -4.0f}) {
            SCOPED_TRACE(testing::Message()
                         << "parameter " << p << " (" << kParamInfo[p].name << ") = " << bad);
            Engine e;
            ASSERT_TRUE(e.block());
            const float good = e.values[p];
            e.values[p] = bad;
            e.apply();
            for (int b = 0; b < 4; ++b)
                e.block();
            e.values[p] = good;
            e.apply();
            EXPECT_TRUE(e.block());
            EXPECT_TRUE(e.block());
        }
    }
}

// The case that needs the recovery: a NaN second-equalizer gain sends NaN
// into the refresh section, whose memories no switch change clears.
TEST(EngineRecovery, PoisonedRefreshMemoriesAreClearedAfterTheBlock) {
    Engine e;
    e.values[kEq2Gain] = kNaN;
    e.apply();
    EXPECT_FALSE(e.block());
    EXPECT_EQ(e.state()->refreshY1, 0.0f) << "memories still poisoned after the block";
    e.values[kEq2Gain] = kParamInfo[kEq2Gain].defaultValue;
    e.apply();
    EXPECT_TRUE(e.block());
}

TEST(EngineRecovery, FiniteMemoriesAreLeftAlone) {
    Engine e;
    ASSERT_TRUE(e.block());
    const float envelope = e.state()->gateEnvelope;
    const float refresh = e.state()->refreshPeak;
    engine_detail::recoverNonFiniteMemories(e.state());
    EXPECT_EQ(e.state()->gateEnvelope, envelope);
    EXPECT_EQ(e.state()->refreshPeak, refresh);
    e.state()->eq2.memory[7] = -kInf;
    engine_detail::recoverNonFiniteMemories(e.state());
    EXPECT_EQ(e.state()->eq2.memory[7], 0.0f);
    EXPECT_EQ(e.state()->gateEnvelope, 0.0f);
}

// Every float of every per-sample memory, one at a time: a NaN or an infinity
// there clears them all; the largest float and a subnormal everywhere clear
// nothing, nor does a non-finite value outside the memories (a setting, a
// meter counter).
TEST(EngineRecovery, EveryMemoryFloatIsChecked) {
    Engine e;
    ASSERT_TRUE(e.block());
    EngineState* s = e.state();
    const std::vector<std::pair<float*, int>> memories = {
        {&s->gateEnvelope, 1},      {&s->gateHoldCounter, 1},   {s->eq1.memory, 16},
        {&s->compReduction, 1},     {&s->driveEnvelope, 1},     {&s->driveLowpass, 1},
        {&s->driveLowpassLevel, 1}, {&s->compEnvelope, 1},      {s->eq2.memory, 16},
        {&s->sidechainY1, 1},       {&s->sidechainY2, 1},       {&s->refreshY1, 1},
        {&s->refreshY2, 1},         {&s->sidechainBandPrev, 1}, {&s->refreshBand, 1},
        {&s->refreshPeak, 1},       {&s->refreshBandPrev, 1},   {&s->refreshSlopePrev, 1},
        {s->deEssHistory, 6},       {&s->deEssPrevHigh, 1},     {&s->deEssRate, 1}};
    const auto fill = [&](float v) {
        for (auto [p, n] : memories)
            for (int i = 0; i < n; ++i)
                p[i] = v;
    };
    const auto allAre = [&](float v) {
        for (auto [p, n] : memories)
            for (int i = 0; i < n; ++i)
                if (!(p[i] == v))
                    return false;
        return true;
    };
    for (float finite : {std::numeric_limits<float>::max(), -std::numeric_limits<float>::denorm_min()}) {
        fill(finite);
        engine_detail::recoverNonFiniteMemories(s);
        EXPECT_TRUE(allAre(finite)) << finite;
    }
    int checked = 0;
    for (auto [p, n] : memories)
        for (int i = 0; i < n; ++i)
            for (float bad : {kNaN, kInf, -kInf}) {
                fill(1.0f);
                p[i] = bad;
                engine_detail::recoverNonFiniteMemories(s);
                ASSERT_TRUE(allAre(0.0f)) << "memory float " << checked << " = " << bad;
                ++checked;
            }
    fill(1.0f);
    s->outputGain = kNaN;
    s->refreshClipCount = kInf;
    s->refreshC0 = -kInf;
    engine_detail::recoverNonFiniteMemories(s);
    EXPECT_TRUE(allAre(1.0f));
}
