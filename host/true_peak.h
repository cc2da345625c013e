// The true peak of a signal (ITU-R BS.1770): its samples interpolated 4x
// below 96 kHz (2x below 192 kHz, as they are above), the largest magnitude
// of the interpolated signal. The interpolator is a 49-tap Hann-windowed
// sinc in four phases of 13 taps; phase 0 is the sample itself, so the true
// peak is never below the sample peak. Single precision, block by block.
#pragma once

#include <cstddef>
#include <vector>

namespace vehost {

constexpr int kTruePeakTaps = 13; // per phase

// The interpolation factor used at `rate`.
int truePeakFactor(int rate);

// Interpolates one channel: for each input sample, `factor` output samples
// (phase 0 the input delayed by half the filter, then the phases between).
class Interpolator {
  public:
    explicit Interpolator(int factor);
    int factor() const { return factor_; }
    // Samples of delay from an input sample to its phase-0 output.
    static constexpr int kDelay = kTruePeakTaps / 2;
    // The largest |interpolated value| over `n` new samples, where it is
    // above `known` (a peak already found; below it the answer may be
    // less than the true value). The history of the last samples is kept.
    float peakOf(const float* x, size_t n, float known = 0.0f);
    // The interpolated values around each of `n` new samples: out[factor * i
    // + p] for phase p of sample i (delayed by kDelay samples).
    void interpolate(const float* x, size_t n, float* out);

  private:
    void load(const float* x, size_t n);
    void keepHistory();

    int factor_;
    float coefficients_[4][kTruePeakTaps];
    float tapSum_ = 0.0f;       // the largest sum of a phase's tap magnitudes
    std::vector<float> buffer_; // history then the block
    std::vector<float> scratch_;
};

// The true peak of interleaved frames of one or two channels, as a linear
// magnitude.
class TruePeakMeter {
  public:
    TruePeakMeter(int channels, int rate);
    void add(const float* interleaved, size_t frames);
    // The largest true peak of any channel so far (linear).
    float peak() const;

  private:
    int channels_;
    std::vector<Interpolator> interpolators_;
    std::vector<float> channel_;
    float peak_ = 0.0f;
};

} // namespace vehost
