// Engine internals shared by the engine's sources and its tests: constants,
// the conversions that mimic the engine's integer truncations and the
// equalizer's routine index.
//
// Arithmetic convention: every value the engine keeps (state fields, L and
// R, and the result of each step of a section) is a 32-bit float; the
// expression that produces it is evaluated in double precision and rounded
// once when it is stored. Fields are therefore read into double locals and
// the results assigned to float variables.
#pragma once

#include "engine/engine.h"

#include <cstdint>

namespace engine_detail {

// 1e-5 as a 32-bit float (9.99999975e-06): keeps the detector means and the
// filter inputs away from exact zero.
constexpr float kEpsilon = 1e-5f;
// One eighth of full scale (about -18 dB): the level of the signal lights.
constexpr double kSignalLevel = 4096.0;
// About 1.1 x full scale: the level of the clip lights.
constexpr double kClipLevel = 36000.0;
// Host full scale 1.0 in engine units.
constexpr float kFullScale = 32768.0f;
// The input limiter's bound.
constexpr float kInputLimit = 32767.0f;

// Truncation toward zero to a signed 16-bit integer. A value outside the
// 16-bit range (or NaN) gives -32768, the x87 "integer indefinite" answer,
// instead of undefined behaviour.
inline int16_t truncToInt16(double value) {
    if (!(value > -32769.0 && value < 32768.0))
        return INT16_MIN;
    return static_cast<int16_t>(value);
}

// Truncation toward zero to a signed 32-bit integer; out of range or NaN
// gives INT32_MIN like the x87 conversion.
inline int32_t truncToInt32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The seven band-pass prototypes (c0, c1, c2), 0 dB at the centre:
// w0 = 2 pi f0 / 44100, alpha = sin(w0) / (2Q), c0 = alpha / (1 + alpha),
// c1 = -2 cos(w0) / (1 + alpha), c2 = (1 - alpha) / (1 + alpha), rounded to
// 32-bit floats. Centres 60, 150, 400, 1000, 2400, 6000 Hz at Q 5/3 and
// 15 kHz at Q 0.7.
inline constexpr float kBandPrototypes[kBandPrototypeCount][3] = {
    {0.002557974f, -1.9948112f, 0.9948841f}, //    60 Hz, Q 5/3
    {0.006370087f, -1.986806f, 0.9872598f},  //   150 Hz, Q 5/3
    {0.016800761f, -1.963206f, 0.9663985f},  //   400 Hz, Q 5/3
    {0.04085782f, -1.8988473f, 0.91828436f}, //  1000 Hz, Q 5/3
    {0.09140073f, -1.7119923f, 0.8171985f},  //  2400 Hz, Q 5/3
    {0.18456729f, -1.0703824f, 0.63086545f}, //  6000 Hz, Q 5/3
    {0.3760778f, 0.66952884f, 0.24784437f},  // 15000 Hz, Q 0.7
};
extern const double kBandPrototypeFrequency[kBandPrototypeCount];
extern const double kBandPrototypeQ[kBandPrototypeCount];

int eqRoutineIndex(float mode);

// The sidechain and refresh tables at 44100 Hz.
struct CoefficientTables {
    float sidechain[3][kSidechainTableSize];
    float refresh[3][kRefreshTableSize];
};
extern const CoefficientTables kCoefficientTables;

// The derivations at another rate (engine/rate.cpp), ratio = fs / 44100;
// each returns its argument unchanged at a ratio of exactly 1.
// A one-pole length N (pole N / (N + 1)) with the same decay per second.
double onePoleLengthAt(double length, double ratio);
// A decay factor per sample with the same decay per second.
double factorAt(double factor, double ratio);
// The gate's hold count with the release starting at the same time.
double holdAt(double hold, double ratio);
// The equalizer length F and gain G whose routine (mode, Q) answers most
// like the 44100 Hz one from 100 Hz to 12.5 kHz (G changes only in the band
// modes; in the cascade modes it only sets the level).
struct EqualizerAtRate {
    double length, gain;
};
EqualizerAtRate equalizerAt(double length, double gain, double ratio, float mode, double q);
// A band-pass (c0, c1, c2) with the same -3 dB edges in hertz.
void bandPassAt(const float (&in)[3], double ratio, float (&out)[3]);
// The de-ess high-pass's weights of the inputs 0..last samples back.
void deEssTaps(double ratio, int32_t& last, float (&weights)[kMaxDeEssTaps + 1]);
// The settings' time and frequency fields of state at the rate.
void applyRateToSettings(EngineState* state, EngineRate* rate);

constexpr int kEqRoutineCount = 8;

// Entry n for a mode below n + 0.5 (negative modes take entry 0); a mode of
// 7.5 or more, or NaN, takes entry 7.
int eqRoutineIndex(float mode);

// Clears the gate, equalizer, compressor, drive and sidechain-filter memories
// to their fresh (zero) state: done at first use and whenever a section switch
// changes. The refresh and de-ess memories and the meters are not touched.
void clearSectionMemories(EngineState* state);

} // namespace engine_detail
