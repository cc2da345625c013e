// The effect's 39 parameters: one constant table that the host answers, the
// editor, the factory bank generator and the tests read. The order of the
// parameters (ParamIndex) is the engine's, from engine/parameters.h.
#pragma once

#include "engine/parameters.h"

#include <cstdint>

constexpr int kNumPrograms = 64;

struct ParamInfo {
    int32_t displayKind; // 0: shown as a plain number ("%2.5f")
    char name[32];       // short name, zero-terminated; written whole into host buffers
    float defaultValue;  // normalized; set at construction and used as the editor's reset value
    bool automatable;
};

extern const ParamInfo kParamInfo[kNumParams];

// The table's defaults in index order (the values of the factory program "Default").
void defaultParameterValues(float values[kNumParams]);
