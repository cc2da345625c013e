#include "host/true_peak.h"

#include <algorithm>
#include <cmath>

namespace vehost {

int truePeakFactor(int rate) {
    return rate < 96000 ? 4 : rate < 192000 ? 2 : 1;
}

Interpolator::Interpolator(int factor) : factor_(factor) {
    // 49 taps for four phases (25 for two): h[j] = sinc((j - centre) / factor)
    // under a Hann window; phase p takes taps j = p, p + factor, ...
    const int taps = (kTruePeakTaps - 1) * factor + 1;
    const double centre = (taps - 1) / 2.0;
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < kTruePeakTaps; ++k)
            coefficients_[p][k] = 0.0f;
    for (int j = 0; j < taps; ++j) {
        const double m = double(j) - centre;
        const double x = M_PI * m / factor;
        const double sinc = std::fabs(m) < 1e-9 ? 1.0 : std::sin(x) / x;
        const double window = taps > 1 ? 0.5 * (1.0 - std::cos(2.0 * M_PI * j / (taps - 1))) : 1.0;
        // Reversed within the phase, so that the newest sample meets tap 0.
        coefficients_[j % factor][kTruePeakTaps - 1 - j / factor] = float(sinc * window);
    }
    buffer_.assign(kTruePeakTaps - 1, 0.0f);
    for (int p = 0; p < factor; ++p) {
        float sum = 0.0f;
        for (int k = 0; k < kTruePeakTaps; ++k)
            sum += std::fabs(coefficients_[p][k]);
        tapSum_ = std::max(tapSum_, sum * 1.0001f);
    }
}

// One phase over a block, tap by tap so that the loop over the samples
// vectorizes.
static void phase(const float* h, const float* b, size_t n, float* y) {
    std::fill_n(y, n, 0.0f);
    for (int k = 0; k < kTruePeakTaps; ++k) {
        const float c = h[k];
        const float* in = b + k;
        for (size_t i = 0; i < n; ++i)
            y[i] += c * in[i];
    }
}

void Interpolator::load(const float* x, size_t n) {
    buffer_.resize(kTruePeakTaps - 1 + n);
    std::copy_n(x, n, buffer_.data() + kTruePeakTaps - 1);
    scratch_.resize(n);
}

void Interpolator::keepHistory() {
    std::copy(buffer_.end() - (kTruePeakTaps - 1), buffer_.end(), buffer_.begin());
    buffer_.resize(kTruePeakTaps - 1);
}

float Interpolator::peakOf(const float* x, size_t n, float known) {
    load(x, n);
    const float* b = buffer_.data();
    float peak = 0.0f;
    // In pieces of 64 outputs: a piece whose inputs are too small to peak
    // above what is already known is not interpolated (a phase's value is
    // at most the sum of its taps' magnitudes times the largest input it
    // sees). Most of a voice is much quieter than its loudest peak.
    constexpr size_t kPiece = 64;
    for (size_t at = 0; at < n; at += kPiece) {
        const size_t m = std::min(kPiece, n - at);
        float high = 0.0f, low = 0.0f;
        for (size_t i = at; i < at + m + kTruePeakTaps - 1; ++i) {
            high = std::max(high, b[i]);
            low = std::min(low, b[i]);
        }
        const float largest = std::max(high, -low);
        // Phase 0: the samples themselves.
        for (size_t i = at; i < at + m; ++i)
            peak = std::max(peak, std::fabs(x[i]));
        if (largest * tapSum_ <= std::max(known, peak))
            continue;
        for (int p = 1; p < factor_; ++p) {
            phase(coefficients_[p], b + at, m, scratch_.data());
            for (size_t i = 0; i < m; ++i)
                peak = std::max(peak, std::fabs(scratch_[i]));
        }
    }
    keepHistory();
    return peak;
}

void Interpolator::interpolate(const float* x, size_t n, float* out) {
    load(x, n);
    for (int p = 0; p < factor_; ++p) {
        phase(coefficients_[p], buffer_.data(), n, scratch_.data());
        for (size_t i = 0; i < n; ++i)
            out[size_t(factor_) * i + size_t(p)] = scratch_[i];
    }
    keepHistory();
}

TruePeakMeter::TruePeakMeter(int channels, int rate)
    : channels_(channels), interpolators_(size_t(channels), Interpolator(truePeakFactor(rate))) {}

void TruePeakMeter::add(const float* interleaved, size_t frames) {
    if (channels_ == 1) {
        peak_ = std::max(peak_, interpolators_[0].peakOf(interleaved, frames, peak_));
        return;
    }
    channel_.resize(frames);
    for (int c = 0; c < channels_; ++c) {
        for (size_t i = 0; i < frames; ++i)
            channel_[i] = interleaved[i * size_t(channels_) + size_t(c)];
        peak_ = std::max(peak_, interpolators_[size_t(c)].peakOf(channel_.data(), frames, peak_));
    }
}

float TruePeakMeter::peak() const {
    return peak_;
}

} // namespace vehost
