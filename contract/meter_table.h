// The meter table: the 17 meter numbers (-1 .. -17) under which the effect
// hands its meter values to the editor, and, per number, the value's name,
// where it comes from in the engine's MeterSnapshot, how it is mapped on the
// way, and its resting value.
//
// The plug-in (delivery and suspend), the editor (the meters' rows and the
// panel picture) and the command-line host (the CSV columns) all read this
// one table. It is plain constant data, so a host may include it.
#pragma once

#include "engine/meter_snapshot.h"

#include <cstdint>

// The meter numbers, named after the value they carry.
enum MeterNumber : int32_t {
    kMeterNumberInputLevel = -1,
    kMeterNumberGateSignal = -2,
    kMeterNumberGateGain = -3,
    kMeterNumberEq1Signal = -4,
    kMeterNumberEq1Clip = -5,
    kMeterNumberCompSignal = -6,
    kMeterNumberCompGainReduction = -7,
    kMeterNumberCompClip = -8,
    kMeterNumberSidechainClip = -9,
    kMeterNumberEq2Signal = -10,
    kMeterNumberEq2Clip = -11,
    kMeterNumberDriveSignal = -12,
    kMeterNumberDriveClip = -13,
    kMeterNumberRefreshSignal = -14,
    kMeterNumberRefreshClip = -15,
    kMeterNumberOutputClip = -16,
    kMeterNumberLevelChange = -17,
};

constexpr int32_t kFirstMeterNumber = kMeterNumberInputLevel; // -1
constexpr int32_t kLastMeterNumber = -kMeterCount;            // -17

// How a snapshot value becomes the value sent under its number.
enum class MeterMapping : uint8_t {
    kAsIs,        // sent as it stands
    kLimitToUnit, // limited to 0..1
    kCentred,     // signed change onto a centred bar: (value + 1) / 2, limited to 0..1
};

struct MeterInfo {
    int32_t number;           // -1 .. -17
    const char* name;         // the value's name (CSV column)
    MeterIndex snapshotIndex; // position of the value in a MeterSnapshot
    MeterMapping mapping;
    float restingValue;  // what the meter shows with no signal: its first value, and what suspend sends
    bool restsOnSuspend; // suspend sends the resting value; the peak lights fall back by themselves
};

// In number order: row k is meter number -(k + 1).
inline constexpr MeterInfo kMeterTable[kMeterCount] = {
    {kMeterNumberInputLevel, "inputLevel", kMeterInputLevel, MeterMapping::kAsIs, 0.0f, true},
    {kMeterNumberGateSignal, "gateSignal", kMeterGateSignal, MeterMapping::kAsIs, 0.0f, true},
    {kMeterNumberGateGain, "gateGain", kMeterGateGain, MeterMapping::kAsIs, 1.0f, true},
    {kMeterNumberEq1Signal, "eq1Signal", kMeterEq1Signal, MeterMapping::kAsIs, 0.0f, true},
    {kMeterNumberEq1Clip, "eq1Clip", kMeterEq1Clip, MeterMapping::kAsIs, 0.0f, false},
    {kMeterNumberCompSignal, "compSignal", kMeterCompSignal, MeterMapping::kAsIs, 0.0f, true},
    {kMeterNumberCompGainReduction, "compGainReduction", kMeterCompGainReduction, MeterMapping::kLimitToUnit,
     1.0f, true},
    {kMeterNumberCompClip, "compClip", kMeterCompClip, MeterMapping::kAsIs, 0.0f, false},
    {kMeterNumberSidechainClip, "sidechainClip", kMeterSidechainClip, MeterMapping::kAsIs, 0.0f, false},
    {kMeterNumberEq2Signal, "eq2Signal", kMeterEq2Signal, MeterMapping::kAsIs, 0.0f, true},
    {kMeterNumberEq2Clip, "eq2Clip", kMeterEq2Clip, MeterMapping::kAsIs, 0.0f, false},
    {kMeterNumberDriveSignal, "driveSignal", kMeterDriveSignal, MeterMapping::kAsIs, 0.0f, true},
    {kMeterNumberDriveClip, "driveClip", kMeterDriveClip, MeterMapping::kAsIs, 0.0f, false},
    {kMeterNumberRefreshSignal, "refreshSignal", kMeterRefreshSignal, MeterMapping::kAsIs, 0.0f, true},
    {kMeterNumberRefreshClip, "refreshClip", kMeterRefreshClip, MeterMapping::kAsIs, 0.0f, false},
    {kMeterNumberOutputClip, "outputClip", kMeterOutputClip, MeterMapping::kAsIs, 0.0f, false},
    {kMeterNumberLevelChange, "levelChange", kMeterLevelChange, MeterMapping::kCentred, 0.5f, true},
};

constexpr bool isMeterNumber(int32_t number) {
    return number <= kFirstMeterNumber && number >= kLastMeterNumber;
}

// The row of meter number `number`; only for isMeterNumber(number).
constexpr const MeterInfo& meterInfo(int32_t number) {
    return kMeterTable[-number - 1];
}

// The value sent under meter number `number` from `snapshot`; 0.0 for any
// number that is not a meter number.
constexpr float meterValueForNumber(const MeterSnapshot& snapshot, int32_t number) {
    if (!isMeterNumber(number))
        return 0.0f;
    const MeterInfo& meter = meterInfo(number);
    const float value = snapshot.values[meter.snapshotIndex];
    const auto limitToUnit = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    switch (meter.mapping) {
    case MeterMapping::kLimitToUnit:
        return limitToUnit(value);
    case MeterMapping::kCentred:
        return limitToUnit((value + 1.0f) * 0.5f);
    case MeterMapping::kAsIs:
        break;
    }
    return value;
}

namespace meter_table_detail {
constexpr bool rowsInNumberOrder() {
    for (int k = 0; k < kMeterCount; ++k)
        if (kMeterTable[k].number != -(k + 1))
            return false;
    return true;
}
constexpr bool everySnapshotValueOnce() {
    for (int index = 0; index < kMeterCount; ++index) {
        int uses = 0;
        for (const MeterInfo& meter : kMeterTable)
            uses += meter.snapshotIndex == index ? 1 : 0;
        if (uses != 1)
            return false;
    }
    return true;
}
} // namespace meter_table_detail
static_assert(meter_table_detail::rowsInNumberOrder(), "row k is meter number -(k + 1)");
static_assert(meter_table_detail::everySnapshotValueOnce(), "each snapshot value goes out under one number");
