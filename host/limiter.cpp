#include "host/limiter.h"

#include <algorithm>
#include <cmath>

namespace vehost {

TruePeakLimiter::TruePeakLimiter(int channels, int rate, double ceiling, double lookahead, double release)
    : channels_(channels), ceiling_(float(ceiling)),
      lookahead_(std::max<size_t>(1, size_t(std::lround(lookahead * rate)))),
      release_(float(std::exp(-1.0 / (release * rate)))),
      interpolators_(size_t(channels), Interpolator(truePeakFactor(rate))),
      delayed_((lookahead_ + size_t(Interpolator::kDelay) + kChunk + 2) * size_t(channels)),
      out_(size_t(channels)) {
    for (size_t k = 0; k < lookahead_; ++k)
        averaged_.push_back(1.0f);
    sum_ = double(lookahead_);
    // L - 1 frames of silence before the signal, whose output is dropped:
    // the gains of the frames before the first are then the least needed
    // over their windows, which reach into the signal, and the first peak is
    // met by a gain that falls in time.
    const std::vector<float> silence((lookahead_ - 1) * size_t(channels), 0.0f);
    skip_ = lookahead_ - 1;
    peaks(silence.data(), lookahead_ - 1, 1.0f);
    for (size_t i = 0; i + 1 < lookahead_; ++i)
        step(i);
}

void TruePeakLimiter::peaks(const float* in, size_t n, float gain) {
    const size_t factor = size_t(interpolators_[0].factor());
    channel_.resize(n);
    phases_.resize(n * factor);
    peaks_.assign(n, 0.0f);
    for (size_t i = 0; i < n * size_t(channels_); ++i) {
        delayed_[tail_] = in[i] * gain;
        tail_ = tail_ + 1 == delayed_.size() ? 0 : tail_ + 1;
    }
    for (int c = 0; c < channels_; ++c) {
        for (size_t i = 0; i < n; ++i)
            channel_[i] = in[i * size_t(channels_) + size_t(c)] * gain;
        interpolators_[size_t(c)].interpolate(channel_.data(), n, phases_.data());
        for (size_t i = 0; i < n; ++i)
            for (size_t p = 0; p < factor; ++p)
                peaks_[i] = std::max(peaks_[i], std::fabs(phases_[i * factor + p]));
    }
}

bool TruePeakLimiter::step(size_t i) {
    // peaks_[i] covers frame m = reached_ - kDelay and the phases after it.
    if (++reached_ <= uint64_t(Interpolator::kDelay))
        return false;
    // The gain frame m needs covers the peaks on both sides of it.
    const float around = std::max(peaks_[i], previousPeak_);
    previousPeak_ = peaks_[i];
    const float need = around > ceiling_ ? ceiling_ / around : 1.0f;
    const uint64_t m = needed_++;
    while (!minimum_.empty() && minimum_.back().second >= need)
        minimum_.pop_back();
    minimum_.emplace_back(m, need);
    if (needed_ < lookahead_)
        return false;
    // Frame j = m - L + 1: the least gain needed over frames j .. j + L - 1,
    // released, averaged over frames j - L + 1 .. j.
    const uint64_t j = needed_ - lookahead_;
    while (minimum_.front().first < j)
        minimum_.pop_front();
    released_ = std::min(minimum_.front().second, 1.0f - (1.0f - released_) * release_);
    sum_ += double(released_) - double(averaged_.front());
    averaged_.pop_front();
    averaged_.push_back(released_);
    const float g = float(std::min(1.0, sum_ / double(lookahead_)));
    for (int c = 0; c < channels_; ++c) {
        out_[size_t(c)] = delayed_[head_] * g;
        head_ = head_ + 1 == delayed_.size() ? 0 : head_ + 1;
    }
    if (skip_ > 0) {
        --skip_;
        return false;
    }
    ++stats_.frames;
    lowestGain_ = std::min(lowestGain_, g);
    stats_.limitedFrames += g < kTenthOfADecibel;
    return true;
}

} // namespace vehost

namespace vehost {

LimiterStats TruePeakLimiter::stats() const {
    LimiterStats s = stats_;
    s.maxReductionDb = lowestGain_ < 1.0f ? -20.0 * std::log10(double(lowestGain_)) : 0.0;
    return s;
}

} // namespace vehost
