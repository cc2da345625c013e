// The effect's 39 parameters: one constant table that the host answers, the
// engine mapping, the editor, the factory bank generator and the tests read.
#pragma once

#include <cstdint>

constexpr int kNumParams = 39;
constexpr int kNumPrograms = 64;

struct ParamInfo {
    int32_t displayKind; // 0: shown as a plain number ("%2.5f")
    char name[32];       // short name, zero-terminated; written whole into host buffers
    float defaultValue;  // normalized; set at construction and used as the editor's reset value
    bool automatable;
};

// Parameter indices, in table order.
enum ParamIndex : int32_t {
    kGateOn = 0,
    kGateThreshold,
    kGateHold,
    kGateAttack,
    kGateRelease,
    kEq1On,
    kEq1Gain,
    kEq1Freq,
    kEq1Q,
    kEq1Mode,
    kCompOn,
    kCompThreshold,
    kCompRatio,
    kCompGain,
    kCompAttack,
    kCompRelease,
    kCompAuto,
    kSidechainOn,
    kSidechainGain,
    kSidechainFreq,
    kSidechainQ,
    kSidechainMonitor,
    kSidechainAuto,
    kEq2On,
    kEq2Gain,
    kEq2Freq,
    kEq2Q,
    kEq2Mode,
    kDriveOn,
    kDriveInGain,
    kDriveBias,
    kDriveOutGain,
    kRefreshOn,
    kRefreshDrive,
    kRefreshShape,
    kRefreshTune,
    kRefreshIntensity,
    kOutputGain,
    kInputOn,
};

extern const ParamInfo kParamInfo[kNumParams];

// The table's defaults in index order (the values of the factory program "Default").
void defaultParameterValues(float values[kNumParams]);
