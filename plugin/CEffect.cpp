#include "plugin/CEffect.h"

#include "platform/platform.h"
#include "plugin/editor_factory.h"

#include <cstdio>
#include <cstring>

namespace {

// Texts handed to host buffers are bounded by this size (terminator
// included). Hosts pass at least this much for names, labels and displays;
// the longest text written in normal use is eleven bytes.
constexpr size_t kHostTextCapacity = 32;

void copyHostText(char* destination, const char* source) {
    std::snprintf(destination, kHostTextCapacity, "%s", source);
}

void reportError(const char* text) { platform::showMessageBox("Error", text); }

bool isParameterIndex(VstInt32 index) { return index >= 0 && index < kNumParams; }
bool isProgramIndex(VstInt32 index) { return index >= 0 && index < kNumPrograms; }

bool fillPinProperties(VstInt32 index, VstPinProperties* properties, const char* format) {
    if (index < 0 || index > 1 || properties == nullptr)
        return false;
    std::snprintf(properties->label, sizeof properties->label, format, index + 1);
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

} // namespace

CEffect::CEffect(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, kNumPrograms, kNumParams) {
    for (ProgramRecord& p : programs)
        p = makeDefaultProgramRecord();
    currentValues = makeDefaultProgramRecord();

    setNumInputs(2);
    setNumOutputs(2);
    canMono();
    canProcessReplacing();
    setUniqueID(fourCharCode("hMtz"));

    // Program 0 becomes current, then every parameter takes its default
    // (written through into program 0, which keeps its name).
    curProgram = 0;
    for (VstInt32 i = 0; i < kNumParams; ++i)
        setParameter(i, programs[0].values[i]);
    for (VstInt32 i = 0; i < kNumParams; ++i)
        setParameter(i, kParamInfo[i].defaultValue);

    setEditor(createEffectEditor(this));
}

CEffect::~CEffect() = default;

// ---------------------------------------------------------------- identity

bool CEffect::getEffectName(char* name) {
    copyHostText(name, "Effect");
    return true;
}

bool CEffect::getVendorString(char* text) {
    copyHostText(text, "Vendor String");
    return true;
}

bool CEffect::getProductString(char* text) {
    copyHostText(text, "Effect Demo");
    return true;
}

VstInt32 CEffect::canDo(char* text) {
    (void)text;
    return -1;
}

VstInt32 CEffect::processEvents(VstEvents* events) {
    (void)events;
    return 1;
}

bool CEffect::getInputProperties(VstInt32 index, VstPinProperties* properties) {
    return fillPinProperties(index, properties, "My %1d In");
}

bool CEffect::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    return fillPinProperties(index, properties, "Vstx %1d");
}

void CEffect::resume() { wantEvents(1); }

void CEffect::suspend() {}

void CEffect::setSampleRate(float rate) { AudioEffectX::setSampleRate(rate); }

// -------------------------------------------------------------- parameters

float CEffect::loadValue(const float& v) {
    return std::atomic_ref<float>(const_cast<float&>(v)).load(std::memory_order_relaxed);
}

void CEffect::storeValue(float& v, float value) {
    std::atomic_ref<float>(v).store(value, std::memory_order_relaxed);
}

VstInt32 CEffect::currentProgramIndex() const {
    return std::atomic_ref<VstInt32>(const_cast<VstInt32&>(curProgram)).load(std::memory_order_relaxed);
}

void CEffect::setParameter(VstInt32 index, float value) {
    int stage = 0;
    try {
        if (isParameterIndex(index)) {
            storeValue(currentValues.values[index], value);
            const VstInt32 program = currentProgramIndex();
            if (isProgramIndex(program))
                storeValue(programs[program].values[index], value);
        }
        settingsDirty.store(true, std::memory_order_relaxed);
        if (editor != nullptr) {
            stage = 4;
            editor->setParameter(index, value);
        }
    } catch (...) {
        char text[256];
        std::snprintf(text, sizeof text, "CEffect::setParameter function!\nDEBUG INFO: %d\nID: %d\nValue: %2.5f\n",
                      stage, static_cast<int>(index), static_cast<double>(value));
        reportError(text);
    }
}

float CEffect::getParameter(VstInt32 index) {
    return isParameterIndex(index) ? loadValue(currentValues.values[index]) : 0.0f;
}

void CEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    try {
        if (audioMaster != nullptr)
            audioMaster(&cEffect, audioMasterAutomate, index, 0, nullptr, value);
    } catch (...) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "CEffect::setParameterAutomated function!\nPlugin Host has a problem!\nID: %d\nValue: %2.5f\n",
                      static_cast<int>(index), static_cast<double>(value));
        reportError(text);
    }
}

void CEffect::getParameterName(VstInt32 index, char* text) {
    if (isParameterIndex(index))
        copyHostText(text, kParamInfo[index].name);
}

void CEffect::getParameterLabel(VstInt32 index, char* text) {
    if (isParameterIndex(index))
        copyHostText(text, kParamInfo[index].name);
}

void CEffect::getParameterDisplay(VstInt32 index, char* text) {
    if (isParameterIndex(index))
        std::snprintf(text, kHostTextCapacity, "%2.5f", static_cast<double>(getParameter(index)));
}

bool CEffect::canParameterBeAutomated(VstInt32 index) {
    return isParameterIndex(index) && kParamInfo[index].automatable;
}

// ---------------------------------------------------------------- programs

VstInt32 CEffect::getProgram() { return currentProgramIndex(); }

void CEffect::setProgram(VstInt32 program) {
    if (!isProgramIndex(program))
        return;
    std::atomic_ref<VstInt32>(curProgram).store(program, std::memory_order_relaxed);
    for (VstInt32 i = 0; i < kNumParams; ++i)
        setParameter(i, loadValue(programs[program].values[i]));
}

void CEffect::setProgramName(char* name) {
    const VstInt32 program = currentProgramIndex();
    if (!isProgramIndex(program))
        return;
    // The field holds 27 characters and the terminator; a longer name is cut.
    ProgramRecord& record = programs[program];
    const size_t length = strnlen(name, kProgramNameSize - 1);
    std::memcpy(record.name, name, length);
    record.name[length] = 0;
}

void CEffect::getProgramName(char* name) {
    const VstInt32 program = currentProgramIndex();
    if (isProgramIndex(program))
        std::memcpy(name, programs[program].name, strnlen(programs[program].name, kProgramNameSize - 1) + 1);
}

bool CEffect::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) {
    (void)category;
    if (!isProgramIndex(index))
        return false;
    std::memcpy(text, programs[index].name, strnlen(programs[index].name, kProgramNameSize - 1) + 1);
    return true;
}

bool CEffect::copyProgram(VstInt32 destination) {
    const VstInt32 program = currentProgramIndex();
    if (!isProgramIndex(destination) || !isProgramIndex(program))
        return false;
    if (destination != program) {
        std::memcpy(programs[destination].name, programs[program].name, kProgramNameSize);
        for (int i = 0; i < kNumParams; ++i)
            storeValue(programs[destination].values[i], loadValue(programs[program].values[i]));
    }
    return true;
}

bool CEffect::programRecord(VstInt32 index, ProgramRecord& out) const {
    if (!isProgramIndex(index))
        return false;
    std::memcpy(out.name, programs[index].name, kProgramNameSize);
    for (int i = 0; i < kNumParams; ++i)
        out.values[i] = loadValue(programs[index].values[i]);
    return true;
}

// -------------------------------------------------------------- processing

void CEffect::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    (void)inputs, (void)outputs, (void)sampleFrames;
}

void CEffect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    (void)inputs, (void)outputs, (void)sampleFrames;
}
