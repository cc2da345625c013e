// Shared helpers of the engine tests: a zero-filled state, parameter sets
// from the parameter table, and sine measurements.
#pragma once

#include "contract/parameters.h"
#include "engine/engine.h"
#include "engine/internal.h"
#include "section_steps.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

// One engine instance with its parameter values (table defaults to start).
struct EngineInstance {
    std::unique_ptr<EngineState> state = std::make_unique<EngineState>(); // value-initialised: all zero
    float params[kNumParams];

    EngineInstance() { defaultParameterValues(params); }

    // All section switches off, input on, unity output gain.
    EngineInstance& allOff() {
        for (int p : {kGateOn, kEq1On, kCompOn, kSidechainOn, kSidechainMonitor, kSidechainAuto, kEq2On,
                      kDriveOn, kRefreshOn, kCompAuto})
            params[p] = 0.0f;
        params[kInputOn] = 1.0f;
        params[kOutputGain] = 0.5f;
        return *this;
    }
    EngineInstance& set(int index, float value) {
        params[index] = value;
        return *this;
    }
    EngineInstance& apply() {
        const EngineSettings settings = makeEngineSettings(params);
        engineApplySettings(&settings, state.get());
        return *this;
    }
    EngineState* operator->() { return state.get(); }
    EngineState* get() { return state.get(); }

    // Processes host-scale buffers (replacing) and returns the outputs.
    void process(std::vector<float>& left, std::vector<float>& right) {
        engineProcessReplacing(left.data(), right.data(), left.data(), right.data(),
                               static_cast<int32_t>(left.size()), state.get());
    }
    MeterSnapshot query() {
        MeterSnapshot snapshot{};
        engineQuery(&snapshot, kQueryMeters, state.get());
        return snapshot;
    }
};

// Amplitude of the component at `hz` (44100 Hz rate) in samples [from, end).
inline double toneAmplitude(const std::vector<float>& x, double hz, size_t from) {
    double c = 0, s = 0;
    const double w = 2 * std::numbers::pi * hz / 44100.0;
    for (size_t n = from; n < x.size(); ++n) {
        c += x[n] * std::cos(w * n);
        s += x[n] * std::sin(w * n);
    }
    const double count = static_cast<double>(x.size() - from);
    return 2.0 * std::sqrt(c * c + s * s) / count;
}

// Gain in dB of an equalizer routine for a steady sine of `hz` (engine units,
// amplitude 1000) on both channels, measured after the filter settled.
inline double routineGainDb(section_steps::EqRoutine routine, EngineState* state, double hz) {
    std::memset(state->eq1.memory, 0, sizeof state->eq1.memory);
    std::memset(state->eq2.memory, 0, sizeof state->eq2.memory);
    const size_t total = 44100 / 2, settle = 44100 / 4;
    std::vector<float> out(total);
    const double w = 2 * std::numbers::pi * hz / 44100.0;
    for (size_t n = 0; n < total; ++n) {
        float l = static_cast<float>(1000.0 * std::sin(w * n));
        float r = l;
        routine(&l, &r, state);
        out[n] = l;
    }
    return 20 * std::log10(toneAmplitude(out, hz, settle) / 1000.0);
}

struct Extreme {
    double hz;
    double db;
};

// Largest (sign +1) or smallest (sign -1) response over [lo, hi] in steps.
inline Extreme findExtreme(section_steps::EqRoutine routine, EngineState* state, double lo, double hi,
                           double step, int sign) {
    Extreme best{lo, routineGainDb(routine, state, lo)};
    for (double hz = lo + step; hz <= hi + 1e-9; hz += step) {
        const double db = routineGainDb(routine, state, hz);
        if (sign * db > sign * best.db)
            best = {hz, db};
    }
    return best;
}

// Centre frequency (Hz at 44100) of a band-pass c0 (1 - z^-2) / (1 + c1 z^-1 + c2 z^-2):
// its magnitude peaks where cos w = -c1 / (1 + c2).
inline double bandCentreHz(double c1, double c2) {
    return std::acos(-c1 / (1.0 + c2)) * 44100.0 / (2 * std::numbers::pi);
}
