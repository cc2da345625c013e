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

// One equalizer's settings and its part of the state (the same for both).
struct RefEqSettings {
    float on, gain, freq, q, mode;
};
struct RefEqState {
    float on, gain, length, q, mode; // length: F
    float weight;                    // 1 / (F + 1)
    float signalCount, clipCount;
    float memory[16];
};

struct RefSettings {
    float inputOff, gateOn, gateThreshold, gateAttack, gateHold, gateRelease;
    RefEqSettings eq1;
    float compOn, compThreshold, compRatio, compGain, compAuto, compAttack, compRelease;
    float sidechainOn, sidechainMonitor, sidechainGain, sidechainFreq, sidechainQ, sidechainAuto;
    RefEqSettings eq2;
    float driveOn, driveInGain, driveBias, driveOutGain;
    float refreshOn, refreshDrive, refreshShape, refreshTune, refreshIntensity;
    float outputGain;
};
static_assert(sizeof(RefSettings) == 39 * sizeof(float));

struct RefState {
    uint32_t tag;
    int32_t initialised;

    float inputOff, gateOn, gateThreshold, gateAttack, gateHold, gateRelease;
    RefEqState eq1;
    float compOn, compThreshold, compRatio, compGain, compAuto, compAttack, compRelease;
    float sidechainOn, sidechainMonitor, sidechainGainDb, sidechainFreqIndex, sidechainQ, sidechainAuto;
    RefEqState eq2;
    float driveOn, driveInGain, driveBias, driveOutGain;
    float refreshOn, refreshDrive, refreshShape, refreshTune, refreshIntensity;
    float outputGain;

    float inputPeak, gateSignalCount, gateGainMeter, compSignalCount, compClipCount, sidechainClipCount,
        compGainMeter, compLevelChange, driveSignalCount, driveClipCount, refreshSignalCount,
        refreshClipCount, outputClipCount;

    float gateEnvelope, gateHoldCounter;
    float compReduction, driveEnvelope, driveLowpass, driveLowpassLevel, compEnvelope;
    float sidechainY1, sidechainY2, refreshY1, refreshY2;

    float bandPrototypes[7][3];
    float refreshTable[3][600];
    float sidechainTable[3][6000];

    float sidechainBandPrev, refreshBand, refreshPeak, refreshBandPrev, refreshSlopePrev;
    float refreshC0, refreshC1, refreshC2;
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
#define ENGREF_STATE_FIELDS(X)                                                                             \
    X(tag) X(initialised) X(inputOff) X(gateOn) X(gateThreshold) X(gateAttack) X(gateHold) X(gateRelease)  \
    X(eq1.on) X(eq1.gain) X(eq1.length) X(eq1.q) X(eq1.mode) X(eq1.weight) X(eq1.signalCount)              \
    X(eq1.clipCount) X(eq1.memory) X(compOn) X(compThreshold) X(compRatio) X(compGain) X(compAuto)         \
    X(compAttack) X(compRelease) X(sidechainOn) X(sidechainMonitor) X(sidechainGainDb)                     \
    X(sidechainFreqIndex) X(sidechainQ) X(sidechainAuto) X(eq2.on) X(eq2.gain) X(eq2.length) X(eq2.q)      \
    X(eq2.mode) X(eq2.weight) X(eq2.signalCount) X(eq2.clipCount) X(eq2.memory) X(driveOn) X(driveInGain)  \
    X(driveBias) X(driveOutGain) X(refreshOn) X(refreshDrive) X(refreshShape) X(refreshTune)               \
    X(refreshIntensity) X(outputGain) X(inputPeak) X(gateSignalCount) X(gateGainMeter) X(compSignalCount)  \
    X(compClipCount) X(sidechainClipCount) X(compGainMeter) X(compLevelChange) X(driveSignalCount)         \
    X(driveClipCount) X(refreshSignalCount) X(refreshClipCount) X(outputClipCount) X(gateEnvelope)         \
    X(gateHoldCounter) X(compReduction) X(driveEnvelope) X(driveLowpass) X(driveLowpassLevel)              \
    X(compEnvelope) X(sidechainY1) X(sidechainY2) X(refreshY1) X(refreshY2) X(bandPrototypes)              \
    X(refreshTable) X(sidechainTable) X(sidechainBandPrev) X(refreshBand) X(refreshPeak)                   \
    X(refreshBandPrev) X(refreshSlopePrev) X(refreshC0) X(refreshC1) X(refreshC2) X(deEssHistory)          \
    X(deEssPrevHigh) X(deEssRate) X(sidechainC0) X(sidechainC1) X(sidechainC2) X(sidechainFeedback)        \
    X(sidechainBandGain) X(sidechainInputNorm) X(sidechainBoost) X(sidechainOutputNorm)                    \
    X(sidechainGainRaw) X(meterResetPending)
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
