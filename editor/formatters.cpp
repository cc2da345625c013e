#include "editor/formatters.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Conventions of the formatters below:
// - n = floor(v + 0.5) in double precision, converted to a 32-bit integer:
//   halves go upward (2.5 -> 3, -2.5 -> -2).
// - "n * 0.1" is the integer times the 32-bit float 0.1 (likewise 0.01 and
//   0.001), computed in float and printed as a double.
// - Frequency-like displays get the normalized value and map it themselves:
//   m = floor(v^4 * 20000 + 0.5), the same quartic curve the parameters use
//   (0..1 -> 0..20000).
// Numbers reaching the formatters come from parameter values that are not
// clamped, so every conversion to an integer is saturated: NaN gives 0 and
// values beyond the 32-bit range give its ends, instead of undefined behaviour.

namespace {

// Saturating double -> int conversion, truncating toward zero. The range is
// kept symmetric so that |n| never overflows.
int toInt(double x) {
    if (std::isnan(x))
        return 0;
    if (x >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (x <= -static_cast<double>(INT_MAX))
        return -INT_MAX;
    return static_cast<int>(x);
}

int roundHalfUp(double v) {
    return toInt(std::floor(v + 0.5));
}

// m = floor(v^4 * 20000 + 0.5): the quartic frequency/time curve, in double.
double quarticSteps(float v) {
    const double x = v;
    return std::floor(x * x * x * x * 20000.0 + 0.5);
}

// "%dk%d": whole kilohertz and the hundreds digit (2500 -> "2k5", 20000 -> "20k0").
void printKiloAndHundreds(double m, char* text, size_t capacity) {
    const int k = toInt(m * static_cast<double>(0.001f));
    const long long h = (toInt(m) - 1000LL * k) / 100; // 64-bit: no overflow for absurd m
    std::snprintf(text, capacity, "%dk%lld", k, h);
}

// Seconds shown as "." and three digits below one second (".512", ".050").
// 0..99 are zero-padded so that 50 ms does not read like 500 ms.
void printMilliseconds(int n, char* text, size_t capacity) {
    if (n >= 100)
        std::snprintf(text, capacity, ".%d", n);
    else if (n >= 0)
        std::snprintf(text, capacity, ".%03d", n);
    else
        std::snprintf(text, capacity, "-.%03d", -n); // not reached by the panel's displays
}

// 0: gains in tenths of a dB (-120..120 shows -12..12): one decimal below 10 dB.
void formatTenthsGain(float v, char* text, size_t capacity) {
    const int n = roundHalfUp(v);
    const float x = static_cast<float>(n) * 0.1f;
    if (std::abs(n) >= 100)
        std::snprintf(text, capacity, "%d", toInt(x));
    else
        std::snprintf(text, capacity, "%2.1f", static_cast<double>(x));
}

// 1: hundredths with two decimals, one below 10.00.
void formatHundredths(float v, char* text, size_t capacity) {
    const int n = roundHalfUp(v);
    if (std::abs(n) >= 1000)
        std::snprintf(text, capacity, "%d.%.1d", n / 100, (n - 100 * (n / 100)) / 10);
    else
        std::snprintf(text, capacity, "%d.%.2d", n / 100, n - 100 * (n / 100));
}

// 2: whole number.
void formatInteger(float v, char* text, size_t capacity) {
    std::snprintf(text, capacity, "%d", roundHalfUp(v));
}

// 3: tenths of a hertz.
void formatTenthsHertz(float v, char* text, size_t capacity) {
    std::snprintf(text, capacity, "%2.1f Hz", static_cast<double>(static_cast<float>(roundHalfUp(v)) * 0.1f));
}

// 4: the raw number, five decimals.
void formatRaw(float v, char* text, size_t capacity) {
    std::snprintf(text, capacity, "%2.5f", static_cast<double>(v));
}

// 5: milliseconds with unit.
void formatMillisecondsUnit(float v, char* text, size_t capacity) {
    std::snprintf(text, capacity, "%d ms", roundHalfUp(v));
}

// 6: threshold in dB (-96..0): tenths above -10 dB, whole dB (toward zero)
// below, and "-ce" (the floor of the range) at -96.
void formatThreshold(float v, char* text, size_t capacity) {
    const double x = std::floor(static_cast<double>(v) * 10.0 + 0.5) * 0.1;
    if (x > static_cast<double>(-10.0f)) {
        std::snprintf(text, capacity, "%2.1f", x);
        return;
    }
    const double y = std::ceil(x);
    if (y == -96.0)
        std::snprintf(text, capacity, "-ce");
    else
        std::snprintf(text, capacity, "%2.0f", y);
}

// 7: hold time in milliseconds (0..2000) shown in seconds: "1.50", ".150", ".050".
void formatHoldSeconds(float v, char* text, size_t capacity) {
    const int n = roundHalfUp(v);
    if (std::abs(n) >= 1000)
        std::snprintf(text, capacity, "%2.2f", static_cast<double>(static_cast<float>(n) * 0.001f));
    else
        printMilliseconds(n, text, capacity);
}

// 8: equalizer gain in tenths of a dB (0..180): one decimal below 10 dB.
void formatEqGain(float v, char* text, size_t capacity) {
    const float x = static_cast<float>(roundHalfUp(v)) * 0.1f;
    if (x < 10.0f)
        std::snprintf(text, capacity, "%2.1f", static_cast<double>(x));
    else
        std::snprintf(text, capacity, "%d", toInt(x));
}

// 9: frequency in Hz, "1k2" style from 1 kHz up.
void formatFrequency(float v, char* text, size_t capacity) {
    const double m = quarticSteps(v);
    if (m < 1000.0)
        std::snprintf(text, capacity, "%d", toInt(m));
    else
        printKiloAndHundreds(m, text, capacity);
}

// 10: release time in milliseconds on the quartic curve (0..20000), shown in
// seconds: "20.0", "1.3", ".512", ".050".
void formatReleaseSeconds(float v, char* text, size_t capacity) {
    const double m = quarticSteps(v);
    if (m >= 1000.0)
        std::snprintf(text, capacity, "%2.1f", m * static_cast<double>(0.001f));
    else
        printMilliseconds(toInt(m), text, capacity);
}

// 11: compression ratio (0..49): 25:1 .. 1:1, then expansion 1:1e .. 1:25e.
void formatRatio(float v, char* text, size_t capacity) {
    const int n = roundHalfUp(v);
    if (n < 25)
        std::snprintf(text, capacity, "%lld:1", 25LL - n);
    else
        std::snprintf(text, capacity, "1:%de", n - 24);
}

// 12: sidechain filter frequency: the quartic steps bent by
// f = 1500 sqrt(m / 1500) + 3300 (m / 10000)^2.15, at most 20 kHz.
float sidechainHertz(float v) {
    // The curve is evaluated in double and narrowed to float only once it is
    // known to be in float range (narrowing a larger double is undefined).
    const float m = static_cast<float>(std::min(quarticSteps(v), 1e30));
    const double curve = 1500.0 * std::pow(static_cast<double>(m) * 0.0006666666666666666, 0.5) +
                         3300.0 * std::pow(static_cast<double>(m * 0.0001f), 2.15);
    return curve > 20000.0 ? 20000.0f : static_cast<float>(curve);
}

void formatSidechainFrequency(float v, char* text, size_t capacity) {
    const float f = sidechainHertz(v);
    if (f < 1000.0f)
        std::snprintf(text, capacity, "%d", toInt(f));
    else
        printKiloAndHundreds(f, text, capacity);
}

// 13: a curved frequency in Hz.
void formatCurveHertz(float v, char* text, size_t capacity) {
    const float t = (1.0f - v) * 0.88f;
    const double td = t;
    double r = 1.0 - std::pow(td, 1.0 - std::pow(td, 0.038));
    if (!(r < static_cast<double>(0.1f)))
        r = 1.0 - std::pow(td, 0.6643 - std::pow(td, 0.3));
    std::snprintf(text, capacity, "%d Hz", roundHalfUp(r * 20000.0));
}

// 14: tenths, one decimal.
void formatTenths(float v, char* text, size_t capacity) {
    std::snprintf(text, capacity, "%2.1f", static_cast<double>(static_cast<float>(roundHalfUp(v)) * 0.1f));
}

// 15: milliseconds "250m" up to one second, then "1s".
void formatShortTime(float v, char* text, size_t capacity) {
    const int n = roundHalfUp(v);
    if (n < 1000)
        std::snprintf(text, capacity, "%dm", n);
    else
        std::snprintf(text, capacity, "1s");
}

// 16: hundredths, two decimals.
void formatHundredthsDecimal(float v, char* text, size_t capacity) {
    std::snprintf(text, capacity, "%2.2f", static_cast<double>(static_cast<float>(roundHalfUp(v)) * 0.01f));
}

// 17: hundreds as "3k05" / "3k45" (whole hundreds and the remainder, two digits).
void formatHundredsK(float v, char* text, size_t capacity) {
    const int n = roundHalfUp(v);
    const int q = n / 100;
    const int r = n - 100 * q;
    if (r >= 10)
        std::snprintf(text, capacity, "%dk%d", q, r);
    else
        std::snprintf(text, capacity, "%dk0%d", q, r);
}

constexpr ValueFormatter kFormatters[kFormatterCount] = {
    formatTenthsGain,
    formatHundredths,
    formatInteger,
    formatTenthsHertz,
    formatRaw,
    formatMillisecondsUnit,
    formatThreshold,
    formatHoldSeconds,
    formatEqGain,
    formatFrequency,
    formatReleaseSeconds,
    formatRatio,
    formatSidechainFrequency,
    formatCurveHertz,
    formatTenths,
    formatShortTime,
    formatHundredthsDecimal,
    formatHundredsK,
};

} // namespace

double formatterQuantity(int index, float value) {
    const double v = value;
    switch (index) {
    case 0:
    case 3:
    case 8:
    case 14:
        return v * 0.1;
    case 1:
    case 16:
        return v * 0.01;
    case 7:
    case 15:
        return v * 0.001;
    case 9:
        return quarticSteps(value);
    case 10:
        return quarticSteps(value) * 0.001;
    case 11: {
        const int n = roundHalfUp(value);
        return n < 25 ? double(25 - n) : -double(n - 24);
    }
    case 12:
        return sidechainHertz(value);
    default:
        return v;
    }
}

ValueFormatter valueFormatter(int index) {
    return index >= 0 && index < kFormatterCount ? kFormatters[index] : nullptr;
}

void formatValue(int index, float value, char* text, size_t capacity) {
    if (text == nullptr || capacity == 0)
        return;
    if (const ValueFormatter formatter = valueFormatter(index))
        formatter(value, text, capacity);
    else
        std::snprintf(text, capacity, "%2.2f", static_cast<double>(value));
}
