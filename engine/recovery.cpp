#include "engine/recovery.h"

#include "engine/internal.h"

#include <cmath>
#include <cstring>

namespace engine_detail {

namespace {

bool allFinite(const float* values, int count) {
  bool finite = true;
  for (int i = 0; i < count; ++i) finite &= std::isfinite(values[i]);
  return finite;
}

template <int N>
bool allFinite(const float (&values)[N]) {
  return allFinite(values, N);
}

}  // namespace

void recoverNonFiniteMemories(EngineState* s) {
  const float scalars[] = {s->gateEnvelope,     s->gateHoldCounter,  s->compReduction,    s->driveEnvelope,
                           s->driveLowpass,      s->driveLowpassLevel, s->compEnvelope,     s->sidechainY1,
                           s->sidechainY2,       s->refreshY1,         s->refreshY2,        s->sidechainBandPrev,
                           s->refreshBand,       s->refreshPeak,       s->refreshBandPrev,  s->refreshSlopePrev,
                           s->deEssPrevHigh,     s->deEssRate};
  if (allFinite(scalars) && allFinite(s->eq1Memory) && allFinite(s->eq2Memory) && allFinite(s->deEssHistory))
    return;
  clearSectionMemories(s);
  s->refreshY1 = 0.0f;
  s->refreshY2 = 0.0f;
  s->sidechainBandPrev = 0.0f;
  s->refreshBand = 0.0f;
  s->refreshPeak = 0.0f;
  s->refreshBandPrev = 0.0f;
  s->refreshSlopePrev = 0.0f;
  std::memset(s->deEssHistory, 0, sizeof s->deEssHistory);
  s->deEssPrevHigh = 0.0f;
  s->deEssRate = 0.0f;
}

}  // namespace engine_detail
