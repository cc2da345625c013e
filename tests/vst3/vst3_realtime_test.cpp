// The VST 3 module's process allocates nothing: every malloc of this
// program, the dlopened module's included, is counted while blocks with
// parameter changes, program changes and bypass switches inside them stream
// through the plug-in. (The module links its C++ runtime statically; its
// allocations reach the C library's malloc, which this program replaces.)
#include "vst3_test_host.h"

#include "contract/parameters.h"
#include "formats/vst3/vst3_params.h"
#include "tests/common/malloc_counter.h"

#include <gtest/gtest.h>

#include <vector>

using vst3test::Host;
using vst3test::ParameterChanges;

TEST(Vst3Realtime, ProcessWithParameterChangesAllocatesNothing) {
    Host host;
    ASSERT_TRUE(host.create()) << host.error();
    // A host presentation latency: the meter queue holds snapshots for it.
    void* p = nullptr;
    ASSERT_EQ(host.component()->queryInterface(vst3::kIAudioPresentationLatencyIid.bytes, &p),
              vst3::kResultOk);
    auto* latency = static_cast<vst3::IAudioPresentationLatency*>(p);
    latency->setAudioPresentationLatencySamples(vst3::kOutput, 0, 15000);
    latency->release();
    constexpr int32_t kBlock = 64;
    ASSERT_TRUE(host.start(44100.0, kBlock));
    std::vector<float> inL(kBlock, 0.25f), inR(kBlock, -0.25f), outL(kBlock), outR(kBlock);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    // Warm up: the meter queue's pool takes the size the delay needs.
    for (int block = 0; block < 400; ++block)
        host.process(in, out, kBlock);

    // The count sees the module's own allocations: making a view allocates.
    malloccount::setCounting(true);
    vst3::IPlugView* view = host.controller()->createView(vst3::kEditorViewName);
    malloccount::setCounting(false);
    ASSERT_NE(view, nullptr);
    EXPECT_GE(malloccount::take(), 1);
    view->release();

    ParameterChanges changes;
    uint32_t seed = 1;
    malloccount::setCounting(true);
    for (int block = 0; block < 4000; ++block) {
        changes.clear();
        for (int e = 0; e < 3; ++e) {
            seed = seed * 1664525u + 1013904223u;
            changes.add((seed >> 4) % kNumParams, static_cast<int32_t>((seed >> 8) % kBlock),
                        ((seed >> 12) % 1000) / 999.0);
        }
        if (block % 97 == 0)
            changes.add(kVst3ProgramId, 10, vst3ProgramValue((block / 97) % kNumPrograms));
        if (block % 131 == 0)
            changes.add(kVst3BypassId, 30, (block / 131) % 2);
        ASSERT_EQ(host.process(in, out, kBlock, &changes), vst3::kResultOk);
    }
    malloccount::setCounting(false);
    EXPECT_EQ(malloccount::counted(), 0);
}
