// Our plug-in beside other projects' chains, all loaded as VST 2 modules in
// one process and fed the same signal:
//
//   peer_bench                       (runs the rounds, prints the tables)
//   peer_bench --benchmark_filter=Callback
//
// Chains, blocks of 512 frames at 44.1 kHz, each plug-in at its defaults
// unless said:
//   ours/all-on   every section on (gate, EQ1 peak boost, compressor with
//                 the peaking sidechain, EQ2 high-pass, drive, refresh)
//   ours/recipe   the factory program "VOCAL ENHANCMNT RECIPE"
//   lsp           gate + para EQ x16 + compressor + para EQ x16 (stereo
//                 VST 2 builds of Debian's lsp-plugins-vst)
//   lsp/vocal     the same set as a vocal chain: the gate's and the
//                 compressor's settings for a voice, the first equalizer
//                 with five bands (low cut, presence, air), the second with
//                 two (see kLspVocal)
//   zam           gate + EQ + compressor + EQ + saturator (Debian's
//                 zam-plugins; a mono plug-in runs as two instances)
// A chain whose modules are not installed is left out.
//
// The benchmarks run as repetitions in random interleaved order (rounds),
// and the summary takes the median of each. Then it prints ns per stereo
// frame, each peer's time over ours, and how many all-on instances fit in
// 10 % of one core at 44.1 and 48 kHz; and the cost of one processReplacing
// callback of ours at blocks of 32, 64, 128 and 512 frames beside the engine
// alone (the same settings, engineProcessReplacing and the meter query).
// On a shared machine only the ratios within one run are comparable.
#include "bench/common/chain_settings.h"
#include "bench/common/vst2_module.h"
#include "contract/parameters.h"
#include "engine/denormals.h"
#include "engine/engine.h"
#include "plugin/programs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using benchvst::Module;

// ------------------------------------------------------------ settings and signal

using benchchain::Signal;

std::vector<float> allOnValues() {
    return benchchain::allOn();
}

std::vector<float> recipeValues() {
    return benchchain::recipe();
}

const Signal& signal() {
    static const Signal s(44100);
    return s;
}

// ------------------------------------------------------------ chains

// One plug-in of a chain: a stereo effect, or two mono ones (left, right).
struct Stage {
    AEffect* effects[2] = {nullptr, nullptr};
};

class Chain {
  public:
    Chain(const std::vector<std::string>& paths, VstInt32 block) {
        benchvst::gBlockSize = block;
        for (const std::string& path : paths) {
            auto module = std::make_unique<Module>(path);
            Stage stage;
            stage.effects[0] = module->create();
            if (stage.effects[0] == nullptr) {
                missing_ = path;
                return;
            }
            if (stage.effects[0]->numInputs < 2 || stage.effects[0]->numOutputs < 2)
                stage.effects[1] = module->create();
            stages_.push_back(stage);
            modules_.push_back(std::move(module));
        }
    }
    ~Chain() {
        for (Stage& s : stages_)
            for (AEffect* e : s.effects)
                Module::destroy(e);
    }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    // Empty when every module loaded, else the one that did not.
    const std::string& missing() const { return missing_; }
    AEffect* first() const { return stages_.empty() ? nullptr : stages_.front().effects[0]; }
    // Sets parameters of stage `k` (both instances of a mono stage).
    void set(size_t k, const std::vector<std::pair<VstInt32, float>>& values) {
        if (k >= stages_.size())
            return;
        for (AEffect* e : stages_[k].effects)
            if (e != nullptr)
                for (const auto& [index, value] : values)
                    e->setParameter(e, index, value);
    }

    // One block through every stage, in place in l and r. Effects with more
    // inputs or outputs than two get silent extra inputs and scratch outputs.
    void process(float* l, float* r, VstInt32 frames) {
        scratch_.resize(static_cast<size_t>(frames) * 8);
        float* in[8];
        float* out[8];
        for (Stage& s : stages_) {
            if (s.effects[1] == nullptr) {
                AEffect* e = s.effects[0];
                wire(e, l, r, in, out, frames);
                e->processReplacing(e, in, out, frames);
                std::memcpy(l, out[0], sizeof(float) * frames);
                std::memcpy(r, out[1], sizeof(float) * frames);
            } else {
                for (int c = 0; c < 2; ++c) {
                    AEffect* e = s.effects[c];
                    float* x = c == 0 ? l : r;
                    wire(e, x, nullptr, in, out, frames);
                    e->processReplacing(e, in, out, frames);
                    std::memcpy(x, out[0], sizeof(float) * frames);
                }
            }
        }
    }

  private:
    void wire(AEffect* e, float* a, float* b, float** in, float** out, VstInt32 frames) {
        silence_.assign(static_cast<size_t>(frames), 0.0f);
        in[0] = a;
        in[1] = b != nullptr ? b : silence_.data();
        for (int k = 2; k < 8; ++k)
            in[k] = silence_.data();
        for (int k = 0; k < 8; ++k)
            out[k] = scratch_.data() + static_cast<size_t>(k) * frames;
        (void)e;
    }

    std::vector<std::unique_ptr<Module>> modules_;
    std::vector<Stage> stages_;
    std::vector<float> scratch_, silence_;
    std::string missing_;
};

const std::string kLsp = "/usr/lib/vst/lsp-plugins/";
const std::string kZam = "/usr/lib/vst/";

const std::map<std::string, std::vector<std::string>>& peerChains() {
    static const std::map<std::string, std::vector<std::string>> chains = {
        {"lsp",
         {kLsp + "gate-stereo.so", kLsp + "para-equalizer-x16-stereo.so", kLsp + "compressor-stereo.so",
          kLsp + "para-equalizer-x16-stereo.so"}},
        {"zam",
         {kZam + "ZamGateX2-vst.so", kZam + "ZamEQ2-vst.so", kZam + "ZamCompX2-vst.so",
          kZam + "ZamEQ2-vst.so", kZam + "ZamAutoSat-vst.so"}},
    };
    return chains;
}

// Settings of one stage of a chain: VST 2 parameter index and normalized value.
using StageSettings = std::vector<std::pair<VstInt32, float>>;

// The LSP chain set for a voice, stage by stage (gate, equalizer, compressor, equalizer).
const std::vector<StageSettings> kLspVocal = {
    {{16, 0.3333f}},
    {{13, 0.125f},
     {18, 0.5026f},
     {19, 0.4583f},
     {20, 0.01f},
     {22, 0.125f},
     {27, 0.7329f},
     {28, 0.5556f},
     {29, 0.01f},
     {31, 0.625f},
     {36, 0.4136f},
     {37, 0.4722f},
     {40, 0.375f},
     {45, 0.8589f},
     {46, 0.5278f}},
    {{17, 0.6667f}},
    {{13, 0.125f}, {18, 0.7329f}, {19, 0.5278f}, {20, 0.01f}, {22, 0.375f}, {27, 0.8589f}, {28, 0.5208f}},
};

bool installed(const std::vector<std::string>& paths) {
    for (const std::string& p : paths)
        if (access(p.c_str(), R_OK) != 0)
            return false;
    return true;
}

void setCounters(benchmark::State& st, VstInt32 frames) {
    st.counters["ns/frame"] = benchmark::Counter(static_cast<double>(st.iterations()) * frames / 1e9,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs blocks of `frames` of the signal through `run` (in place on a copy).
template <class Run> void runBlocks(benchmark::State& st, VstInt32 frames, Run run) {
    const Signal& s = signal();
    std::vector<float> l(frames), r(frames);
    size_t offset = 0;
    for (auto _ : st) {
        std::memcpy(l.data(), s.left.data() + offset, sizeof(float) * frames);
        std::memcpy(r.data(), s.right.data() + offset, sizeof(float) * frames);
        run(l.data(), r.data());
        benchmark::DoNotOptimize(l.data());
        offset = offset + 2 * static_cast<size_t>(frames) > s.left.size() ? 0 : offset + frames;
    }
    setCounters(st, frames);
}

void BM_Chain(benchmark::State& st, std::vector<std::string> paths, const std::vector<float>* ours,
              const std::vector<StageSettings>* stages) {
    const VstInt32 frames = static_cast<VstInt32>(st.range(0));
    Chain chain(paths, frames);
    if (!chain.missing().empty()) {
        st.SkipWithError(("cannot load " + chain.missing()).c_str());
        return;
    }
    if (ours != nullptr)
        for (int i = 0; i < kNumParams; ++i)
            chain.first()->setParameter(chain.first(), i, (*ours)[i]);
    if (stages != nullptr)
        for (size_t k = 0; k < stages->size(); ++k)
            chain.set(k, (*stages)[k]);
    // Half a second first, so that settings applied at the first block do not
    // count and our meter queue has reached its steady length (from then on
    // one snapshot is due in every callback).
    std::vector<float> l(frames), r(frames);
    for (int done = 0; done < 22050; done += frames)
        chain.process(l.data(), r.data(), frames);
    runBlocks(st, frames, [&](float* a, float* b) { chain.process(a, b, frames); });
}

// The engine alone with the same all-on settings: process and meter query per block.
void BM_Engine(benchmark::State& st) {
    const VstInt32 frames = static_cast<VstInt32>(st.range(0));
    auto state = std::make_unique<EngineState>();
    const std::vector<float> values = allOnValues();
    const EngineSettings settings = makeEngineSettings(values.data());
    engineApplySettings(&settings, state.get());
    ScopedDenormalGuard guard;
    runBlocks(st, frames, [&](float* a, float* b) {
        engineProcessReplacing(a, b, a, b, frames, state.get());
        MeterSnapshot snapshot;
        engineQuery(&snapshot, kQueryMeters, state.get());
        benchmark::DoNotOptimize(snapshot);
    });
}

// ------------------------------------------------------------ summary

// Collects the median of each benchmark's repetitions (or its only run).
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const auto it = run.counters.find("ns/frame");
            if (it == run.counters.end())
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string name = run.run_name.str();
            if (median ||
                (run.run_type == Run::RT_Iteration && medians.count(name) == 0 && run.repetitions <= 1))
                medians[name] = it->second.value;
        }
    }
    std::map<std::string, double> medians; // ns per frame
};

double lookup(const std::map<std::string, double>& m, const std::string& name) {
    const auto it = m.find(name);
    return it == m.end() ? NAN : it->second;
}

void printSummary(const std::map<std::string, double>& m) {
    const double ours = lookup(m, "BM_Chain/ours/all-on/512");
    std::printf("\nChains, blocks of 512 (medians)\n");
    std::printf("%-14s %10s %14s %18s %18s\n", "chain", "ns/frame", "vs ours/all-on", "in 10 % @ 44.1k",
                "in 10 % @ 48k");
    for (const char* chain : {"ours/all-on", "ours/recipe", "lsp", "lsp/vocal", "zam"}) {
        const double ns = lookup(m, std::string("BM_Chain/") + chain + "/512");
        if (std::isnan(ns)) {
            std::printf("%-14s %10s\n", chain, "not run");
            continue;
        }
        const double at44 = 0.1e9 / (ns * 44100.0), at48 = 0.1e9 / (ns * 48000.0);
        std::printf("%-14s %10.1f %14.2f %18.0f %18.0f\n", chain, ns, ns / ours, std::floor(at44),
                    std::floor(at48));
    }
    std::printf("\nCallback of ours (all on) against the engine alone, ns per frame (medians)\n");
    std::printf("%-8s %12s %12s %12s\n", "block", "callback", "engine", "difference");
    for (int block : {32, 64, 128, 512}) {
        const double cb = lookup(m, "BM_Chain/ours/all-on/" + std::to_string(block));
        const double en = lookup(m, "BM_Engine/" + std::to_string(block));
        std::printf("%-8d %12.1f %12.1f %12.1f\n", block, cb, en, cb - en);
    }
}

} // namespace

int main(int argc, char** argv) {
    static const std::vector<float> allOn = allOnValues();
    static const std::vector<float> recipe = recipeValues();
    benchmark::RegisterBenchmark("BM_Chain/ours/all-on", BM_Chain, std::vector<std::string>{VE_PLUGIN_PATH},
                                 &allOn, nullptr)
        ->Arg(32)
        ->Arg(64)
        ->Arg(128)
        ->Arg(512);
    benchmark::RegisterBenchmark("BM_Chain/ours/recipe", BM_Chain, std::vector<std::string>{VE_PLUGIN_PATH},
                                 &recipe, nullptr)
        ->Arg(32)
        ->Arg(64)
        ->Arg(128)
        ->Arg(512);
    for (const auto& [name, paths] : peerChains())
        if (installed(paths)) {
            benchmark::RegisterBenchmark(("BM_Chain/" + name).c_str(), BM_Chain, paths, nullptr, nullptr)
                ->Arg(512);
            if (name == "lsp")
                benchmark::RegisterBenchmark("BM_Chain/lsp/vocal", BM_Chain, paths, nullptr, &kLspVocal)
                    ->Arg(512);
        }
    benchmark::RegisterBenchmark("BM_Engine", BM_Engine)->Arg(32)->Arg(64)->Arg(128)->Arg(512);

    // Rounds: every benchmark repeated, in random interleaved order, unless
    // the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=9",
                interleave = "--benchmark_enable_random_interleaving=true";
    std::string minTime = "--benchmark_min_time=0.2", aggregates = "--benchmark_report_aggregates_only=true";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!given) {
        args.insert(args.begin() + 1,
                    {repetitions.data(), interleave.data(), minTime.data(), aggregates.data()});
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter.medians);
    benchmark::Shutdown();
    return 0;
}
