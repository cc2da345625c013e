/*
 * Measures gated loudness of audio that arrives in pieces of any length. Filter states and the
 * running sum of squares carry over from one add to the next, and endQuarter closes each full 100
 * ms; from the fourth on it also stores the mean square of the latest 400 ms. integrated only
 * reads those stored blocks, so it can be asked between adds, and a last 100 ms that was not
 * filled does not count.
 */
#include "host/loudness.h"

#include <algorithm>
#include <cmath>

namespace vehost {

LoudnessMeter::LoudnessMeter(int channels, int rate)
    : channels_(channels), quarter_(size_t(std::lround(rate / 10.0))) {
    // The K-weighting filters at this rate, from their analogue
    // descriptions (BS.1770's 48 kHz coefficients come out of the same).
    const double pi = M_PI;
    {
        const double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
        // The tangent prewarps the corner frequency for the bilinear transform, so it stays at f0
        // whatever the rate. Dividing by a0 makes the leading denominator coefficient 1, which
        // weigh relies on by leaving it out.
        const double k = std::tan(pi * f0 / rate);
        const double vh = std::pow(10.0, gain / 20.0), vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf_ = {float((vh + vb * k / q + k * k) / a0), float(2.0 * (k * k - vh) / a0),
                  float((vh - vb * k / q + k * k) / a0), float(2.0 * (k * k - 1.0) / a0),
                  float((1.0 - k / q + k * k) / a0)};
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(pi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        highPass_ = {1.0f, -2.0f, 1.0f, float(2.0 * (k * k - 1.0) / a0), float((1.0 - k / q + k * k) / a0)};
    }
}

namespace {
// One sample through both filters; answers the weighted sample.
template <typename S, typename B> inline float weigh(float x, S& s, const B& a, const B& b) {
    // In both filters the first state must be updated before the second, because it needs the
    // second's value from the previous sample.
    const float y = a.b0 * x + s.s1;
    s.s1 = a.b1 * x - a.a1 * y + s.s2;
    s.s2 = a.b2 * x - a.a2 * y;
    const float z = b.b0 * y + s.h1;
    s.h1 = b.b1 * y - b.a1 * z + s.h2;
    s.h2 = b.b2 * y - b.a2 * z;
    return z;
}
} // namespace

void LoudnessMeter::add(const float* interleaved, size_t frames) {
    const Biquad a = shelf_, b = highPass_;
    for (size_t i = 0; i < frames;) {
        // Never runs past the end of the current 100 ms: at 48 kHz with 4000 of 4800 frames
        // filled, 1024 new frames are taken as 800 and then 224.
        const size_t n = std::min(frames - i, quarter_ - filled_);
        const float* x = interleaved + i * size_t(channels_);
        // The channels side by side in one loop: their recursions overlap.
        // Squares are summed in single precision over 64 samples at most,
        // then in double.
        double total = 0.0;
        if (channels_ == 2) {
            State l = state_[0], r = state_[1];
            for (size_t k = 0; k < n;) {
                const size_t end = std::min(n, k + 64);
                float part = 0.0f;
                for (; k < end; ++k) {
                    const float zl = weigh(x[2 * k], l, a, b), zr = weigh(x[2 * k + 1], r, a, b);
                    part += zl * zl + zr * zr;
                }
                total += part;
            }
            state_[0] = l;
            state_[1] = r;
        } else {
            State m = state_[0];
            for (size_t k = 0; k < n;) {
                const size_t end = std::min(n, k + 64);
                float part = 0.0f;
                for (; k < end; ++k) {
                    const float z = weigh(x[k], m, a, b);
                    part += z * z;
                }
                total += part;
            }
            state_[0] = m;
        }
        sum_ += total;
        filled_ += n;
        i += n;
        if (filled_ == quarter_)
            endQuarter();
    }
}

void LoudnessMeter::endQuarter() {
    quarters_[quarterCount_ % 4] = sum_;
    ++quarterCount_;
    sum_ = 0.0;
    filled_ = 0;
    // Blocks overlap by three quarters, so one second gives 10 quarters and 7 blocks. The divisor
    // counts frames, not samples, so the mean squares of two channels add up.
    if (quarterCount_ >= 4)
        blocks_.push_back((quarters_[0] + quarters_[1] + quarters_[2] + quarters_[3]) / double(4 * quarter_));
}

double LoudnessMeter::integrated() const {
    const auto lufs = [](double meanSquare) { return -0.691 + 10.0 * std::log10(meanSquare); };
    // The absolute gate, then the relative one 10 LU under the mean of the
    // blocks above it.
    const double absolute = std::pow(10.0, (-70.0 + 0.691) / 10.0);
    double sum = 0.0;
    size_t count = 0;
    for (const double z : blocks_)
        if (z > absolute) {
            sum += z;
            ++count;
        }
    if (count == 0)
        return -INFINITY;
    // For blocks of 0.01 and 0.0001 the mean is 0.00505 and this gate 0.000505; only the first
    // stays, giving -20.691 LUFS.
    const double relative = sum / double(count) * std::pow(10.0, -10.0 / 10.0);
    sum = 0.0;
    count = 0;
    for (const double z : blocks_)
        if (z > absolute && z > relative) {
            sum += z;
            ++count;
        }
    return count == 0 ? -INFINITY : lufs(sum / double(count));
}

} // namespace vehost
