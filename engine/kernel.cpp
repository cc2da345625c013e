#include "engine/engine.h"

#include <cstring>

uint32_t engineStateSize() { return sizeof(EngineState); }
EngineSettings makeEngineSettings(const float*) { return EngineSettings{}; }
void engineApplySettings(const EngineSettings*, EngineState* state) { state->initialised = 1; }
void engineProcess(const float*, const float*, float*, float*, int32_t, EngineState*) {}
void engineProcessReplacing(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t frames,
                            EngineState*) {
  for (int32_t i = 0; i < frames; ++i) {
    outLeft[i] = inLeft[i];
    outRight[i] = inRight[i];
  }
}
void engineQuery(void*, int32_t, EngineState*) {}
void engineResetMeters(EngineState*) {}
