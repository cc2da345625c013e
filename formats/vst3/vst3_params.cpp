/*
 * Translates the kParamInfo table, plus a bypass and a program selector that have no row in it,
 * into the ids, units, descriptions and value conversions a VST 3 host asks for. An effect
 * parameter's id is its row number, so the table is read only after the id is known to be in
 * range. The step count steers the rest: the conversions pass a value through when it is 0 and
 * snap or scale it otherwise. Nothing here keeps state between calls.
 */
#include "formats/vst3/vst3_params.h"

#include "editor/value_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The name without the padding spaces of the short names.
void trimmedName(char* destination, size_t capacity, const char* name) {
    // Trims from the end only, so spaces inside a name stay; a name of nothing but spaces becomes
    // empty. The capacity must be at least 1, or capacity - 1 wraps around.
    size_t length = std::strlen(name);
    while (length > 0 && name[length - 1] == ' ')
        --length;
    length = std::min(length, capacity - 1);
    std::memcpy(destination, name, length);
    destination[length] = 0;
}

} // namespace

vst3::UnitID vst3UnitOf(vst3::ParamID id) {
    if (!isVst3EffectParam(id))
        return vst3::kRootUnitId;
    // Unit 0 is the root, so section 0 becomes unit 1; vst3UnitInfo undoes this with index - 1,
    // and the two must change together.
    return static_cast<vst3::UnitID>(kParamInfo[id].section) + 1;
}

bool vst3UnitInfo(int32_t index, vst3::UnitInfo& info) {
    if (index < 0 || index >= kVst3UnitCount)
        return false;
    std::memset(&info, 0, sizeof info);
    info.id = index;
    if (index == 0) {
        info.parentUnitId = vst3::kNoParentUnitId;
        vst3CopyString(info.name, 128, "Root");
        info.programListId = kVst3ProgramListId;
    } else {
        info.parentUnitId = vst3::kRootUnitId;
        vst3CopyString(info.name, 128, parameterSectionName(static_cast<ParamSection>(index - 1)));
        info.programListId = vst3::kNoProgramListId;
    }
    return true;
}

vst3::ParamID vst3ParamIdAt(int32_t index) {
    if (index >= 0 && index < kNumParams)
        return static_cast<vst3::ParamID>(index);
    // There is no range check here: any index other than a row or kNumParams gives the program id,
    // so callers check the index first.
    return index == kNumParams ? kVst3BypassId : kVst3ProgramId;
}

bool isVst3EffectParam(vst3::ParamID id) {
    // ParamID is unsigned, so this one comparison also rejects huge ids.
    return id < static_cast<vst3::ParamID>(kNumParams);
}

bool isVst3ParamId(vst3::ParamID id) {
    return isVst3EffectParam(id) || id == kVst3BypassId || id == kVst3ProgramId;
}

int32_t vst3StepCount(vst3::ParamID id) {
    if (id == kVst3BypassId)
        return 1;
    if (id == kVst3ProgramId)
        return kNumPrograms - 1;
    if (!isVst3EffectParam(id) || kParamInfo[id].kind == ParamKind::kContinuous)
        return 0;
    return static_cast<int32_t>(kParamInfo[id].grid.steps);
}

bool vst3ParameterInfo(int32_t index, vst3::ParameterInfo& info) {
    if (index < 0 || index >= kVst3ParamCount)
        return false;
    // Fields not set below stay zero, which leaves the units of the bypass and the program empty.
    std::memset(&info, 0, sizeof info);
    const vst3::ParamID id = vst3ParamIdAt(index);
    info.id = id;
    info.stepCount = vst3StepCount(id);
    info.unitId = vst3::kRootUnitId;
    char title[64];
    if (id == kVst3BypassId) {
        vst3CopyString(info.title, 128, "Bypass");
        vst3CopyString(info.shortTitle, 128, "Bypass");
        info.defaultNormalizedValue = 0.0;
        info.flags = vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsBypass;
        return true;
    }
    if (id == kVst3ProgramId) {
        vst3CopyString(info.title, 128, "Program");
        vst3CopyString(info.shortTitle, 128, "Program");
        info.defaultNormalizedValue = 0.0;
        info.flags = vst3::ParameterInfo::kIsProgramChange | vst3::ParameterInfo::kIsList;
        return true;
    }
    const ParamInfo& row = kParamInfo[id];
    // The panel section is the host's unit of the parameter.
    info.unitId = vst3UnitOf(id);
    trimmedName(title, sizeof title, row.name);
    vst3CopyString(info.title, 128, title);
    vst3CopyString(info.shortTitle, 128, title);
    const char* unit = parameterUnitText(static_cast<int>(id));
    vst3CopyString(info.units, 128, unit != nullptr ? unit : "");
    info.defaultNormalizedValue = static_cast<double>(row.defaultValue);
    info.flags = row.automatable ? vst3::ParameterInfo::kCanAutomate : 0;
    // An on/off switch with one step is not marked as a list.
    if (info.stepCount > 1)
        info.flags |= vst3::ParameterInfo::kIsList;
    return true;
}

// A stepped value's position. The effect's switches read their values as
// the parameter description says (on/off: anything but 0 is on; four
// positions: trunc(3 v)); the bypass and the program selector cut the
// normalized range into stepCount + 1 equal parts, the last one closed.
double vst3ToPlain(vst3::ParamID id, double normalized) {
    const int32_t steps = vst3StepCount(id);
    if (steps == 0)
        return normalized;
    const double clamped = std::clamp(normalized, 0.0, 1.0);
    if (isVst3EffectParam(id)) {
        if (kParamInfo[id].kind == ParamKind::kOnOff)
            return clamped != 0.0 ? 1.0 : 0.0;
        return fourPositionOf(static_cast<float>(clamped));
    }
    // With 63 steps, 0.5 gives floor(0.5 * 64) = 32, while 1.0 gives 64, which the min brings back
    // to 63.
    return std::min(static_cast<double>(steps), std::floor(clamped * (steps + 1)));
}

double vst3ToNormalized(vst3::ParamID id, double plain) {
    const int32_t steps = vst3StepCount(id);
    if (steps == 0)
        return plain;
    if (isVst3EffectParam(id) && kParamInfo[id].kind == ParamKind::kFourPosition)
        return fourPositionValue(std::clamp(static_cast<int>(std::lround(plain)), 0, steps));
    // Divides by steps, not steps + 1, yet programs survive the round trip: 32 / 63 is about
    // 0.508, and times 64 that is 32.5, which floors to 32 again.
    return std::clamp(plain / steps, 0.0, 1.0);
}

int32_t vst3ProgramOf(double normalized) {
    // The negated test catches NaN, which clamp would let through to the integer cast, where the
    // result is undefined.
    if (!(normalized >= 0.0)) // NaN too
        return 0;
    return static_cast<int32_t>(vst3ToPlain(kVst3ProgramId, normalized));
}

double vst3ProgramValue(int32_t program) {
    return vst3ToNormalized(kVst3ProgramId, program);
}

void vst3CopyString(vst3::char16* destination, size_t capacity, const char* text) {
    if (destination == nullptr || capacity == 0)
        return;
    size_t i = 0;
    // Capacity counts characters, not bytes, and i + 1 keeps room for the terminator. The unsigned
    // cast stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (; text != nullptr && text[i] != 0 && i + 1 < capacity; ++i)
        destination[i] = static_cast<unsigned char>(text[i]);
    destination[i] = 0;
}

void vst3CopyString(char* destination, size_t capacity, const vst3::char16* text) {
    if (destination == nullptr || capacity == 0)
        return;
    size_t i = 0;
    // Each 16-bit unit outside ASCII becomes one '?', so a surrogate pair gives two.
    for (; text != nullptr && text[i] != 0 && i + 1 < capacity; ++i)
        destination[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    destination[i] = 0;
}
