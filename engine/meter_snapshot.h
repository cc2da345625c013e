// The engine's meter readout: the 17 values engineQuery writes after every
// block, by position. The effect's meter table (contract/meter_table.h) says
// which meter number carries which position.
#pragma once

constexpr int kMeterCount = 17;

// Positions in a MeterSnapshot.
enum MeterIndex : int {
    kMeterInputLevel = 0, // mono input peak, full scale 1.0
    kMeterGateSignal = 1, // lights: 1.0 or 0.0
    kMeterGateGain = 2,   // gate gain of the last sample, 0..2
    kMeterEq1Signal = 3,
    kMeterEq1Clip = 4,
    kMeterCompSignal = 5,
    kMeterCompClip = 6,
    kMeterSidechainClip = 7,
    kMeterCompGainReduction = 8, // 0..1, 1 = no reduction
    kMeterLevelChange = 9,       // signed, full scale 1.0
    kMeterEq2Signal = 10,
    kMeterEq2Clip = 11,
    kMeterDriveSignal = 12,
    kMeterDriveClip = 13,
    kMeterRefreshSignal = 14,
    kMeterRefreshClip = 15,
    kMeterOutputClip = 16,
};

struct MeterSnapshot {
    float values[kMeterCount];
};
static_assert(sizeof(MeterSnapshot) == kMeterCount * sizeof(float));
