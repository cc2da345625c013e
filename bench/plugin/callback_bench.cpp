// Cost of one host callback of the effect: settings application when due,
// the chain, the meter query, the queue and the delivery to the editor.
#include "formats/vst2/vst2_effect.h"
#include "tests/common/inprocess_host.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using testhost::latencyHostCallback;

// A program's callbacks: blocks of range(0) samples, latency 0 (15000 samples),
// the host's block filled with two voices near -6 dB.
void runCallbacks(benchmark::State& state, int program, bool accumulate) {
    testhost::latencyHostAnswer = 0;
    const auto frames = static_cast<VstInt32>(state.range(0));
    Vst2Effect effect(latencyHostCallback);
    effect.setProgram(program);
    std::vector<float> l(frames), r(frames), ol(frames), orr(frames);
    for (VstInt32 i = 0; i < frames; ++i) {
        l[i] = static_cast<float>(0.4 * std::sin(0.031 * i) + 0.1 * std::sin(0.77 * i));
        r[i] = static_cast<float>(0.4 * std::sin(0.029 * i + 1) + 0.1 * std::sin(0.61 * i));
    }
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    for (auto _ : state) {
        if (accumulate)
            effect.process(in, out, frames);
        else
            effect.processReplacing(in, out, frames);
        benchmark::DoNotOptimize(ol.data());
    }
    state.SetItemsProcessed(state.iterations() * frames); // samples per second
}

void BM_ProcessReplacing_Default(benchmark::State& s) {
    runCallbacks(s, 0, false);
}
void BM_ProcessReplacing_AutoDeEsser(benchmark::State& s) {
    runCallbacks(s, 4, false);
}
void BM_ProcessReplacing_TubeEnhancer(benchmark::State& s) {
    runCallbacks(s, 7, false);
}
void BM_Process_Default(benchmark::State& s) {
    runCallbacks(s, 0, true);
}

} // namespace

BENCHMARK(BM_ProcessReplacing_Default)->Arg(32)->Arg(512);
BENCHMARK(BM_ProcessReplacing_AutoDeEsser)->Arg(512);
BENCHMARK(BM_ProcessReplacing_TubeEnhancer)->Arg(512);
BENCHMARK(BM_Process_Default)->Arg(512);
BENCHMARK_MAIN();
