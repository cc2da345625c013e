// The CLAP module's process allocates nothing: every malloc of this program,
// the dlopened module's included, is counted while blocks with parameter
// events inside them stream through the plug-in. (The module links its C++
// runtime statically; its allocations reach the C library's malloc, which
// this program replaces.)
#include "clap_test_host.h"

#include "contract/parameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
void count() {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C" {
void* malloc(size_t size) {
    count();
    return __libc_malloc(size);
}
void* calloc(size_t count_, size_t size) {
    count();
    return __libc_calloc(count_, size);
}
void* realloc(void* p, size_t size) {
    count();
    return __libc_realloc(p, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    count();
    *out = __libc_memalign(alignment, size);
    return *out != nullptr ? 0 : 12; // ENOMEM
}
}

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
    counting = true;
    const clap_preset_discovery_provider* provider =
        presets->create(presets, &indexer, presets->get_descriptor(presets, 0)->id);
    counting = false;
    ASSERT_NE(provider, nullptr);
    EXPECT_GE(allocations.exchange(0), 1);
    provider->destroy(provider);

    counting = true;
    uint32_t seed = 1;
    for (int block = 0; block < 4000; ++block) {
        events.clear();
        counting = false; // the test's own list grows outside the count
        for (int e = 0; e < 3; ++e) {
            seed = seed * 1664525u + 1013904223u;
            events.addParamValue((seed >> 8) % kBlock, (seed >> 4) % kNumParams,
                                 ((seed >> 12) % 1000) / 999.0);
        }
        counting = true;
        ASSERT_EQ(host.process(in, out, kBlock, &events, &sent), CLAP_PROCESS_CONTINUE);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}
