// Host callbacks for tests that construct the effect in process (the
// dlopen host is testhost.h). Both answer the version question (2400) and
// report `latencyHostAnswer` as the output latency; everything else answers 0.
// The recording one also keeps the panel's edit calls (automate, begin-edit,
// end-edit) in order and lets a test react to each.
#pragma once

#include "vst/aeffect.h"

#include <atomic>
#include <functional>
#include <vector>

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

struct EditCall {
    VstInt32 opcode; // audioMasterAutomate, audioMasterBeginEdit or audioMasterEndEdit
    VstInt32 index;
    float opt; // the automated value
};

// The edit calls recorded so far (a test clears them).
inline std::vector<EditCall> recordedEdits;
// Called after each recorded edit call, when set: a test's reaction (a host
// that closes the panel or the effect from inside the call, say).
inline std::function<void(AEffect*, VstInt32 opcode)> onEditCall;

inline VstIntPtr VST_CALLBACK recordingHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                    VstIntPtr value, void* ptr, float opt) {
    if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit) {
        recordedEdits.push_back({opcode, index, opt});
        if (onEditCall)
            onEditCall(effect, opcode);
    }
    return latencyHostCallback(effect, opcode, index, value, ptr, opt);
}

} // namespace testhost
