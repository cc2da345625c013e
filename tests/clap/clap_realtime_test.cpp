// The CLAP module's process allocates nothing: every malloc of this program,
// the dlopened module's included, is counted while blocks with parameter
// events inside them stream through the plug-in. (The module links its C++
// runtime statically; its allocations reach the C library's malloc, which
// this program replaces.)
#include "clap_test_host.h"

#include "contract/parameters.h"
#include "tests/common/malloc_counter.h"

#include <gtest/gtest.h>

#include <vector>

using claptest::ClapHost;
using claptest::EventList;

TEST(ClapRealtime, ProcessWithParameterEventsAllocatesNothing) {
    ClapHost host;
    ASSERT_NE(host.create(), nullptr) << host.loadError();
    ASSERT_TRUE(host.activate());
    constexpr uint32_t kBlock = 64;
    std::vector<float> inL(kBlock, 0.25f), inR(kBlock, -0.25f), outL(kBlock), outR(kBlock);
    const float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    EventList events;
    EventList sent;
    // Warm up: the meter queue's pool takes the size that the delay of the
    // meter values (15000 samples) in blocks of 64 needs.
    for (int block = 0; block < 400; ++block)
        host.process(in, out, kBlock, nullptr, &sent);

    // The count sees the module's own allocations: creating a preset
    // provider allocates it inside the module.
    const auto* presets = static_cast<const clap_preset_discovery_factory*>(
        host.entry()->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    clap_preset_discovery_indexer indexer{};
    malloccount::setCounting(true);
    const clap_preset_discovery_provider* provider =
        presets->create(presets, &indexer, presets->get_descriptor(presets, 0)->id);
    malloccount::setCounting(false);
    ASSERT_NE(provider, nullptr);
    EXPECT_GE(malloccount::take(), 1);
    provider->destroy(provider);

    malloccount::setCounting(true);
    uint32_t seed = 1;
    for (int block = 0; block < 4000; ++block) {
        events.clear();
        malloccount::setCounting(false); // the test's own list grows outside the count
        for (int e = 0; e < 3; ++e) {
            seed = seed * 1664525u + 1013904223u;
            events.addParamValue((seed >> 8) % kBlock, (seed >> 4) % kNumParams,
                                 ((seed >> 12) % 1000) / 999.0);
        }
        malloccount::setCounting(true);
        ASSERT_EQ(host.process(in, out, kBlock, &events, &sent), CLAP_PROCESS_CONTINUE);
    }
    malloccount::setCounting(false);
    EXPECT_EQ(malloccount::counted(), 0);
}
