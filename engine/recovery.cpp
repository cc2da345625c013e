#include "engine/recovery.h"

#include "engine/internal.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr Memory kMemories[] = {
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

// Offsets count bytes, so the pointer steps as unsigned char before it becomes a float pointer.
float* memoryOf(EngineState* s, const Memory& m) {
    return reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(s) + m.offset);
}

// With true, entries flagged false, such as refreshPeak, keep their values.
void clear(EngineState* s, bool onlyClearedBySwitch) {
    for (const Memory& m : kMemories)
        if (m.clearedBySwitch || !onlyClearedBySwitch)
            std::memset(memoryOf(s, m), 0, sizeof(float) * static_cast<size_t>(m.count));
}

// The memories as runs of floats that follow each other in the state (the
// table's entries merged where one ends where the next begins), so that the
// check after every block reads them four at a time.
struct Run {
    size_t offset;
    int count;
};

constexpr bool follows(const Memory& a, const Memory& b) {
    return a.offset + sizeof(float) * static_cast<size_t>(a.count) == b.offset;
}

constexpr size_t kMemoryCount = sizeof kMemories / sizeof kMemories[0];

constexpr std::array<Memory, kMemoryCount> sortedMemories() {
    std::array<Memory, kMemoryCount> sorted{};
    for (size_t i = 0; i < kMemoryCount; ++i)
        sorted[i] = kMemories[i];
    std::sort(sorted.begin(), sorted.end(),
              [](const Memory& a, const Memory& b) { return a.offset < b.offset; });
    return sorted;
}

constexpr size_t runCount() {
    const std::array<Memory, kMemoryCount> m = sortedMemories();
    size_t runs = 1;
    for (size_t i = 1; i < kMemoryCount; ++i)
        runs += !follows(m[i - 1], m[i]);
    return runs;
}

constexpr std::array<Run, runCount()> memoryRuns() {
    const std::array<Memory, kMemoryCount> m = sortedMemories();
    std::array<Run, runCount()> runs{};
    size_t r = 0;
    runs[0] = Run{m[0].offset, m[0].count};
    for (size_t i = 1; i < kMemoryCount; ++i) {
        if (follows(m[i - 1], m[i]))
            runs[r].count += m[i].count;
        else
            runs[++r] = Run{m[i].offset, m[i].count};
    }
    return runs;
}

constexpr std::array<Run, runCount()> kRuns = memoryRuns();
static_assert(
    [] {
        for (const Run& run : kRuns)
            if (run.count < 4)
                return false;
        return true;
    }(),
    "every run is read four floats at a time");

using Float4 = float __attribute__((vector_size(16)));
using Mask4 = int __attribute__((vector_size(16)));

// x - x is 0 for every finite x (subnormals flushed or not) and NaN for an
// infinity or a NaN; a sum of such differences is NaN exactly when one of
// them is. A run's last four floats are read once more where its length is
// not a multiple of four. (Written out per run at compile time: a loop over
// the table costs several times the reads.)
template <size_t Offset, int Count> inline void addRun(const unsigned char* base, Float4& sum) {
    const float* values = reinterpret_cast<const float*>(base + Offset);
    Float4 v;
    for (int i = 0; i + 4 <= Count; i += 4) {
        std::memcpy(&v, values + i, sizeof v);
        sum += v - v;
    }
    if constexpr (Count % 4 != 0) {
        std::memcpy(&v, values + Count - 4, sizeof v);
        sum += v - v;
    }
}

template <size_t... R> bool allMemoriesFinite(const EngineState* s, std::index_sequence<R...>) {
    const unsigned char* base = reinterpret_cast<const unsigned char*>(s);
    Float4 sum{};
    (addRun<kRuns[R].offset, kRuns[R].count>(base, sum), ...);
    const Mask4 ordered = sum == sum;
#if defined(__SSE2__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(ordered)) == 15; // every lane's bit in one move
#else
    return (ordered[0] & ordered[1] & ordered[2] & ordered[3]) != 0;
#endif
}

} // namespace

void clearSectionMemories(EngineState* s) {
    clear(s, true);
}

void recoverNonFiniteMemories(EngineState* s) {
    if (!allMemoriesFinite(s, std::make_index_sequence<kRuns.size()>()))
        clear(s, false);
}

} // namespace engine_detail
