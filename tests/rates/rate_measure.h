// Shared by the sample-rate tests: a synthetic voice take (voiced vowels,
// sibilants, a noise floor) at 44100 Hz, conversion to another rate and back
// with libsoxr at its very-high-quality setting, the five settings the tests
// compare, and the measures: third-octave band levels, the 4..10 kHz level
// of the sibilant frames and the 10 ms level envelope.
#pragma once

#include "contract/parameters.h"
#include "plugin/programs.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace ratetest {

constexpr int kBaseRate = 44100;

struct Stereo {
    std::vector<float> left, right;
    size_t size() const { return left.size(); }
};

// Where the take has a sibilant, in samples at 44100 Hz.
struct Span {
    size_t from, to;
};

struct Take {
    Stereo signal;
    std::vector<Span> sibilants;
};

// A two-pole resonator for the formants (bandwidth in Hz), at 44100 Hz.
struct Resonator {
    double a1, a2, gain, y1 = 0, y2 = 0;
    Resonator(double hz, double bandwidth) {
        const double r = std::exp(-std::numbers::pi * bandwidth / kBaseRate);
        a1 = 2 * r * std::cos(2 * std::numbers::pi * hz / kBaseRate);
        a2 = -r * r;
        gain = 1 - r;
    }
    double operator()(double x) {
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// About 4.6 s: five syllables of a voice (a buzz at 110..190 Hz through three
// formants, rising and falling) with a hissed "s" (noise 3.5..11 kHz) before
// every second one, pauses, and a noise floor near -62 dBFS throughout.
inline Take voiceTake() {
    Take take;
    std::mt19937 rng(24);
    std::normal_distribution<double> noise(0.0, 1.0);
    const size_t total = size_t(4.6 * kBaseRate);
    std::vector<double> mono(total, 0.0);
    // Noise floor (slightly pink: one-pole at 2 kHz over white).
    double pink = 0;
    for (size_t n = 0; n < total; ++n) {
        pink = 0.75 * pink + 0.25 * noise(rng);
        mono[n] = 0.0008 * (pink + 0.3 * noise(rng));
    }
    const double vowels[5][3] = {
        {700, 1200, 2600}, {400, 2000, 2800}, {300, 900, 2300}, {600, 1700, 2500}, {500, 1000, 2700}};
    size_t at = size_t(0.15 * kBaseRate);
    for (int syllable = 0; syllable < 5; ++syllable) {
        if (syllable % 2 == 0) { // "s": 180 ms of hiss
            const size_t length = size_t(0.18 * kBaseRate);
            Resonator hi(7000, 5000), lo(4500, 3000);
            double hp = 0, prev = 0;
            for (size_t n = 0; n < length; ++n) {
                const double w = noise(rng);
                hp = 0.6 * (hp + w - prev); // high-pass around 3.5 kHz
                prev = w;
                const double env = std::sin(std::numbers::pi * double(n) / double(length));
                mono[at + n] += 0.25 * env * (hi(hp) + 0.5 * lo(hp));
            }
            take.sibilants.push_back({at + length / 6, at + length * 5 / 6});
            at += length + size_t(0.02 * kBaseRate);
        }
        const size_t length = size_t((0.42 + 0.05 * syllable) * kBaseRate);
        Resonator f1(vowels[syllable][0], 90), f2(vowels[syllable][1], 120), f3(vowels[syllable][2], 160);
        double phase = 0;
        for (size_t n = 0; n < length; ++n) {
            const double t = double(n) / kBaseRate;
            const double f0 = 130 + 40 * std::sin(2 * std::numbers::pi * (0.8 + 0.3 * syllable) * t) +
                              4 * std::sin(2 * std::numbers::pi * 5.5 * t);
            phase += f0 / kBaseRate;
            phase -= std::floor(phase);
            const double buzz = 2 * phase - 1 + 0.02 * noise(rng); // sawtooth with breath
            const double x = f1(buzz) * 1.0 + f2(buzz) * 0.6 + f3(buzz) * 0.3;
            const double u = double(n) / double(length);
            const double env = std::min(1.0, 8 * u) * std::min(1.0, 5 * (1 - u)) * (0.7 + 0.3 * u);
            mono[at + n] += 0.08 * env * x;
        }
        at += length + size_t(0.12 * kBaseRate);
    }
    take.signal.left.resize(total);
    take.signal.right.resize(total);
    for (size_t n = 0; n < total; ++n) {
        const double v = std::clamp(mono[n], -0.95, 0.95);
        take.signal.left[n] = float(v);
        take.signal.right[n] = float(0.97 * v + 0.0003 * noise(rng));
    }
    return take;
}

// libsoxr at its very-high-quality setting; the output lines up with the
// input and has as many frames as the input at the new rate.
inline Stereo convert(const Stereo& in, double from, double to) {
    if (from == to)
        return in;
    const size_t frames = in.size();
    std::vector<float> interleaved(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = in.left[i];
        interleaved[2 * i + 1] = in.right[i];
    }
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_t soxr = soxr_create(from, to, 2, &error, &io, &quality, nullptr);
    const size_t wanted = size_t(std::llround(double(frames) * to / from));
    std::vector<float> out(2 * (wanted + 8192)), result;
    size_t used = 0, made = 0;
    const float* p = interleaved.data();
    size_t left = frames;
    while (left > 0) {
        soxr_process(soxr, p, left, &used, out.data(), out.size() / 2, &made);
        result.insert(result.end(), out.begin(), out.begin() + std::ptrdiff_t(2 * made));
        p += 2 * used;
        left -= used;
    }
    do {
        soxr_process(soxr, nullptr, 0, nullptr, out.data(), out.size() / 2, &made);
        result.insert(result.end(), out.begin(), out.begin() + std::ptrdiff_t(2 * made));
    } while (made > 0);
    soxr_delete(soxr);
    result.resize(2 * wanted, 0.0f);
    Stereo s;
    s.left.resize(wanted);
    s.right.resize(wanted);
    for (size_t i = 0; i < wanted; ++i) {
        s.left[i] = result[2 * i];
        s.right[i] = result[2 * i + 1];
    }
    return s;
}

// The five settings: four factory programs and every section on (the
// table's defaults with all switches on, the monitor off).
struct Setting {
    std::string name;
    float values[kNumParams];
};

inline std::vector<Setting> settings() {
    std::vector<Setting> list;
    for (const char* name : {"AUTO DE-ESSER", "VOCAL GATE", "VOCAL COMPRESSOR 1", "VOCAL ENHANCMNT RECIPE"})
        for (int p = 0; p < kNumFactoryPrograms; ++p)
            if (std::strcmp(kFactoryPrograms[p].name, name) == 0) {
                Setting s;
                s.name = name;
                std::memcpy(s.values, factoryProgramRecord(p).values, sizeof s.values);
                list.push_back(s);
            }
    Setting all;
    all.name = "every section on";
    defaultParameterValues(all.values);
    for (int p : {kInputOn, kGateOn, kEq1On, kCompOn, kSidechainOn, kEq2On, kDriveOn, kRefreshOn})
        all.values[p] = 1.0f;
    all.values[kSidechainMonitor] = 0.0f;
    list.push_back(all);
    return list;
}

// ------------------------------------------------------------- measures

inline void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> v = 1;
            for (size_t k = 0; k < len / 2; ++k, v *= w) {
                const auto x = a[i + k], y = a[i + k + len / 2] * v;
                a[i + k] = x + y;
                a[i + k + len / 2] = x - y;
            }
        }
    }
}

// Power spectrum (Hann windows of 4096, half overlap) of the mono mean over
// the frames whose start lies in one of `spans` (all when empty).
inline std::vector<double> spectrum(const Stereo& x, const std::vector<Span>& spans = {}) {
    constexpr size_t kSize = 4096, kHop = 2048;
    std::vector<double> power(kSize / 2 + 1, 0.0);
    std::vector<std::complex<double>> a(kSize);
    const size_t hop = spans.empty() ? kHop : 256;
    const size_t size = spans.empty() ? kSize : 2048;
    for (size_t start = 0; start + size <= x.size(); start += hop) {
        if (!spans.empty() && std::none_of(spans.begin(), spans.end(), [&](const Span& s) {
                return start >= s.from && start + size <= s.to + size / 2;
            }))
            continue;
        std::fill(a.begin(), a.end(), 0.0);
        for (size_t i = 0; i < size; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(size));
            a[i] = w * 0.5 * (double(x.left[start + i]) + x.right[start + i]);
        }
        fft(a);
        for (size_t k = 0; k <= kSize / 2; ++k)
            power[k] += std::norm(a[k]);
    }
    return power;
}

inline double bandLevelDb(const std::vector<double>& power, double lo, double hi) {
    const double binHz = double(kBaseRate) / double(2 * (power.size() - 1));
    double sum = 1e-30;
    for (size_t k = 0; k < power.size(); ++k)
        if (double(k) * binHz >= lo && double(k) * binHz < hi)
            sum += power[k];
    return 10 * std::log10(sum);
}

// The third-octave centres from 100 Hz to 12.5 kHz.
inline std::vector<double> thirdOctaveCentres() {
    std::vector<double> c;
    for (int n = -10; n <= 11; ++n)
        c.push_back(1000.0 * std::pow(2.0, n / 3.0));
    return c;
}

struct Comparison {
    double bandWorst = 0;     // largest third-octave difference, dB
    double bandWorstHz = 0;   // at that centre
    double sibilantDiff = 0;  // 4..10 kHz level in the sibilant frames, dB
    double envelopeShare = 0; // share of 10 ms frames above -50 dBFS within 1 dB
    std::string text() const {
        char b[160];
        std::snprintf(b, sizeof b,
                      "bands %.2f dB (at %.0f Hz), sibilants %+.2f dB, envelope %.1f %% within 1 dB",
                      bandWorst, bandWorstHz, sibilantDiff, 100 * envelopeShare);
        return b;
    }
};

// The measures of test against reference, over the bands below `highest` Hz
// (the sibilant band's top too).
inline Comparison compare(const Stereo& reference, const Stereo& test, const std::vector<Span>& sibilants,
                          double highest = 22050) {
    Comparison c;
    const auto a = spectrum(reference), b = spectrum(test);
    for (double fc : thirdOctaveCentres()) {
        const double lo = fc / std::pow(2.0, 1.0 / 6), hi = fc * std::pow(2.0, 1.0 / 6);
        if (hi > highest)
            break;
        const double d = std::fabs(bandLevelDb(a, lo, hi) - bandLevelDb(b, lo, hi));
        if (d > c.bandWorst)
            c.bandWorst = d, c.bandWorstHz = fc;
    }
    const auto sa = spectrum(reference, sibilants), sb = spectrum(test, sibilants);
    const double top = std::min(10000.0, highest);
    c.sibilantDiff = bandLevelDb(sb, 4000, top) - bandLevelDb(sa, 4000, top);
    constexpr size_t kFrame = 441;
    size_t counted = 0, within = 0;
    for (size_t start = 0; start + kFrame <= std::min(reference.size(), test.size()); start += kFrame) {
        double ea = 0, eb = 0;
        for (size_t i = start; i < start + kFrame; ++i) {
            const double ma = 0.5 * (double(reference.left[i]) + reference.right[i]);
            const double mb = 0.5 * (double(test.left[i]) + test.right[i]);
            ea += ma * ma, eb += mb * mb;
        }
        const double la = 10 * std::log10(ea / kFrame + 1e-30), lb = 10 * std::log10(eb / kFrame + 1e-30);
        if (la > -50) {
            ++counted;
            within += std::fabs(la - lb) <= 1.0;
        }
    }
    c.envelopeShare = counted ? double(within) / double(counted) : 0;
    return c;
}

} // namespace ratetest
