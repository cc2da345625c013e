/*
 * Builds program records in layers. A blank record with a name and zero values comes first, the
 * parameter table's defaults then replace the zeros, and a factory program's name and few
 * overrides go on top. The factory table therefore lists only what differs from the defaults, and
 * a changed default shows in each program that does not override it.
 */
#include "plugin/programs.h"

#include <cstring>

ProgramRecord makeDefaultProgramRecord() {
    // The empty braces zero the values and also the name bytes after the text, so no indeterminate
    // bytes remain in the name.
    ProgramRecord r{};
    std::strcpy(r.name, "Default");
    return r;
}

// clang-format off
const FactoryProgram kFactoryPrograms[kNumFactoryPrograms] = {
    {"VOCAL EXCITER 1", 1, {{kCompOn, 0.0f}}},
    {"VOCAL EXCITER 2", 5, {{kCompOn, 0.0f}, {kRefreshDrive, 0.38466236f}, {kRefreshShape, 0.541134f},
                            {kRefreshTune, 0.8090909f}, {kRefreshIntensity, 0.28144982f}}},
    {"VOCAL COMPRESSOR 1", 6, {{kCompThreshold, 0.69710034f}, {kCompRatio, 0.09710034f}, {kCompGain, 0.625f},
                               {kCompRelease, 0.7076998f}, {kCompAuto, 1.0f}, {kRefreshOn, 0.0f}}},
    {"VOCAL COMPRESSOR 2", 5, {{kCompThreshold, 0.5814498f}, {kCompRatio, 0.099589795f}, {kCompAttack, 0.07f},
                               {kCompRelease, 0.70774585f}, {kRefreshOn, 0.0f}}},
    {"AUTO DE-ESSER", 8, {{kCompThreshold, 0.6801042f}, {kCompRatio, 0.11065511f}, {kCompGain, 0.49583334f},
                          {kCompRelease, 0.40769976f}, {kSidechainOn, 1.0f}, {kSidechainGain, 0.69710034f},
                          {kSidechainAuto, 1.0f}, {kRefreshOn, 0.0f}}},
    {"VOICE LEVELLER", 9, {{kCompThreshold, 0.4771875f}, {kCompRatio, 0.15844694f}, {kCompGain, 0.7920834f},
                           {kCompRelease, 0.70781636f}, {kSidechainOn, 1.0f}, {kSidechainGain, 1.0f},
                           {kSidechainFreq, 0.9573323f}, {kSidechainQ, 0.05096469f}, {kRefreshOn, 0.0f}}},
    {"TUBE DISTORTION", 6, {{kCompOn, 0.0f}, {kDriveOn, 1.0f}, {kDriveInGain, 0.5629167f},
                            {kDriveBias, 0.5611111f}, {kDriveOutGain, 0.34583333f}, {kRefreshOn, 0.0f}}},
    {"TUBE + ENHANCER", 6, {{kCompOn, 0.0f}, {kDriveOn, 1.0f}, {kDriveInGain, 0.5875f},
                            {kDriveBias, 0.43144983f}, {kDriveOutGain, 0.24624999f},
                            {kRefreshIntensity, 0.102020204f}}},
    {"VOCAL GATE", 5, {{kGateOn, 1.0f}, {kGateThreshold, 0.6801042f}, {kGateRelease, 0.3080498f},
                       {kCompOn, 0.0f}, {kRefreshOn, 0.0f}}},
    {"VOCAL ENHANCMNT RECIPE", 8, {{kGateOn, 1.0f}, {kEq1On, 1.0f}, {kEq1Gain, 0.691134f},
                                   {kCompThreshold, 0.5667875f}, {kCompRatio, 0.22f}, {kCompAuto, 1.0f},
                                   {kRefreshIntensity, 0.14242424f}, {kOutputGain, 0.45416668f}}},
    {"VOCAL DYNAMIC EXPAND", 6, {{kCompThreshold, 0.7886458f}, {kCompRatio, 0.5466755f},
                                 {kCompGain, 0.50041664f}, {kCompAttack, 0.18230022f}, {kCompAuto, 1.0f},
                                 {kRefreshOn, 0.0f}}},
};
// clang-format on

ProgramRecord factoryProgramRecord(int program) {
    ProgramRecord r = makeDefaultProgramRecord();
    defaultParameterValues(r.values);
    // Any other number, negative ones included, keeps the name "Default" and the table defaults.
    if (program >= 0 && program < kNumFactoryPrograms) {
        const FactoryProgram& p = kFactoryPrograms[program];
        std::memset(r.name, 0, sizeof r.name);
        // At most 27 bytes are written, so the last byte keeps the zero from the memset and even a
        // longer name stays terminated.
        std::strncpy(r.name, p.name, kProgramNameSize - 1);
        // The unused slots of the ten are zero-filled and would set parameter 0 to 0.0, so the
        // loop stops at overrideCount. Program 0 has a count of 1 and changes only kCompOn. The
        // count must match the entries listed, because a smaller one silently drops the last
        // overrides, and the indices are used without a range check.
        for (int i = 0; i < p.overrideCount; ++i)
            r.values[p.overrides[i].index] = p.overrides[i].value;
    }
    return r;
}
