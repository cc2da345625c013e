#include "engine/recovery.h"

#include "engine/internal.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace engine_detail {

namespace {

// Every per-sample memory of the engine: where it is, how many floats, and
// whether a section switch change clears it (the refresh and de-ess
// memories run on across switch changes).
struct Memory {
    size_t offset;
    int count;
    bool clearedBySwitch;
};

#define VE_MEMORY(field, clearedBySwitch)                                                                    \
    Memory {                                                                                                 \
        offsetof(EngineState, field), sizeof(static_cast<EngineState*>(nullptr)->field) / sizeof(float),     \
            clearedBySwitch                                                                                  \
    }

const Memory kMemories[] = {
    VE_MEMORY(gateEnvelope, true),      VE_MEMORY(gateHoldCounter, true),
    VE_MEMORY(eq1.memory, true),        VE_MEMORY(compReduction, true),
    VE_MEMORY(driveEnvelope, true),     VE_MEMORY(driveLowpass, true),
    VE_MEMORY(driveLowpassLevel, true), VE_MEMORY(compEnvelope, true),
    VE_MEMORY(eq2.memory, true),        VE_MEMORY(sidechainY1, true),
    VE_MEMORY(sidechainY2, true),       VE_MEMORY(refreshY1, false),
    VE_MEMORY(refreshY2, false),        VE_MEMORY(sidechainBandPrev, false),
    VE_MEMORY(refreshBand, false),      VE_MEMORY(refreshPeak, false),
    VE_MEMORY(refreshBandPrev, false),  VE_MEMORY(refreshSlopePrev, false),
    VE_MEMORY(deEssHistory, false),     VE_MEMORY(deEssPrevHigh, false),
    VE_MEMORY(deEssRate, false),
};

#undef VE_MEMORY

float* memoryOf(EngineState* s, const Memory& m) {
    return reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(s) + m.offset);
}

void clear(EngineState* s, bool onlyClearedBySwitch) {
    for (const Memory& m : kMemories)
        if (m.clearedBySwitch || !onlyClearedBySwitch)
            std::memset(memoryOf(s, m), 0, sizeof(float) * static_cast<size_t>(m.count));
}

} // namespace

void clearSectionMemories(EngineState* s) {
    clear(s, true);
}

void recoverNonFiniteMemories(EngineState* s) {
    bool finite = true;
    for (const Memory& m : kMemories) {
        const float* values = memoryOf(s, m);
        for (int i = 0; i < m.count; ++i)
            finite &= std::isfinite(values[i]);
    }
    if (!finite)
        clear(s, false);
}

} // namespace engine_detail
