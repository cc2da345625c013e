// Shared pieces of the fuzzers: value pickers that favour the numbers that
// break arithmetic (NaN, infinities, huge, denormal, the switch and mode
// positions) and sample-block generators.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace fuzz {

inline float pickFloat(FuzzedDataProvider& in) {
    static constexpr float kSpecial[] = {
        std::numeric_limits<float>::quiet_NaN(),
        -std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::max(),
        -std::numeric_limits<float>::max(),
        std::numeric_limits<float>::denorm_min(),
        1e-40f,
        0.0f,
        -0.0f,
        1.0f,
        0.5f,
        1.0f / 3.0f,
        2.0f / 3.0f,
        -1.0f,
        2.0f,
        1e30f,
        -1e30f,
        7.5f / 3.99f,
    };
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return in.PickValueInArray(kSpecial);
    case 1:
        return std::bit_cast<float>(in.ConsumeIntegral<uint32_t>());
    case 2:
        return in.ConsumeFloatingPointInRange(-2.0f, 3.0f);
    default:
        return in.ConsumeFloatingPointInRange(0.0f, 1.0f);
    }
}

inline void fillBlock(FuzzedDataProvider& in, float* samples, int frames) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: { // constant (DC, NaN, infinity, ...)
        const float v = pickFloat(in);
        for (int i = 0; i < frames; ++i)
            samples[i] = v;
        break;
    }
    case 1: { // square wave of a chosen amplitude and half period
        const float a = pickFloat(in);
        const int half = in.ConsumeIntegralInRange(1, 256);
        for (int i = 0; i < frames; ++i)
            samples[i] = (i / half) % 2 ? -a : a;
        break;
    }
    case 2: { // raw sample bits from the input, repeated
        std::vector<uint32_t> bits;
        const size_t n = in.ConsumeIntegralInRange<size_t>(1, 16);
        for (size_t i = 0; i < n; ++i)
            bits.push_back(in.ConsumeIntegral<uint32_t>());
        for (int i = 0; i < frames; ++i)
            samples[i] = std::bit_cast<float>(bits[static_cast<size_t>(i) % n]);
        break;
    }
    case 3: { // full-scale noise from a small generator
        uint32_t state = in.ConsumeIntegral<uint32_t>() | 1u;
        for (int i = 0; i < frames; ++i) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            samples[i] = static_cast<float>(static_cast<int32_t>(state)) / 2147483648.0f;
        }
        break;
    }
    default: // silence
        for (int i = 0; i < frames; ++i)
            samples[i] = 0.0f;
        break;
    }
}

// Finite program material (three partials, about -6 dBFS peak) from sample
// position t on; used to check that the output becomes finite again.
inline void fillMusic(float* left, float* right, int frames, uint64_t& t) {
    for (int i = 0; i < frames; ++i, ++t) {
        const double x = static_cast<double>(t);
        left[i] = static_cast<float>(0.25 * std::sin(x * 0.0627) + 0.15 * std::sin(x * 0.31) +
                                     0.05 * std::sin(x * 1.7));
        right[i] = static_cast<float>(0.25 * std::sin(x * 0.0627 + 1.0) + 0.1 * std::sin(x * 0.53));
    }
}

// Samples after the return to in-range parameters and finite input within
// which the output must be finite again, and how long it is watched.
constexpr int kRecoveryBound = 1024;
constexpr int kRecoveryWatch = 4096;

} // namespace fuzz
