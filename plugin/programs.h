// Programs: the record the effect keeps per program, and the factory
// programs the built-in bank is generated from.
#pragma once

#include "contract/parameters.h"

constexpr int kNumPrograms = 64;

constexpr int kProgramNameSize = 28; // at most 27 characters and the terminating zero

struct ProgramRecord {
    char name[kProgramNameSize];
    float values[kNumParams];
};

// A new record: "Default" with every value 0.0.
ProgramRecord makeDefaultProgramRecord();

// The factory programs: the table defaults except for a few values each.
// Programs from kNumFactoryPrograms to 63 are "Default" with the defaults.
struct ProgramOverride {
    int32_t index;
    float value;
};
struct FactoryProgram {
    const char* name;
    int overrideCount;
    ProgramOverride overrides[10];
};
constexpr int kNumFactoryPrograms = 11;
extern const FactoryProgram kFactoryPrograms[kNumFactoryPrograms];

// Factory program `program` (0..63) as the bank stores it.
ProgramRecord factoryProgramRecord(int program);
