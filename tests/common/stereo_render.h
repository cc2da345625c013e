// What the format tests that compare a build's audio with the VST 2 build
// share: the test signal and a render to compare bit for bit.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace stereotest {

// Two voices and a little noise, different per channel, peaking near 0.9.
struct Signal {
    std::vector<float> left, right;
    explicit Signal(size_t frames) : left(frames), right(frames) {
        uint32_t noise = 12345u;
        for (size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / 44100.0;
            noise = noise * 1664525u + 1013904223u;
            const double n = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
            left[i] = static_cast<float>(0.6 * std::sin(2 * M_PI * 220 * t) +
                                         0.25 * std::sin(2 * M_PI * 3100 * t) + n);
            right[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 330 * t + 1.0) +
                                          0.3 * std::sin(2 * M_PI * 6500 * t) - n);
        }
    }
};

// Both channels of an output; equal only when every sample's bits are.
struct Render {
    std::vector<float> left, right;
    bool operator==(const Render& other) const {
        return left.size() == other.left.size() &&
               std::memcmp(left.data(), other.left.data(), left.size() * sizeof(float)) == 0 &&
               std::memcmp(right.data(), other.right.data(), right.size() * sizeof(float)) == 0;
    }
};

} // namespace stereotest
