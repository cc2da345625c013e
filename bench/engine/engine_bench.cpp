// Cost of the engine per stereo sample, in blocks of 512 frames.
//
//   engine_bench --benchmark_counters_tabular=true
//
// The "ns/sample" counter is the time per stereo sample (one left and one
// right value through the whole chain). bench/engine/instructions.sh counts
// the instructions per sample of each case with callgrind.
#include "bench/common/chain_settings.h"
#include "contract/parameters.h"
#include "engine/denormals.h"
#include "engine/engine.h"
#include "plugin/programs.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Times the engine without any plug-in format around it, one switchable section at a time and then
// in combinations. Most cases build a parameter vector and hand it to runChain, which applies it
// once to a fresh engine, loops over a prepared signal and reports through setCounters. The
// silence case has its own loop, since it must put the engine back into a captured state before
// each block. Settings are applied before timing starts, so the figures hold processing and not
// setup.
constexpr int kBlock = 512;

using benchchain::allOn;
using benchchain::defaults;
using benchchain::Params;
using benchchain::recipe;
using benchchain::Signal;

// Every section switch off (input on, unity output gain).
Params allOff() {
    // Starts from the defaults, so levels, times and frequencies keep their default values and
    // only the switches differ between cases.
    Params p = defaults();
    for (int i : {kGateOn, kEq1On, kCompOn, kSidechainOn, kSidechainMonitor, kSidechainAuto, kEq2On, kDriveOn,
                  kRefreshOn, kCompAuto})
        p[i] = 0.0f;
    p[kInputOn] = 1.0f;
    return p;
}

// Layers the given values over allOff, so a case names just what it turns on or changes. Pairs are
// applied in order, so a later pair for the same index wins. Indices are not range-checked.
Params only(std::initializer_list<std::pair<int, float>> values) {
    Params p = allOff();
    for (auto [i, v] : values)
        p[i] = v;
    return p;
}

Params allOnDeEss() {
    Params p = allOn();
    p[kSidechainAuto] = 1.0f;
    p[kCompAuto] = 1.0f;
    return p;
}

struct Engine {
    std::unique_ptr<EngineState> state = std::make_unique<EngineState>();
    explicit Engine(const Params& p) {
        const EngineSettings s = makeEngineSettings(p.data());
        engineApplySettings(&s, state.get());
    }
};

void setCounters(benchmark::State& st, int64_t frames) {
    // Inverting the rate gives seconds per 1e9 samples, which is ns per sample. For example, 1000
    // iterations of 512 frames count as 0.000512; over 0.01 s the rate is 0.0512, and its inverse
    // is about 19.5 ns.
    st.counters["ns/sample"] = benchmark::Counter(static_cast<double>(st.iterations()) * frames / 1e9,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runChain(benchmark::State& st, const Params& params) {
    Engine engine(params);
    const Signal signal(44100);
    std::vector<float> outL(kBlock), outR(kBlock);
    size_t offset = 0;
    // Lives across the whole loop, so entering and leaving it is not part of the timing.
    ScopedDenormalGuard guard;
    for (auto _ : st) {
        engineProcessReplacing(signal.left.data() + offset, signal.right.data() + offset, outL.data(),
                               outR.data(), kBlock, engine.state.get());
        benchmark::DoNotOptimize(outL.data());
        MeterSnapshot snapshot;
        // The query sits inside the timed loop, so ns/sample includes one meter query spread over
        // 512 samples.
        engineQuery(&snapshot, kQueryMeters, engine.state.get());
        benchmark::DoNotOptimize(snapshot);
        // Wraps when the next block would not fit whole. With 44100 frames the last start is
        // 43520, because 43520 + 1024 exceeds 44100; 86 blocks are cycled and the final 68 frames
        // go unused.
        offset = offset + 2 * kBlock > signal.left.size() ? 0 : offset + kBlock;
    }
    setCounters(st, kBlock);
}

void BM_PassThrough(benchmark::State& st) {
    Params p = defaults();
    p[kInputOn] = 0.0f;
    runChain(st, p);
}
void BM_AllSectionsOff(benchmark::State& st) {
    runChain(st, allOff());
}
void BM_Gate(benchmark::State& st) {
    runChain(st, only({{kGateOn, 1.0f}, {kGateThreshold, 0.5f}}));
}
void BM_Eq1LowPass(benchmark::State& st) {
    runChain(st, only({{kEq1On, 1.0f}, {kEq1Mode, 1.0f}, {kEq1Q, 0.5f}}));
}
void BM_Eq1PeakBoost(benchmark::State& st) {
    runChain(st, only({{kEq1On, 1.0f}, {kEq1Mode, 1.0f / 3}}));
}
void BM_Compressor(benchmark::State& st) {
    runChain(st, only({{kCompOn, 1.0f}}));
}
void BM_CompressorAuto(benchmark::State& st) {
    runChain(st, only({{kCompOn, 1.0f}, {kCompAuto, 1.0f}}));
}
void BM_CompressorSidechain(benchmark::State& st) {
    runChain(st, only({{kCompOn, 1.0f}, {kSidechainOn, 1.0f}}));
}
void BM_CompressorDeEss(benchmark::State& st) {
    // Leaves kCompAuto off, whereas allOnDeEss sets both automatic switches.
    runChain(st, only({{kCompOn, 1.0f}, {kSidechainOn, 1.0f}, {kSidechainAuto, 1.0f}}));
}
void BM_Eq2HighPass(benchmark::State& st) {
    runChain(st, only({{kEq2On, 1.0f}, {kEq2Mode, 2.0f / 3}}));
}
void BM_Drive(benchmark::State& st) {
    runChain(st, only({{kDriveOn, 1.0f}}));
}
void BM_Refresh(benchmark::State& st) {
    runChain(st, only({{kRefreshOn, 1.0f}}));
}
void BM_Recipe(benchmark::State& st) {
    runChain(st, recipe());
}
void BM_AllOn(benchmark::State& st) {
    runChain(st, allOn());
}
void BM_AllOnDeEss(benchmark::State& st) {
    runChain(st, allOnDeEss());
}

// The chain through the rate entry points at 44.1, 48 and 96 kHz (arguments:
// setting 0 recipe, 1 all on, 2 all on with the de-esser, 3 refresh only,
// 4 the de-esser only;
// the rate in Hz): the same work per sample at every rate.
void BM_ChainAtRate(benchmark::State& st) {
    const Params choices[] = {recipe(), allOn(), allOnDeEss(), only({{kRefreshOn, 1.0f}}),
                              only({{kCompOn, 1.0f}, {kSidechainOn, 1.0f}, {kSidechainAuto, 1.0f}})};
    const Params& params = choices[st.range(0)];
    auto rate = std::make_unique<EngineRate>();
    engineSetRate(static_cast<double>(st.range(1)), rate.get());
    auto state = std::make_unique<EngineState>();
    const EngineSettings settings = makeEngineSettings(params.data());
    engineApplySettingsAtRate(&settings, rate.get(), state.get());
    const Signal signal(44100);
    std::vector<float> outL(kBlock), outR(kBlock);
    size_t offset = 0;
    ScopedDenormalGuard guard;
    for (auto _ : st) {
        engineProcessReplacingAtRate(signal.left.data() + offset, signal.right.data() + offset, outL.data(),
                                     outR.data(), kBlock, state.get(), rate.get());
        benchmark::DoNotOptimize(outL.data());
        MeterSnapshot snapshot;
        engineQuery(&snapshot, kQueryMeters, state.get());
        benchmark::DoNotOptimize(snapshot);
        offset = offset + 2 * kBlock > signal.left.size() ? 0 : offset + kBlock;
    }
    setCounters(st, kBlock);
}

// Silence after a loud burst: the gate envelope and the compressor's
// reduction decay by 0.9995 per sample and pass through the subnormal range
// about 200000 samples after the burst. The memories are captured at that
// point and restored before each block, so every block runs on subnormal
// memories; with the guard they read as zero.
template <bool kGuard> void BM_SilenceAfterBurst(benchmark::State& st) {
    Params p = allOn();
    p[kGateRelease] = 0.0f;
    p[kGateHold] = 0.0f;
    p[kCompRelease] = 0.0f;
    Engine engine(p);
    const Signal burst(44100);
    std::vector<float> outL(kBlock), outR(kBlock);
    const std::vector<float> silence(kBlock, 0.0f);
    for (size_t offset = 0; offset + kBlock <= burst.left.size(); offset += kBlock)
        engineProcessReplacing(burst.left.data() + offset, burst.right.data() + offset, outL.data(),
                               outR.data(), kBlock, engine.state.get());
    // Runs without the guard, so that the envelope can become subnormal instead of being flushed
    // to zero. At 0.9995 per sample a block scales it by about 0.774, so from 1.0 it takes some
    // 342 blocks to drop below FLT_MIN; the cap of 4000 ends the loop if it never does.
    for (int guardBlocks = 0; guardBlocks < 4000 && engine.state->gateEnvelope >= FLT_MIN; ++guardBlocks)
        engineProcessReplacing(silence.data(), silence.data(), outL.data(), outR.data(), kBlock,
                               engine.state.get());
    // The loop above watches only the gate envelope, so both values are reported to show what the
    // captured state really holds.
    st.counters["gate envelope"] = engine.state->gateEnvelope;
    st.counters["reduction"] = engine.state->compReduction;

    // Everything before the band prototypes, and everything after the tables: the memories.
    constexpr size_t headBytes = offsetof(EngineState, bandPrototypes);
    // Relies on the member order of EngineState: a memory placed between bandPrototypes and
    // sidechainBandPrev would not be restored and would carry over from block to block.
    constexpr size_t tailStart = offsetof(EngineState, sidechainBandPrev);
    const auto saved = std::make_unique<EngineState>(*engine.state);
    for (auto _ : st) {
        // These copies are timed in both variants, so compare guard with noguard rather than with
        // BM_AllOn, which copies nothing but does query the meters.
        std::memcpy(engine.state.get(), saved.get(), headBytes);
        std::memcpy(reinterpret_cast<char*>(engine.state.get()) + tailStart,
                    reinterpret_cast<char*>(saved.get()) + tailStart, sizeof(EngineState) - tailStart);
        if constexpr (kGuard) {
            // Built anew for each block, after the restore, so its own cost counts in the guard
            // variant.
            ScopedDenormalGuard guard;
            engineProcessReplacing(silence.data(), silence.data(), outL.data(), outR.data(), kBlock,
                                   engine.state.get());
        } else {
            engineProcessReplacing(silence.data(), silence.data(), outL.data(), outR.data(), kBlock,
                                   engine.state.get());
        }
        benchmark::DoNotOptimize(outL.data());
    }
    setCounters(st, kBlock);
}

} // namespace

BENCHMARK(BM_PassThrough);
BENCHMARK(BM_AllSectionsOff);
BENCHMARK(BM_Gate);
BENCHMARK(BM_Eq1LowPass);
BENCHMARK(BM_Eq1PeakBoost);
BENCHMARK(BM_Compressor);
BENCHMARK(BM_CompressorAuto);
BENCHMARK(BM_CompressorSidechain);
BENCHMARK(BM_CompressorDeEss);
BENCHMARK(BM_Eq2HighPass);
BENCHMARK(BM_Drive);
BENCHMARK(BM_Refresh);
BENCHMARK(BM_Recipe);
BENCHMARK(BM_AllOn);
BENCHMARK(BM_AllOnDeEss);
BENCHMARK(BM_ChainAtRate)->ArgsProduct({{0, 1, 2, 3, 4}, {44100, 48000, 96000}});
BENCHMARK(BM_SilenceAfterBurst<true>)->Name("BM_SilenceAfterBurst/guard");
BENCHMARK(BM_SilenceAfterBurst<false>)->Name("BM_SilenceAfterBurst/noguard");

BENCHMARK_MAIN();
