// The report's cost: the level meters over a minute of a stereo take at
// 44.1 kHz, the limiter of --normalize, and a ten-minute render through the
// built program with the report on, with --normalize and with the report off. Counters: "x realtime" is
// seconds of audio per second.
#include "host/level_report.h"
#include "host/limiter.h"
#include "host/true_peak.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>
#include <sndfile.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;

// A voice-like take: a harmonic tone under a syllable envelope with noise.
std::vector<float> take(double seconds) {
    const size_t n = size_t(seconds * kRate);
    std::vector<float> s(2 * n);
    unsigned noise = 1;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        double v = 0.0;
        for (int k = 1; k <= 6; ++k)
            v += std::sin(2 * M_PI * 150.0 * k * t * (1.0 + 0.05 * std::sin(3.0 * t))) / k;
        noise = noise * 1664525u + 1013904223u;
        const double syllable = std::pow(std::fabs(std::sin(M_PI * 4.0 * t)), 2.0);
        v = 0.3 * syllable * (v + 0.3 * (double(noise >> 8) / 16777216.0 - 0.5));
        s[2 * i] = float(v);
        s[2 * i + 1] = float(0.9 * v);
    }
    return s;
}

const std::vector<float>& minute() {
    static const std::vector<float> s = take(60.0);
    return s;
}

void realtime(benchmark::State& state, double seconds) {
    state.counters["x realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

constexpr size_t kBlock = 1 << 14;

// What the report measured before: libebur128 for loudness, sample peak and
// its own 4x true peak.
void BM_Ebur128WithTruePeak(benchmark::State& state) {
    const std::vector<float>& s = minute();
    for (auto _ : state) {
        ebur128_state* st =
            ebur128_init(2, kRate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK);
        for (size_t at = 0; at < s.size() / 2; at += kBlock)
            ebur128_add_frames_float(st, s.data() + 2 * at, std::min(kBlock, s.size() / 2 - at));
        double tp = 0.0;
        ebur128_true_peak(st, 0, &tp);
        benchmark::DoNotOptimize(tp);
        ebur128_destroy(&st);
    }
    realtime(state, 60.0);
}
BENCHMARK(BM_Ebur128WithTruePeak)->Unit(benchmark::kMillisecond);

// The report's meter now: libebur128 for loudness, the peaks here.
void BM_LevelMeter(benchmark::State& state) {
    const std::vector<float>& s = minute();
    for (auto _ : state) {
        vehost::LevelMeter meter(2, kRate, true);
        for (size_t at = 0; at < s.size() / 2; at += kBlock)
            meter.add(s.data() + 2 * at, std::min(kBlock, s.size() / 2 - at));
        benchmark::DoNotOptimize(meter.levels());
    }
    realtime(state, 60.0);
}
BENCHMARK(BM_LevelMeter)->Unit(benchmark::kMillisecond);

// The true peak alone.
void BM_TruePeak(benchmark::State& state) {
    const std::vector<float>& s = minute();
    for (auto _ : state) {
        vehost::TruePeakMeter meter(2, kRate);
        for (size_t at = 0; at < s.size() / 2; at += kBlock)
            meter.add(s.data() + 2 * at, std::min(kBlock, s.size() / 2 - at));
        benchmark::DoNotOptimize(meter.peak());
    }
    realtime(state, 60.0);
}
BENCHMARK(BM_TruePeak)->Unit(benchmark::kMillisecond);

// The limiter of --normalize over a minute, 6 dB into a -1 dBTP ceiling.
void BM_Limiter(benchmark::State& state) {
    const std::vector<float>& s = minute();
    for (auto _ : state) {
        vehost::TruePeakLimiter limiter(2, kRate, std::pow(10.0, -1.0 / 20.0));
        size_t frames = 0;
        const auto take = [&](const float*, size_t n) { frames += n; };
        for (size_t at = 0; at < s.size() / 2; at += kBlock)
            limiter.process(s.data() + 2 * at, std::min(kBlock, s.size() / 2 - at), 2.0f, take);
        limiter.finish(take);
        benchmark::DoNotOptimize(frames);
    }
    realtime(state, 60.0);
}
BENCHMARK(BM_Limiter)->Unit(benchmark::kMillisecond);

// Ten minutes of a 44.1 kHz stereo take through the built program, on one
// core, with the report (text) and without (--report none), float output.
void BM_RenderTenMinutes(benchmark::State& state, const char* options) {
    const std::string dir = "/tmp/ve-report-bench-" + std::to_string(::getpid());
    const std::string in = dir + "/take.wav", out = dir + "/out.wav";
    std::system(("mkdir -p " + dir).c_str());
    {
        const std::vector<float>& s = minute();
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(in.c_str(), SFM_WRITE, &info);
        for (int m = 0; m < 10; ++m)
            sf_writef_float(f, s.data(), sf_count_t(s.size() / 2));
        sf_close(f);
    }
    const std::string command = std::string("taskset -c 0 ") + VE_CLI_PATH + " render -q " + options + " " +
                                in + " " + out + " >/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("the render failed");
    std::system(("rm -rf " + dir).c_str());
    realtime(state, 600.0);
}
BENCHMARK_CAPTURE(BM_RenderTenMinutes, report, "")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderTenMinutes, normalize, "--normalize -16 -d 16")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderTenMinutes, no_report, "--report none")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
