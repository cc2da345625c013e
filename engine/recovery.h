// Self-recovery of the engine's memories from non-finite values.
#pragma once

#include "engine/engine.h"

namespace engine_detail {

// After a block: if any per-sample memory of any section holds NaN or an
// infinity, clears every per-sample memory to its fresh (zero) state.
//
// Finite input and in-range settings never produce such a value, but
// settings far outside 0..1 (NaN or huge parameter values from a host) can,
// and a NaN in a recursive filter or envelope stays there for good: the
// section memories are otherwise cleared only when a section switch changes,
// and the refresh and de-ess memories never. Checking once per block keeps
// every block starting from finite memories, so the output is finite again
// from the first block after the settings are back in range.
void recoverNonFiniteMemories(EngineState* state);

} // namespace engine_detail
