// The smallest host callback for tests that construct the effect in process:
// it answers the version question and reports `latencyHostAnswer` as the
// output latency; everything else answers 0.
#pragma once

#include "vst/aeffect.h"

#include <atomic>

namespace testhost {

inline std::atomic<VstIntPtr> latencyHostAnswer{0};

inline VstIntPtr VST_CALLBACK latencyHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*,
                                                  float) {
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterGetOutputLatency)
        return latencyHostAnswer.load(std::memory_order_relaxed);
    return 0;
}

} // namespace testhost
