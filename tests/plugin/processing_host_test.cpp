// Audio through the built binary, loaded as a host loads it, against the
// engine run directly: parameters reach the engine at block starts, the
// replacing callback gives the engine's output sample for sample, and the
// accumulating one adds exactly that to what the buffers held.
#include "contract/parameters.h"
#include "engine/denormals.h"
#include "engine/engine.h"
#include "tests/common/testhost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>
#include <xmmintrin.h>

using testhost::TestHost;

namespace {

constexpr VstInt32 kBlock = 512;
constexpr int kBlocks = 24;

// The engine on its own, driven the way the effect drives it: a zero-filled
// state, a first application of all-zero values, then per block the settings
// (when due), the chain and the meter query.
struct DirectEngine {
    std::vector<unsigned char> bytes;
    EngineState* state;
    DirectEngine() : bytes(engineStateSize(), 0), state(reinterpret_cast<EngineState*>(bytes.data())) {
        const float zeros[kNumParams] = {};
        apply(zeros);
    }
    void apply(const float* values) {
        ScopedDenormalGuard guard;
        const EngineSettings s = makeEngineSettings(values);
        engineApplySettings(&s, state);
    }
    void replacing(const float* l, const float* r, float* outL, float* outR, int32_t frames) {
        ScopedDenormalGuard guard;
        engineProcessReplacing(l, r, outL, outR, frames, state);
        MeterSnapshot m{};
        engineQuery(&m, kQueryMeters, state);
    }
};

// Two voices and a little noise, different per channel, peaking near 0.9.
void testSignal(int block, std::vector<float>& left, std::vector<float>& right) {
    uint32_t noise = 12345u + static_cast<uint32_t>(block) * 7919u;
    for (int i = 0; i < kBlock; ++i) {
        const double t = (block * kBlock + i) / 44100.0;
        noise = noise * 1664525u + 1013904223u;
        const double n = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
        left[i] =
            static_cast<float>(0.6 * std::sin(2 * M_PI * 220 * t) + 0.25 * std::sin(2 * M_PI * 3100 * t) + n);
        right[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 330 * t + 1.0) +
                                      0.3 * std::sin(2 * M_PI * 6500 * t) - n);
    }
}

// A host action before a block: a parameter change or a program switch.
struct Action {
    int beforeBlock;
    bool program;
    VstInt32 index;
    float value;
};
const Action kSchedule[] = {
    {3, false, kEq1On, 1.0f},
    {6, false, kEq1Gain, 0.9f},
    {9, true, 4, 0},
    {12, true, 6, 0},
    {15, false, kDriveInGain, 0.8f},
    {18, true, 9, 0},
    {21, false, kInputOn, 0.0f},
};

enum class Callback { Replacing, ReplacingInPlace, Accumulating };

// Runs the schedule through the binary and through the engine directly and
// compares every output sample; answers the first block that differs, or -1.
// `settingsEveryBlock`: the host's latency makes every callback deliver meter
// values, and each delivery sets the settings flag, so the settings are
// applied at every block. `skip`: an action the direct engine leaves out.
int firstDifferingBlock(Callback callback, VstIntPtr latency, bool settingsEveryBlock,
                        const Action* skip = nullptr) {
    TestHost host;
    host.outputLatencyAnswer = latency;
    if (host.open() == nullptr) {
        ADD_FAILURE() << host.loadError();
        return -2;
    }
    host.dispatch(effMainsChanged, 0, 1);

    DirectEngine direct;
    bool dirty = true;
    float values[kNumParams];
    std::vector<float> left(kBlock), right(kBlock), outL(kBlock), outR(kBlock), refL(kBlock), refR(kBlock);
    for (int b = 0; b < kBlocks; ++b) {
        float skippedValue = 0.0f;
        if (skip != nullptr && skip->beforeBlock == b)
            skippedValue = host.getParameter(skip->index);
        for (const Action& a : kSchedule) {
            if (a.beforeBlock != b)
                continue;
            if (a.program)
                host.dispatch(effSetProgram, 0, a.index);
            else
                host.setParameter(a.index, a.value);
            dirty = true;
        }
        // The engine gets the values the host reads back.
        for (int i = 0; i < kNumParams; ++i)
            values[i] = host.getParameter(i);
        if (skip != nullptr && skip->beforeBlock == b)
            values[skip->index] = skippedValue;
        testSignal(b, left, right);
        if (dirty || settingsEveryBlock)
            direct.apply(values);
        dirty = false;
        direct.replacing(left.data(), right.data(), refL.data(), refR.data(), kBlock);

        std::vector<float> heldL(kBlock), heldR(kBlock);
        for (int i = 0; i < kBlock; ++i) {
            heldL[i] = 0.25f * std::sin(0.01f * static_cast<float>(i));
            heldR[i] = -0.125f + 0.001f * static_cast<float>(i);
        }
        outL = heldL;
        outR = heldR;
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outL.data(), outR.data()};
        switch (callback) {
        case Callback::Replacing:
            host.processReplacing(in, out, kBlock);
            break;
        case Callback::ReplacingInPlace:
            outL = left;
            outR = right;
            host.processReplacing(out, out, kBlock);
            break;
        case Callback::Accumulating:
            host.process(in, out, kBlock);
            break;
        }
        for (int i = 0; i < kBlock; ++i) {
            float wantL = refL[i], wantR = refR[i];
            if (callback == Callback::Accumulating) {
                wantL = heldL[i] + refL[i];
                wantR = heldR[i] + refR[i];
            }
            if (outL[i] != wantL || outR[i] != wantR)
                return b;
        }
    }
    return -1;
}

} // namespace

TEST(BinaryAudio, ReplacingEqualsTheEngineRunDirectly) {
    EXPECT_EQ(firstDifferingBlock(Callback::Replacing, 1 << 30, false), -1); // no meter value falls due
    EXPECT_EQ(firstDifferingBlock(Callback::Replacing, -1, true), -1);       // a delivery in every callback
    // 15000 samples when the host reports none: 24 blocks deliver nothing.
    EXPECT_EQ(firstDifferingBlock(Callback::ReplacingInPlace, 0, false), -1);
}

TEST(BinaryAudio, AccumulatingAddsExactlyTheEnginesOutput) {
    EXPECT_EQ(firstDifferingBlock(Callback::Accumulating, 1 << 30, false), -1);
    EXPECT_EQ(firstDifferingBlock(Callback::Accumulating, -1, true), -1);
}

TEST(BinaryAudio, EachChangeTakesEffectForTheWholeNextBlock) {
    // Every scheduled change is audible: the direct engine without it differs
    // from the block the change came before (and not earlier), so the
    // equality above shows each change in force from that block's first sample.
    for (const Action& a : kSchedule) {
        if (a.program)
            continue;
        EXPECT_EQ(firstDifferingBlock(Callback::Replacing, 1 << 30, false, &a), a.beforeBlock)
            << "parameter " << a.index;
    }
}

TEST(BinaryAudio, LatencyIsAskedOncePerCallbackAndTheHostsFloatingPointModeIsKept) {
    TestHost host;
    ASSERT_NE(host.open(), nullptr) << host.loadError();
    std::vector<float> l(kBlock, 1e-39f), r(kBlock, -1e-39f), ol(kBlock), orr(kBlock); // subnormal input
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    const unsigned hostMode = _mm_getcsr();
    for (unsigned mode : {hostMode, hostMode | 0x8000u}) {
        _mm_setcsr(mode);
        host.clearCalls();
        for (int i = 0; i < 10; ++i) {
            host.processReplacing(in, out, kBlock);
            host.process(in, out, kBlock);
        }
        const unsigned after = _mm_getcsr();
        _mm_setcsr(hostMode);
        EXPECT_EQ(after & ~0x3Fu, mode & ~0x3Fu) << "control bits (not the sticky flags) restored";
        EXPECT_EQ(host.callsWithOpcode(audioMasterGetOutputLatency).size(), 20u);
    }
}
