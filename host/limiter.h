// The true-peak limiter of --normalize, a host stage after the plug-in: it
// keeps the true peak of a signal under a ceiling while taking as little off
// it as it can.
//
// Each sample's peak is read 4x oversampled (host/true_peak.h), including
// the peaks between it and its neighbours; the gain it needs is ceiling /
// peak (at most 1). The gain is the least needed over a look-ahead window
// of L samples, recovers with an exponential release, and is smoothed by a
// moving average of the same L samples; as the average of values that are
// each no more than the gain needed at a peak, the gain there never exceeds
// what the peak needs. The signal is delayed to match, and the output is
// lined up with the input again: as many frames come out as go in.
#pragma once

#include "host/true_peak.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace vehost {

struct LimiterStats {
    double maxReductionDb = 0.0; // the most taken off, dB (positive)
    uint64_t limitedFrames = 0;  // frames with more than 0.1 dB taken off
    uint64_t frames = 0;
};

class TruePeakLimiter {
  public:
    // `ceiling`: the highest true peak, linear; look-ahead and release in
    // seconds.
    TruePeakLimiter(int channels, int rate, double ceiling, double lookahead = 0.005, double release = 0.2);

    // Takes `frames` interleaved frames (scaled by `gain` on the way in) and
    // hands the limited frames that are ready to `emit(const float*, size_t)`.
    template <typename Emit> void process(const float* in, size_t frames, float gain, Emit emit) {
        taken_ += frames;
        for (size_t at = 0; at < frames; at += kChunk) {
            const size_t n = std::min(kChunk, frames - at);
            peaks(in + at * size_t(channels_), n, gain);
            run(n, emit);
        }
    }
    // The frames still held, once the input has ended.
    template <typename Emit> void finish(Emit emit) {
        const std::vector<float> silence(kChunk * size_t(channels_), 0.0f);
        while (stats_.frames < taken_) {
            peaks(silence.data(), kChunk, 1.0f);
            run(kChunk, emit);
        }
    }
    LimiterStats stats() const;

  private:
    static constexpr size_t kChunk = 1024;
    // The frames of a chunk into the delay line, and the true peak around
    // each frame the interpolators reach (kDelay frames back) into peaks_.
    void peaks(const float* in, size_t n, float gain);
    // The chunk's frame i: its needed gain; true when a frame came out.
    bool step(size_t i);
    // The chunk's n frames, the frames that come out handed on together
    // (none beyond the frames taken).
    template <typename Emit> void run(size_t n, Emit emit) {
        chunk_.clear();
        for (size_t i = 0; i < n && stats_.frames < taken_; ++i)
            if (step(i))
                chunk_.insert(chunk_.end(), out_.begin(), out_.end());
        if (!chunk_.empty())
            emit(chunk_.data(), chunk_.size() / size_t(channels_));
    }

    int channels_;
    float ceiling_;
    size_t lookahead_;
    float release_;
    std::vector<Interpolator> interpolators_;
    std::vector<float> channel_, phases_, peaks_;
    std::vector<float> delayed_; // the frames on their way, interleaved (a ring)
    size_t head_ = 0, tail_ = 0;
    std::deque<std::pair<uint64_t, float>> minimum_; // sliding minimum of the needed gains
    std::deque<float> averaged_;                     // the released gains in the average
    double sum_ = 0.0;
    float released_ = 1.0f;
    float previousPeak_ = 0.0f;
    uint64_t taken_ = 0;   // frames given
    uint64_t reached_ = 0; // frames the interpolators have passed in
    uint64_t needed_ = 0;  // needed gains known
    size_t skip_ = 0;      // outputs of the silence before the signal still to drop
    float lowestGain_ = 1.0f;
    static constexpr float kTenthOfADecibel = 0.98855309f; // -0.1 dB
    std::vector<float> out_, chunk_;
    LimiterStats stats_;
};

} // namespace vehost
