// The report's meters against libebur128's: the true peak on signals whose
// peaks fall between the samples and on a voice-like take, at the rates that
// use each interpolation factor; the integrated loudness on the same, mono
// and stereo, with pauses for the gates to work on.
#include "host/level_report.h"
#include "host/true_peak.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

double ebur128TruePeakDb(const std::vector<float>& s, int channels, int rate) {
    ebur128_state* st = ebur128_init(unsigned(channels), unsigned(rate), EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(st, s.data(), s.size() / size_t(channels));
    double peak = 0.0;
    for (int c = 0; c < channels; ++c) {
        double p = 0.0;
        ebur128_true_peak(st, unsigned(c), &p);
        peak = std::max(peak, p);
    }
    ebur128_destroy(&st);
    return 20.0 * std::log10(peak);
}

std::vector<float> signal(int kind, int rate, double seconds) {
    const size_t n = size_t(seconds * rate);
    std::vector<float> s(2 * n);
    unsigned noise = 7;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        double l = 0.0;
        switch (kind) {
        case 0: // a quarter of the rate, sampled 45 degrees off its peaks: +3 dB between samples
            l = 0.5 * std::sin(2 * M_PI * 0.25 * double(i) + M_PI / 4);
            break;
        case 1: // a high tone sweeping 8 to 18 kHz
            l = 0.7 * std::sin(2 * M_PI * (8000.0 * t + 5000.0 * t * t / seconds));
            break;
        case 2: { // a voice-like take: harmonics under syllables, with noise
            for (int k = 1; k <= 8; ++k)
                l += std::sin(2 * M_PI * 170.0 * k * t) / k;
            noise = noise * 1664525u + 1013904223u;
            l = 0.4 * std::pow(std::fabs(std::sin(M_PI * 3.0 * t)), 2.0) *
                (l + 0.5 * (double(noise >> 8) / 16777216.0 - 0.5));
            break;
        }
        default: // single-sample clicks of alternating sign
            l = i % 997 == 0 ? ((i / 997) % 2 ? 0.9 : -0.9) : 0.0;
        }
        s[2 * i] = float(l);
        s[2 * i + 1] = float(-0.8 * l);
    }
    return s;
}

} // namespace

TEST(ReportMeters, TruePeakWithinATenthOfADecibelOfLibebur128) {
    for (const int rate : {44100, 48000, 96000, 192000})
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, signal " << kind);
            const std::vector<float> s = signal(kind, rate, 2.0);
            vehost::LevelMeter meter(2, rate, false);
            // In blocks of an odd size, so that the history between them counts.
            for (size_t at = 0; at < s.size() / 2; at += 1001)
                meter.add(s.data() + 2 * at, std::min<size_t>(1001, s.size() / 2 - at));
            const vehost::Levels l = meter.levels();
            EXPECT_NEAR(l.truePeakDb, ebur128TruePeakDb(s, 2, rate), 0.1);
            EXPECT_GE(l.truePeakDb, l.peakDb);
        }
    // The quarter-rate tone peaks 3 dB over its samples (read within the
    // interpolator's droop at 11 kHz).
    const std::vector<float> quarter = signal(0, 44100, 1.0);
    vehost::LevelMeter meter(2, 44100, false);
    meter.add(quarter.data(), quarter.size() / 2);
    EXPECT_NEAR(meter.levels().truePeakDb - meter.levels().peakDb, 3.0, 0.2);
}

TEST(ReportMeters, LoudnessAgreesWithLibebur128) {
    for (const int rate : {44100, 48000, 96000})
        for (int kind = 0; kind < 4; ++kind)
            for (const int channels : {1, 2}) {
                SCOPED_TRACE(testing::Message()
                             << rate << " Hz, signal " << kind << ", " << channels << " ch");
                std::vector<float> s = signal(kind, rate, 6.0);
                // Quiet stretches: a second at -40 dB and one at -80 dB.
                for (size_t i = 2 * size_t(rate); i < 3 * size_t(rate); ++i)
                    s[2 * i] *= 0.01f, s[2 * i + 1] *= 0.01f;
                for (size_t i = 4 * size_t(rate); i < 5 * size_t(rate); ++i)
                    s[2 * i] *= 1e-4f, s[2 * i + 1] *= 1e-4f;
                if (channels == 1)
                    for (size_t i = 0; i < s.size() / 2; ++i)
                        s[i] = s[2 * i];
                s.resize(s.size() / 2 * size_t(channels));
                vehost::LevelMeter meter(channels, rate, false);
                for (size_t at = 0; at < s.size() / size_t(channels); at += 777)
                    meter.add(s.data() + size_t(channels) * at,
                              std::min<size_t>(777, s.size() / size_t(channels) - at));
                ebur128_state* st = ebur128_init(unsigned(channels), unsigned(rate), EBUR128_MODE_I);
                ebur128_add_frames_float(st, s.data(), s.size() / size_t(channels));
                double want = 0.0;
                ebur128_loudness_global(st, &want);
                ebur128_destroy(&st);
                EXPECT_NEAR(meter.levels().loudness, want, 0.02);
            }
    // Silence reads -inf.
    const std::vector<float> silence(2 * 44100, 0.0f);
    vehost::LevelMeter quiet(2, 44100, false);
    quiet.add(silence.data(), 44100);
    EXPECT_EQ(quiet.levels().loudness, -INFINITY);
}
