// The weight of an instance: time from dlopen of the plug-in module to its
// first processed block, and the heap an instance holds while its panel has
// never been opened.
//
//   instance_bench --benchmark_counters_tabular=true
//
// BM_LoadToFirstBlock times dlopen, the entry point, effOpen, the rate and
// block size, resume and one processReplacing of 512 frames (the unload
// after it is not timed). "unloaded" is 1 when dlclose really unloaded the
// module, so that every dlopen is a cold one. x11Loaded:0 is a process that
// has not loaded libX11 yet (dlopen loads it and its five dependencies, most
// of the time); x11Loaded:1 one that has, like any host with windows.
//
// BM_InstanceHeap counts the heap (malloc'd bytes, mmap'd blocks included)
// that one more instance holds after its first block, with the module
// already loaded and one instance alive; "beyond engine" subtracts the
// engine state's size.
#include "bench/common/vst2_module.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>

namespace {

using benchvst::Module;

constexpr VstInt32 kFrames = 512;

void firstBlock(AEffect* e, benchvst::Buffers& b) {
    float* in[2] = {b.inL.data(), b.inR.data()};
    float* out[2] = {b.outL.data(), b.outR.data()};
    e->processReplacing(e, in, out, kFrames);
}

size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_LoadToFirstBlock(benchmark::State& state) {
    // With a range argument of 1 the X11 libraries the panel needs are loaded
    // beforehand, as in a host that shows windows; otherwise dlopen loads them.
    void* x11 = state.range(0) == 1 ? dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL) : nullptr;
    benchvst::Buffers buffers(kFrames);
    double unloaded = 1.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        AEffect* e = nullptr;
        {
            Module module(VE_PLUGIN_PATH);
            e = module.create();
            if (e == nullptr) {
                state.SkipWithError("the plug-in module made no effect");
                break;
            }
            firstBlock(e, buffers);
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            Module::destroy(e);
        }
        if (void* still = dlopen(VE_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD)) {
            unloaded = 0.0;
            dlclose(still);
        }
    }
    state.counters["unloaded"] = unloaded;
    if (x11 != nullptr)
        dlclose(x11);
}

void BM_InstanceHeap(benchmark::State& state) {
    Module module(VE_PLUGIN_PATH);
    benchvst::Buffers buffers(kFrames);
    AEffect* first = module.create();
    if (first == nullptr) {
        state.SkipWithError("the plug-in module made no effect");
        return;
    }
    firstBlock(first, buffers);
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        AEffect* e = module.create();
        firstBlock(e, buffers);
        bytes = heapInUse() - before;
        state.PauseTiming();
        Module::destroy(e);
        state.ResumeTiming();
    }
    Module::destroy(first);
    state.counters["heap kB"] = static_cast<double>(bytes) / 1000.0;
    state.counters["beyond engine kB"] = (static_cast<double>(bytes) - engineStateSize()) / 1000.0;
    state.counters["engine kB"] = engineStateSize() / 1000.0;
}

} // namespace

BENCHMARK(BM_LoadToFirstBlock)
    ->ArgName("x11Loaded")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InstanceHeap)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
