// The order of the effect's 39 parameters, and the equalizer mode numbers.
//
// This is the order a host sees: the parameter description
// (contract/parameters.h), the programs and the editor's layout index by it.
// makeEngineSettings reads the values by these indices into EngineSettings
// (engine.h), which keeps them in the engine's own order; the two differ in
// a few places (the input switch, the gate's attack and hold, the
// compressor's auto switch, the sidechain monitor).
#pragma once

#include <cstdint>

constexpr int kNumParams = 39;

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
static_assert(kInputOn + 1 == kNumParams);

// Equalizer mode numbers (settings eq1.mode and eq2.mode). The four-position
// switch parameter maps onto them in reverse: 0 -> band cut, 1/3 -> band
// boost, 2/3 -> high-pass, 1 -> low-pass.
enum EqMode : int {
    kEqLowPass = 0,   // slope blended by Q from 6 to 24 dB/octave
    kEqHighPass = 1,  // the complementary high-pass
    kEqBandBoost = 2, // peaking boost
    kEqBandCut = 3,   // peaking cut
};
