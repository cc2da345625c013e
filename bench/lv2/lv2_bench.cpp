// The LV2 plug-in's run() against the VST 2 build's processReplacing, both
// binaries loaded the way their hosts load them (dlopen; the LV2 descriptor,
// ports connected to host buffers; the VST 2 entry point and dispatcher),
// blocks of 512 frames of the same two voices near -6 dB, three programs set
// through each format's own path (LV2: the values on the control ports).
#include "bench/common/vst2_module.h"
#include "formats/lv2/lv2_ports.h"
#include "plugin/programs.h"

#include <benchmark/benchmark.h>
#include <lv2/core/lv2.h>

#include <dlfcn.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kFrames = 512;

struct Signal {
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
    std::vector<float> outLeft = std::vector<float>(kFrames), outRight = std::vector<float>(kFrames);
    Signal() {
        for (int i = 0; i < kFrames; ++i) {
            left[i] = static_cast<float>(0.4 * std::sin(0.031 * i) + 0.1 * std::sin(0.77 * i));
            right[i] = static_cast<float>(0.4 * std::sin(0.029 * i + 1) + 0.1 * std::sin(0.61 * i));
        }
    }
};

void BM_Lv2Run(benchmark::State& state) {
    const int program = static_cast<int>(state.range(0));
    void* library = dlopen(VE_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
    auto* entry =
        library ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor")) : nullptr;
    const LV2_Descriptor* descriptor = entry ? entry(0) : nullptr;
    LV2_Handle instance =
        descriptor ? descriptor->instantiate(descriptor, 44100.0, VE_LV2_BUNDLE, nullptr) : nullptr;
    if (instance == nullptr) {
        state.SkipWithError("the LV2 plug-in cannot be loaded");
        return;
    }
    Signal signal;
    // The program's values on the control ports, as a host sets a preset.
    const ProgramRecord record = factoryProgramRecord(program);
    float controls[kNumParams];
    float meters[kMeterCount] = {};
    for (int i = 0; i < kNumParams; ++i) {
        controls[i] = record.values[i];
        descriptor->connect_port(instance, lv2ports::kFirstParameter + uint32_t(i), &controls[i]);
    }
    for (int m = 0; m < kMeterCount; ++m)
        descriptor->connect_port(instance, lv2ports::kFirstMeter + uint32_t(m), &meters[m]);
    descriptor->connect_port(instance, lv2ports::kAudioInLeft, signal.left.data());
    descriptor->connect_port(instance, lv2ports::kAudioInRight, signal.right.data());
    descriptor->connect_port(instance, lv2ports::kAudioOutLeft, signal.outLeft.data());
    descriptor->connect_port(instance, lv2ports::kAudioOutRight, signal.outRight.data());
    descriptor->activate(instance);
    for (auto _ : state) {
        descriptor->run(instance, kFrames);
        benchmark::DoNotOptimize(signal.outLeft.data());
        benchmark::DoNotOptimize(meters);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    descriptor->deactivate(instance);
    descriptor->cleanup(instance);
    dlclose(library);
}

void BM_Vst2ProcessReplacing(benchmark::State& state) {
    const int program = static_cast<int>(state.range(0));
    benchvst::Module module(VE_VST2_BINARY);
    AEffect* effect = module.create();
    if (effect == nullptr) {
        state.SkipWithError("the VST 2 plug-in cannot be loaded");
        return;
    }
    effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.0f);
    Signal signal;
    float* in[2] = {signal.left.data(), signal.right.data()};
    float* out[2] = {signal.outLeft.data(), signal.outRight.data()};
    for (auto _ : state) {
        effect->processReplacing(effect, in, out, kFrames);
        benchmark::DoNotOptimize(signal.outLeft.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    benchvst::Module::destroy(effect);
}

} // namespace

// Programs: 4 "AUTO DE-ESSER", 7 "TUBE + ENHANCER", 11 "Default". (Not 0:
// the VST 2 effect's program 0 holds the defaults once it is constructed,
// while the LV2 preset carries the factory values.)
BENCHMARK(BM_Lv2Run)->Arg(4)->Arg(7)->Arg(11);
BENCHMARK(BM_Vst2ProcessReplacing)->Arg(4)->Arg(7)->Arg(11);
BENCHMARK_MAIN();
