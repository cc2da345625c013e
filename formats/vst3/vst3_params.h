// The VST 3 view of the effect's parameters: IDs 0..38 are the parameter
// indexes, then the bypass switch and the program selector, which the
// format adds. Every normalized VST 3 value of parameters 0..38 is the
// parameter's own 0..1 value as the other formats carry it (so a host's
// value and the engine's are the same number); buttons are one-step
// switches, the two equalizer modes four-position lists. Everything here is
// derived from the parameter table, the panel's layout and the value texts.
#pragma once

#include "contract/parameters.h"
#include "formats/vst3/vst3_abi.h"
#include "plugin/programs.h"

#include <cstddef>
#include <cstdint>

constexpr vst3::ParamID kVst3BypassId = 1000;
constexpr vst3::ParamID kVst3ProgramId = 1001;
// The one program list: the 64 programs of the root unit.
constexpr vst3::ProgramListID kVst3ProgramListId = 1;
// Parameters as the host counts them: the 39, the bypass, the program.
constexpr int32_t kVst3ParamCount = kNumParams + 2;

// The ID of the host's parameter number `index` (0..kVst3ParamCount-1).
vst3::ParamID vst3ParamIdAt(int32_t index);
bool isVst3EffectParam(vst3::ParamID id); // 0..38
bool isVst3ParamId(vst3::ParamID id);     // any of ours

// Units: the root (the program list's) and one per panel section below it,
// numbered from 1 in the sections' order.
constexpr int32_t kVst3UnitCount = 10;
vst3::UnitID vst3UnitOf(vst3::ParamID id);
// Unit `index` (0..kVst3UnitCount-1); false for another index.
bool vst3UnitInfo(int32_t index, vst3::UnitInfo& info);

// Positions above the first: 1 for switches (and the bypass), 3 for the
// modes, 63 for the program selector, 0 for continuous parameters.
int32_t vst3StepCount(vst3::ParamID id);
// False for an ID that is not ours.
bool vst3ParameterInfo(int32_t index, vst3::ParameterInfo& info);

// Plain values: the position of a stepped parameter (the program number),
// the normalized value itself otherwise.
double vst3ToPlain(vst3::ParamID id, double normalized);
double vst3ToNormalized(vst3::ParamID id, double plain);
// The program a normalized program-selector value names, 0..63.
int32_t vst3ProgramOf(double normalized);
double vst3ProgramValue(int32_t program);

// UTF-8 (ASCII in practice) to a String128 and back; both cut to fit and
// always terminate.
void vst3CopyString(vst3::char16* destination, size_t capacity, const char* text);
void vst3CopyString(char* destination, size_t capacity, const vst3::char16* text);
