/*
 * Gathers the levels of a signal block by block and turns them into decibels when asked. Each
 * block goes to the loudness and true-peak meters and also updates the sample peak and counts kept
 * here. The results cover everything added since construction, as nothing is reset in between.
 */
#include "host/level_report.h"

#include "host/loudness.h"
#include "host/true_peak.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vehost {

LevelMeter::LevelMeter(int channels, int rate, bool countClipping)
    : loudness_(std::make_unique<LoudnessMeter>(channels, rate)),
      truePeak_(std::make_unique<TruePeakMeter>(channels, rate)), channels_(channels),
      countClipping_(countClipping) {}

LevelMeter::~LevelMeter() = default;

void LevelMeter::add(const float* interleaved, size_t frames) {
    loudness_->add(interleaved, frames);
    truePeak_->add(interleaved, frames);
    const size_t n = frames * size_t(channels_);
    float high = 0.0f, low = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        high = std::max(high, interleaved[i]);
        low = std::min(low, interleaved[i]);
    }
    peak_ = std::max({peak_, high, -low});
    samples_ += n;
    // Exactly 1.0 or -1.0 does not count as clipped, only what lies beyond.
    if (countClipping_)
        for (size_t i = 0; i < n; ++i)
            clipped_ += std::fabs(interleaved[i]) > 1.0f;
}

Levels LevelMeter::levels() const {
    Levels l;
    const double peak = peak_;
    // The true peak is never below the sample peak.
    const double truePeak = std::fmax(double(truePeak_->peak()), peak);
    // A peak of 0.5 gives about -6.0 dB; a peak of 0 gives minus infinity, which decibelText
    // prints as "-inf".
    l.peakDb = peak > 0.0 ? 20.0 * std::log10(peak) : -INFINITY;
    l.truePeakDb = truePeak > 0.0 ? 20.0 * std::log10(truePeak) : -INFINITY;
    l.loudness = loudness_->integrated();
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
