// The sections one sample at a time, through the chunk functions the kernel
// runs (a chunk of one sample).
#pragma once

#include "engine/sections.h"

namespace section_steps {

using namespace engine_detail;

inline void gateStep(float& left, float& right, EngineState* s) {
    gateChunk(&left, &right, 1, s);
}
// Returns the monitor signal (0 with the sidechain off).
inline float compressorStep(float& left, float& right, EngineState* s) {
    float monitor = 0.0f;
    compressorChunk(&left, &right, &monitor, 1, s);
    return monitor;
}
inline float sidechainStep(float s0, EngineState* s) {
    float d;
    sidechainChunk(&s0, &d, 1, s);
    return d;
}
inline float deEssStep(float s0, EngineState* s) {
    float d;
    deEssChunk(&s0, &d, 1, s);
    return d;
}
inline void driveStep(float& left, float& right, EngineState* s) {
    driveChunk(&left, &right, 1, s);
}
inline void refreshStep(float& left, float& right, EngineState* s) {
    refreshChunk(&left, &right, 1, s);
}
// The drive's curve for one value.
inline float driveShape(float x, double e, double b) {
    return static_cast<float>(engine_detail::driveShape(Stereo{x, x}, e, b)[0]);
}

// One equalizer routine for one sample pair; the routine of a section and a
// mode number, and the four modes of each section by name.
using EqRoutine = void (*)(float* left, float* right, EngineState* state);
inline void eqStepWith(EqChunkRoutine routine, int section, float* left, float* right, EngineState* s) {
    if (section == 1)
        routine(left, right, 1, &s->eq1, kEq1SignalOffset);
    else
        routine(left, right, 1, &s->eq2, kEq2SignalOffset);
}
template <int Section, int Mode> void eqStep(float* left, float* right, EngineState* s) {
    eqStepWith(eqRoutine(static_cast<float>(Mode)), Section, left, right, s);
}
inline void eqStepFor(int section, float* left, float* right, EngineState* s) {
    eqStepWith(eqRoutine(section == 1 ? s->eq1.mode : s->eq2.mode), section, left, right, s);
}
inline constexpr EqRoutine eq1LowPass = eqStep<1, 0>, eq1HighPass = eqStep<1, 1>, eq1PeakBoost = eqStep<1, 2>,
                           eq1PeakCut = eqStep<1, 3>, eq2LowPass = eqStep<2, 0>, eq2HighPass = eqStep<2, 1>,
                           eq2PeakBoost = eqStep<2, 2>, eq2PeakCut = eqStep<2, 3>;

} // namespace section_steps
