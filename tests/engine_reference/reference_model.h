// A plain, scalar model of the vocal enhancer's engine, written apart from
// engine/ and used only by tests to cross-check it bit for bit.
//
// Conventions of the model (the same everywhere):
// - Every stored value (state field, the working samples L and R, the
//   settings) is a 32-bit float; every formula is evaluated in double from
//   those floats, left to right as written, and rounded once when stored.
// - Constants called "the 32-bit float ..." are float literals; every other
//   constant is a double literal.
// - A formula that uses a value which was just stored into a field reads the
//   stored (rounded) field; a value that is not a field stays in double.
//
// The state has the engine's field names so that the tests can compare the
// two states field by field.
#pragma once

#include <cstdint>

namespace engref {

struct RefSettings {
    float inputOff, gateOn, gateThreshold, gateAttack, gateHold, gateRelease;
    float eq1On, eq1Gain, eq1Freq, eq1Q, eq1Mode;
    float compOn, compThreshold, compRatio, compGain, compAuto, compAttack, compRelease;
    float sidechainOn, sidechainMonitor, sidechainGain, sidechainFreq, sidechainQ, sidechainAuto;
    float eq2On, eq2Gain, eq2Freq, eq2Q, eq2Mode;
    float driveOn, driveInGain, driveBias, driveOutGain;
    float refreshOn, refreshDrive, refreshShape, refreshTune, refreshIntensity;
    float outputGain;
};
static_assert(sizeof(RefSettings) == 39 * sizeof(float));

struct RefState {
    uint32_t tag;
    int32_t initialised;

    float inputOff, gateOn, gateThreshold, gateAttack, gateHold, gateRelease;
    float eq1On, eq1Gain, eq1Freq, eq1Q, eq1Mode;
    float compOn, compThreshold, compRatio, compGain, compAuto, compAttack, compRelease;
    float sidechainOn, sidechainMonitor, sidechainGainDb, sidechainFreqIndex, sidechainQ, sidechainAuto;
    float eq2On, eq2Gain, eq2Freq, eq2Q, eq2Mode;
    float driveOn, driveInGain, driveBias, driveOutGain;
    float refreshOn, refreshDrive, refreshShape, refreshTune, refreshIntensity;
    float outputGain;

    float inputPeak, gateSignalCount, gateGainMeter, eq1SignalCount, eq1ClipCount, compSignalCount,
        compClipCount, sidechainClipCount, compGainMeter, compLevelChange, eq2SignalCount, eq2ClipCount,
        driveSignalCount, driveClipCount, refreshSignalCount, refreshClipCount, outputClipCount;

    float gateEnvelope, gateHoldCounter;
    float eq1Memory[16];
    float compReduction, driveEnvelope, driveLowpass, driveLowpassLevel, compEnvelope;
    float eq2Memory[16];
    float sidechainY1, sidechainY2, refreshY1, refreshY2;

    float bandPrototypes[7][3];
    float refreshTable[3][600];
    float sidechainTable[3][6000];

    float sidechainBandPrev, refreshBand, refreshPeak, refreshBandPrev, refreshSlopePrev;
    float refreshC0, refreshC1, refreshC2;
    float eq1Smooth, eq2Smooth;
    float deEssHistory[6];
    float deEssPrevHigh, deEssRate;
    float sidechainC0, sidechainC1, sidechainC2;
    float sidechainFeedback, sidechainBandGain, sidechainInputNorm, sidechainBoost, sidechainOutputNorm,
        sidechainGainRaw;

    int32_t meterResetPending;
};

// Every field of RefState, for field-by-field comparisons (laid out by hand:
// clang-format does not settle on a layout for this list).
// clang-format off
#define ENGREF_STATE_FIELDS(X)                                                                                 \
    X(tag) X(initialised) X(inputOff) X(gateOn) X(gateThreshold) X(gateAttack) X(gateHold) X(gateRelease)     \
    X(eq1On) X(eq1Gain) X(eq1Freq) X(eq1Q) X(eq1Mode) X(compOn) X(compThreshold) X(compRatio) X(compGain)     \
    X(compAuto) X(compAttack) X(compRelease) X(sidechainOn) X(sidechainMonitor) X(sidechainGainDb)            \
    X(sidechainFreqIndex) X(sidechainQ) X(sidechainAuto) X(eq2On) X(eq2Gain) X(eq2Freq) X(eq2Q) X(eq2Mode)    \
    X(driveOn) X(driveInGain) X(driveBias) X(driveOutGain) X(refreshOn) X(refreshDrive) X(refreshShape)       \
    X(refreshTune) X(refreshIntensity) X(outputGain) X(inputPeak) X(gateSignalCount) X(gateGainMeter)         \
    X(eq1SignalCount) X(eq1ClipCount) X(compSignalCount) X(compClipCount) X(sidechainClipCount)               \
    X(compGainMeter) X(compLevelChange) X(eq2SignalCount) X(eq2ClipCount) X(driveSignalCount)                 \
    X(driveClipCount) X(refreshSignalCount) X(refreshClipCount) X(outputClipCount) X(gateEnvelope)            \
    X(gateHoldCounter) X(eq1Memory) X(compReduction) X(driveEnvelope) X(driveLowpass) X(driveLowpassLevel)    \
    X(compEnvelope) X(eq2Memory) X(sidechainY1) X(sidechainY2) X(refreshY1) X(refreshY2) X(bandPrototypes)    \
    X(refreshTable) X(sidechainTable) X(sidechainBandPrev) X(refreshBand) X(refreshPeak) X(refreshBandPrev)   \
    X(refreshSlopePrev) X(refreshC0) X(refreshC1) X(refreshC2) X(eq1Smooth) X(eq2Smooth) X(deEssHistory)      \
    X(deEssPrevHigh) X(deEssRate) X(sidechainC0) X(sidechainC1) X(sidechainC2) X(sidechainFeedback)           \
    X(sidechainBandGain) X(sidechainInputNorm) X(sidechainBoost) X(sidechainOutputNorm) X(sidechainGainRaw)   \
    X(meterResetPending)
// clang-format on

RefSettings refMakeSettings(const float* parameters);
void refApplySettings(const RefSettings& settings, RefState& state);
// accumulate: add to the outputs instead of storing.
void refProcess(const float* inL, const float* inR, float* outL, float* outR, int32_t frames, RefState& state,
                bool accumulate);
void refQuery(float* destination, int32_t command, RefState& state);
void refResetMeters(RefState& state);

// Helpers shared with the tests.
int32_t refTruncate16(double v); // toward zero; outside the 16-bit range (or NaN) -32768
int32_t refTruncate32(double v); // toward zero; outside the 32-bit range (or NaN) INT32_MIN
int refRoutineEntry(float mode); // 0..7

} // namespace engref
