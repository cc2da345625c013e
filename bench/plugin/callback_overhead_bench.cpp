// What the plug-in layer adds to the engine per frame: processReplacing of
// the effect (the floating-point guard, the settings check, the meter query,
// the queue and the delivery of one snapshot) against engineProcessReplacing
// alone on an engine state with the same settings and the same input.
//
// Each benchmark iteration runs a batch of callbacks and then a batch of
// engine calls, timing each batch, so the two figures come from the same
// moments of a shared machine; the counters give ns per stereo frame for
// both and their difference ("overhead").
//
// Figures and how to run it: callback_overhead.md beside this file. Run it
// pinned to one core (taskset -c N) on a quiet machine; on a shared
// one only figures of one run compare.
//
// Arguments: block size, and the latency the host reports (0: none reported,
// the 15000-sample delay; 2147483647: the largest there is).
#include "contract/parameters.h"
#include "engine/denormals.h"
#include "formats/vst2/vst2_editor.h"
#include "formats/vst2/vst2_effect.h"
#include "tests/common/inprocess_host.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using testhost::latencyHostCallback;

constexpr int kBatch = 64; // calls per timed batch

void measureOverhead(benchmark::State& state, bool withEditor) {
    const auto frames = static_cast<VstInt32>(state.range(0));
    testhost::latencyHostAnswer = static_cast<VstIntPtr>(state.range(1));
    Vst2Effect effect(latencyHostCallback);
    if (withEditor)
        new Vst2Editor(&effect); // closed, as in a host with the panel shut; owned by the effect
    effect.setProgram(0);

    // The engine on its own, given the same settings as the effect.
    std::vector<unsigned char> bytes(engineStateSize(), 0);
    auto* engine = reinterpret_cast<EngineState*>(bytes.data());
    {
        float values[kNumParams];
        for (VstInt32 i = 0; i < kNumParams; ++i)
            values[i] = effect.getParameter(i);
        ScopedDenormalGuard guard;
        const EngineSettings settings = makeEngineSettings(values);
        engineApplySettings(&settings, engine);
    }

    std::vector<float> l(frames), r(frames), ol(frames), orr(frames);
    for (VstInt32 i = 0; i < frames; ++i) {
        l[i] = static_cast<float>(0.4 * std::sin(0.031 * i) + 0.1 * std::sin(0.77 * i));
        r[i] = static_cast<float>(0.4 * std::sin(0.029 * i + 1) + 0.1 * std::sin(0.61 * i));
    }
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};

    // Past the start: the queue at its steady length, delivering every callback.
    const long warmUp = 65536 / frames + 16;
    for (long i = 0; i < warmUp; ++i)
        effect.processReplacing(in, out, frames);

    double callbackSeconds = 0.0, engineSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            effect.processReplacing(in, out, frames);
        const auto t1 = Clock::now();
        {
            ScopedDenormalGuard guard; // the engine alone still runs in its mode
            for (int i = 0; i < kBatch; ++i)
                engineProcessReplacing(l.data(), r.data(), ol.data(), orr.data(), frames, engine);
        }
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(ol.data());
        callbackSeconds += std::chrono::duration<double>(t1 - t0).count();
        engineSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double framesRun = double(state.iterations()) * kBatch * frames;
    const double callbackNs = callbackSeconds * 1e9 / framesRun;
    const double engineNs = engineSeconds * 1e9 / framesRun;
    state.counters["callback_ns"] = callbackNs;
    state.counters["engine_ns"] = engineNs;
    state.counters["overhead_ns"] = callbackNs - engineNs;
}

// Without an editor, and with the plug-in's own (closed) panel editor, which
// every meter value reaches.
void BM_CallbackOverhead(benchmark::State& state) {
    measureOverhead(state, false);
}
void BM_CallbackOverheadClosedEditor(benchmark::State& state) {
    measureOverhead(state, true);
}

} // namespace

BENCHMARK(BM_CallbackOverhead)
    ->ArgNames({"block", "latency"})
    ->ArgsProduct({{32, 64, 128, 512}, {0, 64, 256, 1024, 4096, 1 << 30, 2147483647, -1}});
BENCHMARK(BM_CallbackOverheadClosedEditor)->ArgNames({"block", "latency"})->ArgsProduct({{32, 512}, {0}});
BENCHMARK_MAIN();
