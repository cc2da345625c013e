#include "formats/clap/clap_params.h"

#include "contract/parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Positions above the first of a stepped parameter: 1 for on/off, 3 for a
// four-position switch, 0 for a continuous parameter.
int stepCount(clap_id id) {
    if (!isClapParamId(id) || kParamInfo[id].kind == ParamKind::kContinuous)
        return 0;
    return static_cast<int>(kParamInfo[id].grid.steps);
}

// The name without the padding spaces of the short names.
void copyTrimmedName(char* destination, size_t capacity, const char* name) {
    size_t length = std::strlen(name);
    while (length > 0 && name[length - 1] == ' ')
        --length;
    std::snprintf(destination, capacity, "%.*s", static_cast<int>(length), name);
}

} // namespace

bool isClapParamId(clap_id id) {
    return id < static_cast<clap_id>(kNumParams);
}

bool clapParamInfo(uint32_t index, clap_param_info& info) {
    if (!isClapParamId(index))
        return false;
    std::memset(&info, 0, sizeof info);
    info.id = index;
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    const int steps = stepCount(index);
    if (steps > 0)
        info.flags |= CLAP_PARAM_IS_STEPPED;
    if (steps > 1)
        info.flags |= CLAP_PARAM_IS_ENUM;
    if (!kParamInfo[index].automatable)
        info.flags &= ~static_cast<uint32_t>(CLAP_PARAM_IS_AUTOMATABLE);
    info.cookie = nullptr;
    copyTrimmedName(info.name, sizeof info.name, kParamInfo[index].name);
    std::snprintf(info.module, sizeof info.module, "%s", parameterSectionName(kParamInfo[index].section));
    info.min_value = 0.0;
    info.max_value = clapMaxValue(index);
    info.default_value = clapPlainValue(index, kParamInfo[index].defaultValue);
    return true;
}

// A mode switch's value as its nearest position, so that the host always
// sees a whole number (the factory default 0.33334 is position 1).
double clapPlainValue(clap_id id, float normalized) {
    const int steps = stepCount(id);
    if (steps <= 1)
        return static_cast<double>(normalized);
    const double position = std::round(static_cast<double>(normalized) * steps);
    return std::clamp(position, 0.0, static_cast<double>(steps));
}

double clapMaxValue(clap_id id) {
    const int steps = stepCount(id);
    return steps > 0 ? steps : 1.0;
}

// Clamped first, in double: a huge or infinite host value becomes the end of
// the range before it is narrowed to a float.
float clapNormalizedValue(clap_id id, double plain) {
    const int steps = stepCount(id);
    const double inRange = std::clamp(plain, 0.0, clapMaxValue(id));
    return static_cast<float>(steps > 1 ? inRange / steps : inRange);
}
