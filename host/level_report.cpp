#include "host/level_report.h"

#include "host/errors.h"
#include "host/true_peak.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vehost {

LevelMeter::LevelMeter(int channels, int rate, bool countClipping)
    : channels_(channels), countClipping_(countClipping) {
    state_ = ebur128_init(unsigned(channels), static_cast<unsigned long>(rate), EBUR128_MODE_I);
    truePeak_ = std::make_unique<TruePeakMeter>(channels, rate);
    if (state_ == nullptr)
        runtimeError("cannot measure loudness at " + std::to_string(rate) + " Hz");
}

namespace {
ebur128_state* stateOf(void* p) {
    return static_cast<ebur128_state*>(p);
}
} // namespace

LevelMeter::~LevelMeter() {
    ebur128_state* s = stateOf(state_);
    ebur128_destroy(&s);
}

void LevelMeter::add(const float* interleaved, size_t frames) {
    ebur128_add_frames_float(stateOf(state_), interleaved, frames);
    truePeak_->add(interleaved, frames);
    const size_t n = frames * size_t(channels_);
    float high = 0.0f, low = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        high = std::max(high, interleaved[i]);
        low = std::min(low, interleaved[i]);
    }
    peak_ = std::max({peak_, high, -low});
    samples_ += n;
    if (countClipping_)
        for (size_t i = 0; i < n; ++i)
            clipped_ += std::fabs(interleaved[i]) > 1.0f;
}

Levels LevelMeter::levels() const {
    Levels l;
    const double peak = peak_;
    // The true peak is never below the sample peak.
    const double truePeak = std::fmax(double(truePeak_->peak()), peak);
    l.peakDb = peak > 0.0 ? 20.0 * std::log10(peak) : -INFINITY;
    l.truePeakDb = truePeak > 0.0 ? 20.0 * std::log10(truePeak) : -INFINITY;
    double loudness = -HUGE_VAL;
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
