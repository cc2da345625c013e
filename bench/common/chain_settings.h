// What the engine and whole-module benchmarks share: the parameter sets of
// the measured cases and the voice-like test signal.
#pragma once

#include "contract/parameters.h"
#include "plugin/programs.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace benchchain {

using Params = std::vector<float>;

inline Params defaults() {
    Params p(kNumParams);
    defaultParameterValues(p.data());
    return p;
}

// Every section on: gate, EQ1 peak boost, compressor with the peaking
// sidechain, EQ2 high-pass, drive, refresh.
inline Params allOn() {
    Params p = defaults();
    for (int i : {kGateOn, kEq1On, kCompOn, kSidechainOn, kEq2On, kDriveOn, kRefreshOn, kInputOn})
        p[i] = 1.0f;
    p[kEq1Mode] = 1.0f / 3;
    p[kEq2Mode] = 2.0f / 3;
    p[kGateThreshold] = 0.5f;
    return p;
}

// The factory program "VOCAL ENHANCMNT RECIPE".
inline Params recipe() {
    for (int i = 0; i < kNumFactoryPrograms; ++i)
        if (std::strcmp(kFactoryPrograms[i].name, "VOCAL ENHANCMNT RECIPE") == 0) {
            const ProgramRecord r = factoryProgramRecord(i);
            return Params(r.values, r.values + kNumParams);
        }
    return defaults();
}

// A voice-like test signal: a few harmonics with vibrato and some noise, about -10 dBFS.
struct Signal {
    std::vector<float> left, right;
    explicit Signal(size_t frames) : left(frames), right(frames) {
        std::mt19937 rng(7);
        std::normal_distribution<float> noise(0.0f, 0.01f);
        for (size_t n = 0; n < frames; ++n) {
            const double t = n / 44100.0;
            const double f0 = 220 * (1 + 0.01 * std::sin(2 * std::numbers::pi * 5 * t));
            double x = 0;
            for (int h = 1; h <= 6; ++h)
                x += std::sin(2 * std::numbers::pi * f0 * h * t) / h;
            left[n] = static_cast<float>(0.15 * x) + noise(rng);
            right[n] = static_cast<float>(0.14 * x) + noise(rng);
        }
    }
};

} // namespace benchchain
