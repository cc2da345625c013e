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
//
// BM_InstanceHeapPanelShown (needs an X display, e.g. under xvfb-run) makes
// 20 instances, opens each one's panel in a window, idles it and closes it,
// and counts the heap per instance they hold afterwards ("per instance kB"),
// and what 20 panels open at once hold together ("20 open kB"): the panel's
// decoded bitmaps are shared by all open panels of the process and freed
// when the last one closes.
#include "bench/common/vst2_module.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>
#include <vector>

#ifdef VE_BENCH_X11
#include <X11/Xlib.h>
#endif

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

#ifdef VE_BENCH_X11
void BM_InstanceHeapPanelShown(benchmark::State& state) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 640, 220, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    void* parentWindow = reinterpret_cast<void*>(static_cast<uintptr_t>(parent));
    auto show = [&](AEffect* e) {
        e->dispatcher(e, effEditOpen, 0, 0, parentWindow, 0.0f);
        for (int i = 0; i < 3; ++i)
            e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
    };
    auto close = [](AEffect* e) { e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f); };

    Module module(VE_PLUGIN_PATH);
    benchvst::Buffers buffers(kFrames);
    constexpr int kInstances = 20;
    // One instance shown and closed first: what the process sets up once for
    // any panel (the toolkit's connection to the display) is not counted.
    AEffect* first = module.create();
    if (first == nullptr) {
        state.SkipWithError("the plug-in module made no effect");
        XCloseDisplay(display);
        return;
    }
    firstBlock(first, buffers);
    show(first);
    close(first);
    size_t closedBytes = 0, openBytes = 0;
    for (auto _ : state) {
        std::vector<AEffect*> instances;
        const size_t before = heapInUse();
        for (int i = 0; i < kInstances; ++i) {
            AEffect* e = module.create();
            firstBlock(e, buffers);
            show(e);
            instances.push_back(e);
        }
        openBytes = heapInUse() - before;
        for (AEffect* e : instances)
            close(e);
        closedBytes = heapInUse() - before;
        state.PauseTiming();
        for (AEffect* e : instances)
            Module::destroy(e);
        state.ResumeTiming();
    }
    Module::destroy(first);
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
    state.counters["per instance kB"] = static_cast<double>(closedBytes) / kInstances / 1000.0;
    state.counters["20 open kB"] = static_cast<double>(openBytes) / 1000.0;
}
BENCHMARK(BM_InstanceHeapPanelShown)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

} // namespace

BENCHMARK(BM_LoadToFirstBlock)
    ->ArgName("x11Loaded")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InstanceHeap)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
