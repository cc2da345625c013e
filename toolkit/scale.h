// Scales of a panel: device pixels per panel pixel. The toolkit draws at 1
// and at 2 (with bitmaps drawn for that resolution); a scale between them is
// drawn at 2 and reduced.
#pragma once

#include <cmath>
#include <cstdint>

namespace toolkit {

constexpr double kMinScale = 1.0;
constexpr double kMaxScale = 2.0;

// A scale as the toolkit uses it: limited to 1 .. 2 (a non-finite one is 1),
// and within 1/64 of 1 or 2 taken as exactly that (hosts report 1.99 or
// 2.0000001 for their 200 %).
inline double normalizeScale(double scale) {
    if (!(scale > kMinScale)) // NaN included
        return kMinScale;
    if (scale >= kMaxScale - 1.0 / 64)
        return kMaxScale;
    if (scale <= kMinScale + 1.0 / 64)
        return kMinScale;
    return scale;
}

// A length of panel pixels at `scale` (normalized): rounded up to whole
// device pixels, so that the last panel pixel is always shown.
inline int32_t scaledLength(int32_t length, double scale) {
    const double s = normalizeScale(scale);
    return static_cast<int32_t>(std::ceil(length * s - 1e-9));
}

} // namespace toolkit
