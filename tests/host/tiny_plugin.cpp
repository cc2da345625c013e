// A minimal foreign VST 2 effect for the host's tests, unlike ours in the
// ways real plug-ins differ: only the old "main" entry point, one input and
// one output, no replacing flag (the host must use the accumulating process
// on cleared outputs), a null object field, two parameters and one program.
// It scales its input by parameter 0 and, on resume, behaves like a panel
// gesture: begin edit, automate parameter 1 to 0.75, end edit.
#include "vst/aeffect.h"

#include <cstring>

namespace {

audioMasterCallback gHost = nullptr;
float gParams[2] = {1.0f, 0.0f};
AEffect gEffect;

VstIntPtr VST_CALLBACK dispatch(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float) {
    switch (opcode) {
    case effGetParamName:
        if (index >= 0 && index < 2)
            std::strcpy(static_cast<char*>(ptr), index == 0 ? "Gain" : "Other");
        return 0;
    case effGetParamDisplay:
        if (index >= 0 && index < 2)
            std::strcpy(static_cast<char*>(ptr), "x");
        return 0;
    case effGetProgramName:
        std::strcpy(static_cast<char*>(ptr), "Only");
        return 0;
    case effGetEffectName:
        std::strcpy(static_cast<char*>(ptr), "Tiny");
        return 1;
    case effMainsChanged:
        if (value != 0) {
            gHost(e, audioMasterBeginEdit, 1, 0, nullptr, 0.0f);
            gParams[1] = 0.75f;
            gHost(e, audioMasterAutomate, 1, 0, nullptr, 0.75f);
            gHost(e, audioMasterEndEdit, 1, 0, nullptr, 0.0f);
        }
        return 0;
    default:
        return 0;
    }
}

void VST_CALLBACK process(AEffect*, float** in, float** out, VstInt32 frames) {
    for (VstInt32 i = 0; i < frames; ++i)
        out[0][i] += gParams[0] * in[0][i];
}

void VST_CALLBACK setParameter(AEffect*, VstInt32 index, float value) {
    if (index >= 0 && index < 2)
        gParams[index] = value;
}

float VST_CALLBACK getParameter(AEffect*, VstInt32 index) {
    return index >= 0 && index < 2 ? gParams[index] : 0.0f;
}

} // namespace

extern "C" __attribute__((visibility("default"))) AEffect* tinyMain(audioMasterCallback host) __asm__("main");
AEffect* tinyMain(audioMasterCallback host) {
    if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) != 2400)
        return nullptr;
    gHost = host;
    std::memset(&gEffect, 0, sizeof gEffect);
    gEffect.magic = kEffectMagic;
    gEffect.dispatcher = dispatch;
    gEffect.process = process;
    gEffect.setParameter = setParameter;
    gEffect.getParameter = getParameter;
    gEffect.numPrograms = 1;
    gEffect.numParams = 2;
    gEffect.numInputs = 1;
    gEffect.numOutputs = 1;
    gEffect.uniqueID = fourCharCode("Tiny");
    gEffect.version = 1;
    return &gEffect;
}
