// The effect's threads: one streams blocks while others automate parameters
// and switch programs, as hosts do. Nothing is locked; values and the
// settings flag are atomics, so a ThreadSanitizer build of this test is
// clean, and a change made while a block applies the settings is never lost.
#include "contract/engine_rate.h"
#include "engine/denormals.h"
#include "formats/vst2/vst2_effect.h"
#include "tests/common/inprocess_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using testhost::latencyHostCallback;

struct Buffers {
    std::vector<float> l, r, ol, orr;
    float* in[2];
    float* out[2];
    explicit Buffers(int frames) : l(frames, 0.3f), r(frames, -0.2f), ol(frames), orr(frames) {
        in[0] = l.data();
        in[1] = r.data();
        out[0] = ol.data();
        out[1] = orr.data();
    }
};

// What the engine holds for EQ1's Q after applying the defaults with
// parameter 8 at `value`.
float appliedEq1Q(float value) {
    std::vector<unsigned char> bytes(engineStateSize(), 0);
    auto* state = reinterpret_cast<EngineState*>(bytes.data());
    float values[kNumParams];
    defaultParameterValues(values);
    values[kEq1Q] = value;
    ScopedDenormalGuard guard;
    const EngineSettings s = makeEngineSettings(values);
    engineApplySettings(&s, state);
    return state->eq1.q;
}

} // namespace

TEST(Concurrency, NoParameterChangeIsLost) {
    // Nothing is ever due, so only parameter changes set the settings flag.
    testhost::latencyHostAnswer = 1 << 30;
    Vst2Effect effect(latencyHostCallback);
    constexpr int kChanges = 4000;
    auto valueOf = [](int k) { return static_cast<float>(k) / kChanges; }; // rising: a later value is larger
    std::vector<float> expected(kChanges + 1);
    for (int k = 0; k <= kChanges; ++k)
        expected[k] = appliedEq1Q(valueOf(k));
    effect.setParameter(kEq1Q, valueOf(0));

    std::atomic<int> published{0};
    std::atomic<bool> writerDone{false};
    int behind = 0;
    std::thread audio([&] {
        Buffers b(32);
        bool last = false;
        while (!last) {
            last = writerDone.load(std::memory_order_acquire);
            // Every change up to k was made before this block starts: the
            // block must run with value k or a later one.
            const int k = published.load(std::memory_order_acquire);
            effect.processReplacing(b.in, b.out, 32);
            if (effect.engineStateView()->eq1.q < expected[k])
                ++behind;
        }
    });
    std::thread writer([&] {
        for (int k = 1; k <= kChanges; ++k) {
            effect.setParameter(kEq1Q, valueOf(k));
            published.store(k, std::memory_order_release);
            if (k % 64 == 0)
                std::this_thread::yield();
        }
        writerDone.store(true, std::memory_order_release);
    });
    writer.join();
    audio.join();
    EXPECT_EQ(behind, 0) << "blocks ran with an older value than one set before they started";
    EXPECT_EQ(effect.engineStateView()->eq1.q, expected[kChanges]);
}

TEST(Concurrency, StreamingWhileAutomatingAndSwitchingPrograms) {
    testhost::latencyHostAnswer = 256; // a delivery in every callback: setParameter from the audio thread too
    Vst2Effect effect(latencyHostCallback);
    std::atomic<bool> done{false};

    std::thread audio([&] {
        Buffers b(64);
        for (int i = 0; i < 3000; ++i) {
            if (i % 2 == 0)
                effect.processReplacing(b.in, b.out, 64);
            else
                effect.process(b.in, b.out, 64);
        }
        done = true;
    });
    auto automate = [&](int seed) {
        unsigned n = static_cast<unsigned>(seed);
        while (!done) {
            n = n * 1664525u + 1013904223u;
            const VstInt32 index = static_cast<VstInt32>((n >> 8) % kNumParams);
            const float value = static_cast<float>((n >> 12) % 1000) / 999.0f;
            if (n & 1)
                effect.setParameterAutomated(index, value);
            else
                effect.setParameter(index, value);
            (void)effect.getParameter(index);
        }
    };
    std::thread automation1(automate, 1), automation2(automate, 2);
    std::thread programs([&] {
        int p = 0;
        char text[64];
        while (!done) {
            effect.setProgram(p % 11);
            (void)effect.getProgram();
            effect.getProgramNameIndexed(0, p % kNumPrograms, text);
            if (p % 5 == 0)
                effect.copyProgram(20 + p % 40);
            ++p;
        }
    });
    audio.join();
    automation1.join();
    automation2.join();
    programs.join();

    // The effect is still whole: a program switch and a block afterwards do
    // what they always do.
    effect.setProgram(4);
    ProgramRecord program4{};
    ASSERT_TRUE(effect.programRecord(4, program4));
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(effect.getParameter(i), program4.values[i]) << i;
    effect.setParameter(kEq1Q, 0.77f);
    Buffers b(64);
    effect.processReplacing(b.in, b.out, 64);
    EXPECT_EQ(effect.engineStateView()->eq1.q, appliedEq1Q(0.77f));
}

// A host that changes the sample rate from its own thread while the audio
// thread streams (some do when the device changes): the change is applied
// by the next block, the engine state is touched by the audio thread only,
// and the sound is what it is at a steady rate. Once suspended, the rate is
// applied at once again.
TEST(Concurrency, SampleRateSetWhileStreamingIsAppliedByTheNextBlock) {
    testhost::latencyHostAnswer = 64;
    Vst2Effect racing(latencyHostCallback), steady(latencyHostCallback);
    AEffect* e = racing.getAeffect();
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    constexpr int kBlocks = 3000;
    std::vector<float> heard;
    heard.reserve(size_t(kBlocks) * 64);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        Buffers b(64);
        for (int i = 0; i < kBlocks; ++i) {
            e->processReplacing(e, b.in, b.out, 64);
            heard.insert(heard.end(), b.ol.begin(), b.ol.end());
        }
        done = true;
    });
    std::thread device([&] {
        for (int i = 0; !done; ++i) {
            e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, i % 2 ? 48000.0f : 96000.0f);
            if (i % 16 == 0)
                std::this_thread::yield();
        }
        e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 88200.0f);
    });
    audio.join();
    device.join();
    EXPECT_EQ(racing.getSampleRate(), 88200.0f);

    Buffers b(64);
    for (int i = 0; i < kBlocks; ++i) {
        steady.processReplacing(b.in, b.out, 64);
        ASSERT_EQ(std::memcmp(b.ol.data(), heard.data() + size_t(i) * 64, 64 * sizeof(float)), 0)
            << "block " << i;
    }

    // Suspended: at once, as ever.
    e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
    auto* state = const_cast<EngineState*>(racing.engineStateView());
    const float threshold = state->compThreshold;
    state->compThreshold = -5.0f;
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    EXPECT_EQ(state->compThreshold, threshold);
}

// The same with the chain at the host's rate (our hosts' private request):
// a rate set while the audio thread streams is made by the next block, on
// that thread, and the last one set is the chain's.
TEST(Concurrency, EngineRateSetWhileStreamingIsMadeByTheNextBlock) {
    Vst2Effect racing(latencyHostCallback), steady(latencyHostCallback);
    for (Vst2Effect* effect : {&racing, &steady}) {
        AEffect* x = effect->getAeffect();
        x->dispatcher(x, effSetSampleRate, 0, 0, nullptr, 88200.0f);
        ASSERT_EQ(x->dispatcher(x, effVendorSpecific, kVendorEngineRate, 1, nullptr, 0.0f), 1);
    }
    AEffect* e = racing.getAeffect();
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        Buffers b(64);
        for (int i = 0; i < 2000; ++i)
            e->processReplacing(e, b.in, b.out, 64);
        done = true;
    });
    std::thread device([&] {
        for (int i = 0; !done; ++i) {
            e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, i % 2 ? 48000.0f : 96000.0f);
            std::this_thread::yield();
        }
        e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 88200.0f);
    });
    audio.join();
    device.join();
    Buffers b(64);
    e->processReplacing(e, b.in, b.out, 64); // makes the last change
    const EngineState* a = racing.engineStateView();
    const EngineState* c = steady.engineStateView();
    EXPECT_EQ(a->gateRelease, c->gateRelease);
    EXPECT_EQ(a->gateHold, c->gateHold);
    EXPECT_EQ(a->eq2.length, c->eq2.length);
    EXPECT_EQ(0, std::memcmp(a->sidechainTable, c->sidechainTable, sizeof a->sidechainTable));
}
