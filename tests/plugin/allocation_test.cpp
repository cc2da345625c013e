// The audio path allocates nothing in steady state: every operator new of
// this program is counted while the effect streams blocks, changes
// parameters and switches programs, once its meter queue's pool has taken
// the size the host's latency and block size need.
#include "formats/vst2/vst2_effect.h"
#include "tests/common/allocation_counter.h"
#include "tests/common/inprocess_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

using testhost::latencyHostCallback;

// Counts what reaches the editor without allocating.
class CountingEditor : public AEffEditor {
  public:
    explicit CountingEditor(AudioEffect* effect) : AEffEditor(effect) {}
    void setParameter(VstInt32 index, float) override {
        if (index == -17)
            ++deliveries;
    }
    long deliveries = 0;
};

struct Measurement {
    long constructionAllocations;
    long warmUpAllocations;
    long steadyAllocations;
    long steadyDeliveries;
    int poolCapacity;
};

Measurement measure(VstIntPtr latency, VstInt32 block, int steadyCallbacks) {
    testhost::latencyHostAnswer = latency;
    Measurement m{};
    alloccount::reset();
    alloccount::countEverywhere(true);
    Vst2Effect effect(latencyHostCallback);
    alloccount::countEverywhere(false);
    m.constructionAllocations = alloccount::take();
    auto* editor = new CountingEditor(&effect);
    effect.setEditor(editor);
    std::vector<float> l(block), r(block), ol(block), orr(block);
    for (VstInt32 i = 0; i < block; ++i) {
        l[i] = 0.5f * static_cast<float>((i * 37) % 101) / 101.0f - 0.25f;
        r[i] = -l[i];
    }
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};

    const long delay = latency == 0 ? 15000 : latency;
    const long warmUp = delay > 0 ? (delay + block - 1) / block + 2 : 2;
    alloccount::countEverywhere(true);
    for (long i = 0; i < warmUp; ++i)
        effect.processReplacing(in, out, block);
    alloccount::countEverywhere(false);
    m.warmUpAllocations = alloccount::take();

    const long deliveredBefore = editor->deliveries;
    alloccount::countEverywhere(true);
    for (int i = 0; i < steadyCallbacks; ++i) {
        if (i % 7 == 3)
            effect.setParameter(kCompThreshold, 0.3f + 0.001f * static_cast<float>(i % 300));
        if (i % 97 == 50)
            effect.setProgram((i / 97) % 11);
        if (i % 2 == 0)
            effect.processReplacing(in, out, block);
        else
            effect.process(in, out, block);
    }
    alloccount::countEverywhere(false);
    m.steadyAllocations = alloccount::take();
    m.steadyDeliveries = editor->deliveries - deliveredBefore;
    m.poolCapacity = effect.meterQueueView().capacity();
    return m;
}

} // namespace

TEST(AudioPathAllocations, NoneInSteadyState) {
    struct Case {
        VstIntPtr latency;
        VstInt32 block;
        int poolCapacity; // entries the pool holds afterwards
    } const cases[] = {
        {0, 512, 512}, // no latency reported: 15000 samples, 30 entries waiting
        {0, 64, 512},  // 235 waiting
        {0, 32, 512},  // 469 waiting, 470 in use during a callback: the largest the first pool covers
        {0, 16, kMeterQueueCapacityLimit}, // 938 waiting: the pool grew once, to its limit, while warming up
        {4096, 128, 512},                  //
        {-1, 256, 512},                    // due at once: one entry in use
    };
    const int steadyCallbacks = 1000;
    for (const Case& c : cases) {
        const Measurement m = measure(c.latency, c.block, steadyCallbacks);
        std::printf("latency %ld, blocks of %d: %ld allocations constructing, %ld warming up, %ld in %d "
                    "steady callbacks; "
                    "pool %d entries\n",
                    static_cast<long>(c.latency), c.block, m.constructionAllocations, m.warmUpAllocations,
                    m.steadyAllocations, steadyCallbacks, m.poolCapacity);
        EXPECT_GE(m.constructionAllocations, 2) << "the counter sees the engine state and the pool";
        EXPECT_EQ(m.steadyAllocations, 0) << "latency " << c.latency << ", blocks of " << c.block;
        EXPECT_EQ(m.steadyDeliveries, steadyCallbacks) << "one snapshot delivered per callback, none lost";
        EXPECT_EQ(m.poolCapacity, c.poolCapacity);
        EXPECT_EQ(m.warmUpAllocations, c.poolCapacity > 512 ? 1 : 0);
    }
}

// A host that reports the largest latency there is (nothing would fall due
// for 13.5 hours) for an hour of audio at 44.1 kHz in blocks of 32: the
// delay is taken as the queue's longest, the pool grows once within the
// first second and never again, its memory stays under the bound, and from
// the delay on one snapshot is delivered per callback.
TEST(MeterQueueBound, AnHourAtTheLargestLatencyInBlocksOf32) {
    testhost::latencyHostAnswer = 0x7fffffff;
    constexpr int kBlock = 32;
    constexpr long kSecond = 44100 / kBlock;
    constexpr long kHour = 3600 * kSecond;
    Vst2Effect effect(latencyHostCallback);
    auto* editor = new CountingEditor(&effect);
    effect.setEditor(editor);
    // Every section off: the hour is about the queue, and takes seconds.
    for (VstInt32 i = 0; i < kNumParams; ++i)
        effect.setParameter(i, 0.0f);
    float l[kBlock] = {}, r[kBlock] = {}, ol[kBlock], orr[kBlock];
    float* in[2] = {l, r};
    float* out[2] = {ol, orr};
    const auto start = std::chrono::steady_clock::now();

    alloccount::reset();
    alloccount::countEverywhere(true);
    int largest = 0;
    for (long i = 0; i < kSecond; ++i) {
        effect.processReplacing(in, out, kBlock);
        largest = std::max(largest, effect.meterQueueView().size());
    }
    alloccount::countEverywhere(false);
    EXPECT_EQ(alloccount::take(), 1) << "one growth of the pool, in the first second";
    alloccount::countEverywhere(true);
    for (long i = kSecond; i < kHour; ++i) {
        effect.processReplacing(in, out, kBlock);
        if (effect.meterQueueView().size() > largest)
            largest = effect.meterQueueView().size();
    }
    alloccount::countEverywhere(false);
    EXPECT_EQ(alloccount::counted(), 0) << "none after the first second";

    constexpr long kDelayBlocks = kMaxMeterDelay / kBlock;
    EXPECT_EQ(largest, kDelayBlocks) << "between callbacks: the longest delay in blocks";
    EXPECT_EQ(effect.meterQueueView().capacity(), kMeterQueueCapacityLimit);
    EXPECT_LE(size_t(effect.meterQueueView().capacity()) * sizeof(MeterQueueEntry), size_t(220 * 1024));
    EXPECT_EQ(editor->deliveries, kHour - kDelayBlocks) << "due from the longest delay on, one per callback";
    std::printf("an hour in blocks of %d: %.1f s, %d entries at most, pool %d entries of %zu bytes\n", kBlock,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), largest,
                effect.meterQueueView().capacity(), sizeof(MeterQueueEntry));
}
