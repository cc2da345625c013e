// The true-peak limiter on its own: the true peak of its output stays under
// the ceiling from the first frame to the last, as many frames come out as
// go in, in line with them, and a signal under the ceiling comes out as it
// went in.
#include "host/level_report.h"
#include "host/limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Limited {
    std::vector<float> out;
    vehost::LimiterStats stats;
};

Limited limit(const std::vector<float>& in, int channels, int rate, double ceiling, float gain,
              size_t block) {
    vehost::TruePeakLimiter limiter(channels, rate, ceiling);
    Limited l;
    const auto take = [&](const float* p, size_t n) {
        l.out.insert(l.out.end(), p, p + n * size_t(channels));
    };
    const size_t frames = in.size() / size_t(channels);
    for (size_t at = 0; at < frames; at += block)
        limiter.process(in.data() + at * size_t(channels), std::min(block, frames - at), gain, take);
    limiter.finish(take);
    l.stats = limiter.stats();
    return l;
}

double truePeakDb(const std::vector<float>& s, int channels, int rate) {
    vehost::LevelMeter meter(channels, rate, false);
    meter.add(s.data(), s.size() / size_t(channels));
    return meter.levels().truePeakDb;
}

} // namespace

TEST(Limiter, KeepsTheTruePeakUnderTheCeiling) {
    struct Case {
        const char* what;
        int channels, rate;
        size_t block;
    };
    const Case cases[] = {{"stereo 44.1 kHz", 2, 44100, 512},
                          {"mono 48 kHz", 1, 48000, 333},
                          {"stereo 96 kHz", 2, 96000, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Full-scale bursts from the very first frame, high tones whose
        // peaks fall between samples, single-sample clicks, quiet passages.
        const size_t n = size_t(c.rate);
        std::vector<float> in(n * size_t(c.channels));
        unsigned noise = 3;
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / c.rate;
            double v = std::sin(2 * M_PI * 0.25 * double(i) + 0.7) * (std::fmod(t, 0.25) < 0.05 ? 1.0 : 0.1);
            v += std::sin(2 * M_PI * 230.0 * t) * (t > 0.5 && t < 0.6 ? 0.8 : 0.0);
            noise = noise * 1664525u + 1013904223u;
            if (noise % 5000 == 0)
                v = 1.0;
            for (int ch = 0; ch < c.channels; ++ch)
                in[i * size_t(c.channels) + size_t(ch)] = float(ch == 0 ? v : -0.9 * v);
        }
        const double ceiling = std::pow(10.0, -3.0 / 20.0);
        const Limited l = limit(in, c.channels, c.rate, ceiling, 1.5f, c.block);
        ASSERT_EQ(l.out.size(), in.size()) << "as many frames as went in";
        EXPECT_LE(truePeakDb(l.out, c.channels, c.rate), -3.0 + 0.01);
        EXPECT_GT(l.stats.maxReductionDb, 6.0);
        // In line: where nothing is limited (the quiet passages, far from a
        // burst), the output is the input times the gain.
        const size_t quiet = size_t(0.2 * c.rate) * size_t(c.channels);
        if (l.stats.limitedFrames < n) {
            EXPECT_NEAR(l.out[quiet], 1.5f * in[quiet], 0.05f * std::fabs(in[quiet]) + 1e-4f);
        }
    }
    // Under the ceiling: unchanged, frame for frame.
    std::vector<float> soft(2 * 4410);
    for (size_t i = 0; i < soft.size(); ++i)
        soft[i] = float(0.3 * std::sin(0.01 * double(i)));
    const Limited l = limit(soft, 2, 44100, 0.9, 1.0f, 1000);
    EXPECT_EQ(l.out, soft);
    EXPECT_EQ(l.stats.limitedFrames, 0u);
}
