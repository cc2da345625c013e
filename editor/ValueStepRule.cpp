#include "editor/ValueStepRule.h"

#include <cmath>

namespace {

// A step index from a double: values out of any sensible range (a value that
// arrived unclamped from a host, or NaN) are held to +-1e9 (NaN to 0) so that
// the conversion to an integer is always defined.
long toIndex(double x) {
    if (!(x == x))
        return 0;
    if (x > 1e9)
        return 1000000000L;
    if (x < -1e9)
        return -1000000000L;
    return static_cast<long>(x);
}

// Index of the nearest step: floor(value * steps + 0.5).
long nearestIndex(float value, float stepCount) {
    return toIndex(std::floor(double(value) * double(stepCount) + 0.5));
}

// Index of the nearest step on the fourth-power curve: floor(value^4 * steps + 0.5).
long nearestQuarticIndex(float value, float stepCount) {
    const double v = value;
    return toIndex(std::floor(v * v * v * v * double(stepCount) + 0.5));
}

float fromIndex(double t, float stepCount) {
    return static_cast<float>(t / double(stepCount));
}

// The inverse of the fourth-power index; an index below 0 gives 0.0.
float fromQuarticIndex(double t, float stepCount) {
    if (t < 0.0)
        return 0.0f;
    return static_cast<float>(std::pow(t / double(stepCount), 0.25));
}

// Fine single steps up to `fineLast`, coarse steps of `coarse` from
// `coarseFirst`; in between, a step down lands on `fineLast` and a step up
// is coarse.
double fineLowCoarseHigh(long k, double d, long fineLast, long coarseFirst, double coarse) {
    if (k <= fineLast)
        return double(k) + d;
    if (k >= coarseFirst)
        return double(k) + coarse * d;
    return d < 0.0 ? double(fineLast) : double(k) + coarse * d;
}

} // namespace

float stepRuleLinear(float d, float value, float stepCount) {
    return fromIndex(double(nearestIndex(value, stepCount)) + d, stepCount);
}

float stepRuleCoarseLow(float d, float value, float stepCount) {
    const long k = nearestIndex(value, stepCount);
    double t;
    if (k <= 850)
        t = double(k) + 10.0 * d;
    else if (k >= 861)
        t = double(k) + d;
    else
        t = d > 0.0f ? 861.0 : double(k) + 10.0 * d;
    return fromIndex(t, stepCount);
}

float stepRuleFineLow1000(float d, float value, float stepCount) {
    return fromIndex(fineLowCoarseHigh(nearestIndex(value, stepCount), d, 999, 1010, 10.0), stepCount);
}

float stepRuleFineLow100(float d, float value, float stepCount) {
    return fromIndex(fineLowCoarseHigh(nearestIndex(value, stepCount), d, 99, 110, 10.0), stepCount);
}

float stepRuleQuarticFineLow1000(float d, float value, float stepCount) {
    return fromQuarticIndex(fineLowCoarseHigh(nearestQuarticIndex(value, stepCount), d, 999, 1100, 100.0),
                            stepCount);
}

float stepRuleFineMiddle(float d, float value, float stepCount) {
    // This rule's index truncates toward zero instead of flooring.
    const long k = toIndex(double(value) * double(stepCount) + 0.5);
    double t;
    if (k <= 10)
        t = double(k) + 10.0 * d;
    else if (k <= 20)
        t = d > 0.0f ? 21.0 : double(k) + 10.0 * d;
    else if (k <= 219)
        t = double(k) + d;
    else if (k <= 229)
        t = d < 0.0f ? 219.0 : double(k) + 10.0 * d;
    else
        t = double(k) + 10.0 * d;
    return fromIndex(t, stepCount);
}

float stepRuleQuarticFineLow650(float d, float value, float stepCount) {
    return fromQuarticIndex(fineLowCoarseHigh(nearestQuarticIndex(value, stepCount), d, 649, 750, 100.0),
                            stepCount);
}

ValueStepRule valueStepRule(int number) {
    static constexpr ValueStepRule kRules[kValueStepRuleCount] = {
        stepRuleLinear,
        stepRuleCoarseLow,
        stepRuleFineLow1000,
        stepRuleFineLow100,
        stepRuleQuarticFineLow1000,
        stepRuleFineMiddle,
        stepRuleQuarticFineLow650,
    };
    return number >= 0 && number < kValueStepRuleCount ? kRules[number] : nullptr;
}
