/*
 * Feeds samples to libebur128 and turns its linear peaks into decibels. A LevelMeter owns one
 * library state from construction to destruction; add accumulates into it, and levels reads out
 * what has gathered so far. Clipping is counted here rather than by the library, and only on
 * request.
 */
#include "host/level_report.h"

#include "host/session.h"

#include <ebur128.h>

#include <cmath>
#include <cstdio>

namespace vehost {

LevelMeter::LevelMeter(int channels, int rate, bool countClipping)
    : channels_(channels), countClipping_(countClipping) {
    state_ = ebur128_init(unsigned(channels), static_cast<unsigned long>(rate),
                          EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK);
    if (state_ == nullptr)
        runtimeError("cannot measure loudness at " + std::to_string(rate) + " Hz");
}

namespace {
ebur128_state* stateOf(void* p) {
    return static_cast<ebur128_state*>(p);
}
} // namespace

LevelMeter::~LevelMeter() {
    // ebur128_destroy takes the pointer's address and nulls it, so it gets a typed local instead
    // of the void* member.
    ebur128_state* s = stateOf(state_);
    ebur128_destroy(&s);
}

void LevelMeter::add(const float* interleaved, size_t frames) {
    ebur128_add_frames_float(stateOf(state_), interleaved, frames);
    const size_t n = frames * size_t(channels_);
    samples_ += n;
    // Exactly full scale does not count: 1.0 passes, while 1.01 and -1.01 add one each, per sample
    // and not per frame.
    if (countClipping_)
        for (size_t i = 0; i < n; ++i)
            clipped_ += std::fabs(interleaved[i]) > 1.0f;
}

Levels LevelMeter::levels() const {
    Levels l;
    double peak = 0.0, truePeak = 0.0;
    for (int c = 0; c < channels_; ++c) {
        double p = 0.0;
        if (ebur128_sample_peak(stateOf(state_), unsigned(c), &p) == EBUR128_SUCCESS)
            peak = std::fmax(peak, p);
        if (ebur128_true_peak(stateOf(state_), unsigned(c), &p) == EBUR128_SUCCESS)
            truePeak = std::fmax(truePeak, p);
    }
    // The true peak is never below the sample peak.
    truePeak = std::fmax(truePeak, peak);
    // Silence skips the logarithm; an amplitude of 0.5 gives -6.0 dB.
    l.peakDb = peak > 0.0 ? 20.0 * std::log10(peak) : -INFINITY;
    l.truePeakDb = truePeak > 0.0 ? 20.0 * std::log10(truePeak) : -INFINITY;
    double loudness = -HUGE_VAL;
    // With nothing above the gate the result is not finite, and l.loudness keeps its initial
    // -INFINITY.
    if (ebur128_loudness_global(stateOf(state_), &loudness) == EBUR128_SUCCESS && std::isfinite(loudness))
        l.loudness = loudness;
    l.clipped = clipped_;
    l.samples = samples_;
    return l;
}

std::string decibelText(double db) {
    if (!std::isfinite(db))
        return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", db);
    return text;
}

} // namespace vehost
