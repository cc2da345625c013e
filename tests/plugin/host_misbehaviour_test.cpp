// Hosts that misbehave in ways real ones do: buffers missing, a thread left
// in another rounding mode, program changes the host must hear of, and the
// settings applied again without a change.
#include "contract/parameters.h"
#include "engine/denormals.h"
#include "formats/vst2/vst2_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

std::vector<VstInt32> hostOpcodes;
std::vector<std::pair<VstInt32, float>> automated; // index and value of each audioMasterAutomate
VstIntPtr latencyAnswer = 0;
std::function<void(VstInt32 opcode)> onHostCall;

VstIntPtr VST_CALLBACK host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
    hostOpcodes.push_back(opcode);
    if (opcode == audioMasterAutomate)
        automated.emplace_back(index, opt);
    if (onHostCall)
        onHostCall(opcode);
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterGetOutputLatency)
        return latencyAnswer;
    return 0;
}

// A loud, busy stereo signal: tones, a square beyond full scale, quiet tails.
void fillSignal(std::vector<float>& l, std::vector<float>& r, long start) {
    for (size_t i = 0; i < l.size(); ++i) {
        const double t = double(start + long(i)) / 44100.0;
        const double envelope = std::fmod(t, 0.25) < 0.15 ? 1.0 : 0.001;
        l[i] = float(envelope * (0.9 * std::sin(2 * M_PI * 220 * t) + 0.3 * std::sin(2 * M_PI * 3100 * t)));
        r[i] = float(envelope * ((long(t * 440) % 2) ? 1.1 : -1.1));
    }
}

// `blocks` blocks of `frames` of program `program`, both channels one after
// the other. The signal is made first, in round-to-nearest, so that only the
// effect runs in the host's mode.
std::vector<float> render(Vst2Effect& effect, VstInt32 program, int blocks, int frames) {
    static std::vector<std::vector<float>> signal;
    if (signal.size() < size_t(2 * blocks) || signal[0].size() != size_t(frames)) {
        signal.assign(size_t(2 * blocks), std::vector<float>(size_t(frames)));
        const int mode = std::fegetround();
        std::fesetround(FE_TONEAREST);
        for (int b = 0; b < blocks; ++b)
            fillSignal(signal[size_t(2 * b)], signal[size_t(2 * b + 1)], long(b) * frames);
        std::fesetround(mode);
    }
    effect.setProgram(program);
    std::vector<float> l(frames), r(frames), ol(frames), orr(frames), all;
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    for (int b = 0; b < blocks; ++b) {
        std::copy(signal[size_t(2 * b)].begin(), signal[size_t(2 * b)].end(), l.begin());
        std::copy(signal[size_t(2 * b + 1)].begin(), signal[size_t(2 * b + 1)].end(), r.begin());
        effect.processReplacing(in, out, frames);
        all.insert(all.end(), ol.begin(), ol.end());
        all.insert(all.end(), orr.begin(), orr.end());
    }
    return all;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class Misbehaving : public ::testing::Test {
  protected:
    void SetUp() override {
        hostOpcodes.clear();
        onHostCall = nullptr;
        latencyAnswer = 0;
    }
    void TearDown() override { onHostCall = nullptr; }
};

} // namespace

TEST_F(Misbehaving, MissingBuffersSkipTheBlock) {
    Vst2Effect effect(&host);
    AEffect* e = effect.getAeffect();
    std::vector<float> l(512, 0.5f), r(512, 0.5f), ol(512, 7.0f), orr(512, 7.0f);
    struct Case {
        bool inputs, outputs, in0, in1, out0, out1;
    } const cases[] = {
        {false, true, true, true, true, true},  {true, false, true, true, true, true},
        {false, false, true, true, true, true}, {true, true, false, true, true, true},
        {true, true, true, false, true, true},  {true, true, true, true, false, true},
        {true, true, true, true, true, false},  {true, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        for (const VstInt32 frames : {0, 512}) {
            float* in[2] = {c.in0 ? l.data() : nullptr, c.in1 ? r.data() : nullptr};
            float* out[2] = {c.out0 ? ol.data() : nullptr, c.out1 ? orr.data() : nullptr};
            const int queued = effect.meterQueueView().size();
            e->processReplacing(e, c.inputs ? in : nullptr, c.outputs ? out : nullptr, frames);
            e->process(e, c.inputs ? in : nullptr, c.outputs ? out : nullptr, frames);
            EXPECT_EQ(effect.meterQueueView().size(), queued) << "skipped: no snapshot";
        }
    }
    EXPECT_EQ(ol[0], 7.0f);
    EXPECT_EQ(orr[511], 7.0f);
    // And the next whole block is processed as ever.
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    e->processReplacing(e, in, out, 512);
    EXPECT_TRUE(std::isfinite(ol[100]));
    EXPECT_NE(ol[100], 7.0f);
}

// Every program sounds the same whatever rounding mode the host's thread
// runs in, and the host's mode is its own again after each call.
TEST_F(Misbehaving, EveryProgramSoundsTheSameUnderEveryRoundingMode) {
    constexpr int kBlocks = 8, kFrames = 512;
    std::vector<std::vector<float>> nearest;
    {
        Vst2Effect effect(&host);
        for (VstInt32 p = 0; p < kNumPrograms; ++p)
            nearest.push_back(render(effect, p, kBlocks, kFrames));
    }
    const int saved = std::fegetround();
    for (const int mode : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(std::fesetround(mode), 0);
        Vst2Effect effect(&host); // constructed in that mode too
        int differing = 0;
        for (VstInt32 p = 0; p < kNumPrograms; ++p)
            differing += !sameBits(render(effect, p, kBlocks, kFrames), nearest[size_t(p)]);
        EXPECT_EQ(std::fegetround(), mode) << "the host's mode comes back";
        std::fesetround(saved);
        EXPECT_EQ(differing, 0) << "programs that sound different";
    }
}

TEST_F(Misbehaving, TheHostHearsOfEveryProgramChangeAndReadsTheNewValues) {
    Vst2Effect effect(&host);
    AEffect* e = effect.getAeffect();
    ProgramRecord chosen;
    ASSERT_TRUE(effect.programRecord(4, chosen));
    int mismatches = -1;
    onHostCall = [&](VstInt32 opcode) {
        if (opcode != audioMasterUpdateDisplay)
            return;
        // What a host does on the call: read every parameter again.
        mismatches = 0;
        for (VstInt32 i = 0; i < kNumParams; ++i)
            mismatches += e->getParameter(e, i) != chosen.values[i];
    };
    hostOpcodes.clear();
    automated.clear();
    float before[kNumParams];
    for (VstInt32 i = 0; i < kNumParams; ++i)
        before[i] = e->getParameter(e, i);
    e->dispatcher(e, effSetProgram, 0, 4, nullptr, 0.0f);
    EXPECT_EQ(mismatches, 0);
    // Hosts that do not read them again (Ardour 7) hear every value that
    // changed, as automation outside any begin/end edit, after the update.
    std::vector<std::pair<VstInt32, float>> changed;
    for (VstInt32 i = 0; i < kNumParams; ++i)
        if (chosen.values[i] != before[i])
            changed.emplace_back(i, chosen.values[i]);
    ASSERT_GE(changed.size(), 5u);
    EXPECT_EQ(automated, changed);
    std::vector<VstInt32> expected{audioMasterUpdateDisplay};
    expected.insert(expected.end(), changed.size(), audioMasterAutomate);
    EXPECT_EQ(hostOpcodes, expected);

    // The same program again changes nothing: only the update.
    hostOpcodes.clear();
    e->dispatcher(e, effSetProgram, 0, 4, nullptr, 0.0f);
    EXPECT_EQ(hostOpcodes, std::vector<VstInt32>{audioMasterUpdateDisplay});

    // A host that closes the effect from inside the first of them hears no
    // more (the effect is destroyed when the call returns).
    auto* closing = new Vst2Effect(&host);
    AEffect* c = closing->getAeffect();
    onHostCall = [&](VstInt32 opcode) {
        if (opcode == audioMasterAutomate) {
            onHostCall = nullptr;
            c->dispatcher(c, effClose, 0, 0, nullptr, 0.0f);
        }
    };
    automated.clear();
    c->dispatcher(c, effSetProgram, 0, 4, nullptr, 0.0f);
    EXPECT_EQ(automated.size(), 1u);
    onHostCall = [&](VstInt32 opcode) {
        if (opcode != audioMasterUpdateDisplay)
            return;
        mismatches = 0;
        for (VstInt32 i = 0; i < kNumParams; ++i)
            mismatches += e->getParameter(e, i) != chosen.values[i];
    };

    // No program, no change: nothing to hear of.
    hostOpcodes.clear();
    e->dispatcher(e, effSetProgram, 0, kNumPrograms, nullptr, 0.0f);
    e->dispatcher(e, effSetProgram, 0, -1, nullptr, 0.0f);
    EXPECT_TRUE(hostOpcodes.empty());
}

// Applying the settings the engine already has changes nothing in its state,
// for every program; so blocks that skip such an application sound exactly
// like blocks that make it.
TEST_F(Misbehaving, ApplyingTheSameSettingsAgainChangesNothing) {
    Vst2Effect effect(&host);
    for (VstInt32 p = 0; p < kNumPrograms; ++p) {
        render(effect, p, 2, 256);
        std::vector<unsigned char> before(engineStateSize());
        std::memcpy(before.data(), effect.engineStateView(), before.size());
        float values[kNumParams];
        for (VstInt32 i = 0; i < kNumParams; ++i)
            values[i] = effect.getParameter(i);
        {
            ScopedDenormalGuard guard;
            const EngineSettings s = makeEngineSettings(values);
            engineApplySettings(&s, const_cast<EngineState*>(effect.engineStateView()));
        }
        EXPECT_EQ(std::memcmp(before.data(), effect.engineStateView(), before.size()), 0) << "program " << p;
    }

    // Meter values flow every block (latency 64), so every block finds the
    // settings flag set; one effect is also made to apply its settings
    // before every block (setSampleRate, not resumed, applies them at once).
    latencyAnswer = 64;
    Vst2Effect skipping(&host), applying(&host);
    for (const VstInt32 p : {0, 1, 5, 9}) {
        skipping.setProgram(p);
        applying.setProgram(p);
        std::vector<float> l(64), r(64), ol(64), orr(64), al(64), ar(64);
        float* in[2] = {l.data(), r.data()};
        float* outSkipping[2] = {ol.data(), orr.data()};
        float* outApplying[2] = {al.data(), ar.data()};
        for (int b = 0; b < 200; ++b) {
            fillSignal(l, r, long(b) * 64);
            if (b == 120)
                skipping.setParameter(kCompThreshold, 0.2f), applying.setParameter(kCompThreshold, 0.2f);
            skipping.processReplacing(in, outSkipping, 64);
            applying.setSampleRate(44100.0f);
            applying.processReplacing(in, outApplying, 64);
            ASSERT_EQ(std::memcmp(ol.data(), al.data(), sizeof(float) * 64), 0)
                << "program " << p << " block " << b;
            ASSERT_EQ(std::memcmp(orr.data(), ar.data(), sizeof(float) * 64), 0)
                << "program " << p << " block " << b;
        }
    }
}
