// Levels of a render: sample peak and true peak (dBFS / dBTP, the true peak
// by host/true_peak.h), integrated loudness (EBU R128, host/loudness.h),
// and for the output the samples that clip in its encoding.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace vehost {

struct Levels {
    double peakDb = -INFINITY;     // sample peak, dBFS
    double truePeakDb = -INFINITY; // 4x oversampled peak, dBTP
    double loudness = -INFINITY;   // integrated, LUFS (-inf: all below the gate)
    uint64_t clipped = 0;          // samples beyond full scale (integer encodings)
    uint64_t samples = 0;
};

// Measures interleaved frames as they are written.
class LevelMeter {
  public:
    // `countClipping`: the samples are bound for an integer encoding.
    LevelMeter(int channels, int rate, bool countClipping);
    ~LevelMeter();
    LevelMeter(const LevelMeter&) = delete;
    LevelMeter& operator=(const LevelMeter&) = delete;

    void add(const float* interleaved, size_t frames);
    Levels levels() const;

  private:
    std::unique_ptr<class LoudnessMeter> loudness_;
    std::unique_ptr<class TruePeakMeter> truePeak_;
    float peak_ = 0.0f;
    int channels_;
    bool countClipping_;
    uint64_t clipped_ = 0;
    uint64_t samples_ = 0;
};

// "-12.3" with one decimal; "-inf" for silence.
std::string decibelText(double db);

} // namespace vehost
