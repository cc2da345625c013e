// Which frame of an n-frame light strip a value shows: the whole part of
// v * (n - 1) for 0 <= v < 1, the last frame for any v of 1.0 or more and
// frame 0 for any negative v (and NaN). Shared by CPeakLed and CFrameLight.
#pragma once

#include <cstdint>

inline int32_t lightFrameForValue(double v, int32_t frameCount) {
    const int32_t n = frameCount;
    const double step = n > 1 ? 1.0 / double(n - 1) : 1.0;
    for (int32_t i = 1; i <= n - 1; ++i) {
        if (double(i) * step > v)
            return i - 1;
    }
    if (!(v == v))
        return 0;
    return n > 0 ? n - 1 : 0;
}
