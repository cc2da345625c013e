// Integrated loudness (ITU-R BS.1770, EBU R128): each channel through the
// K-weighting filter (a high shelf and a high-pass, two biquads in single
// precision with double sums), mean squares over 400 ms blocks every 100 ms,
// the blocks gated at -70 LUFS and then 10 LU under their mean. Stereo and
// mono, channels weighted 1.
#pragma once

#include <cstddef>
#include <vector>

namespace vehost {

class LoudnessMeter {
  public:
    LoudnessMeter(int channels, int rate);
    void add(const float* interleaved, size_t frames);
    // LUFS; -inf when every block is under the absolute gate.
    double integrated() const;

  private:
    struct Biquad {
        float b0, b1, b2, a1, a2;
    };
    struct State {
        float s1 = 0.0f, s2 = 0.0f; // the shelf's transposed direct form II state
        float h1 = 0.0f, h2 = 0.0f; // the high-pass's
    };
    void endQuarter();

    int channels_;
    size_t quarter_; // 100 ms in frames
    Biquad shelf_{}, highPass_{};
    State state_[2];
    double sum_ = 0.0; // of the squares in the current 100 ms, both channels
    size_t filled_ = 0;
    double quarters_[4] = {0, 0, 0, 0}; // the last four 100 ms sums
    size_t quarterCount_ = 0;
    std::vector<double> blocks_; // mean square of each 400 ms block
};

} // namespace vehost
