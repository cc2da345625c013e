#include "formats/vst2/vst2_effect.h"

#include "contract/content_scale.h"
#include "contract/meter_table.h"
#include "formats/vst2/editor_factory.h"
#include "platform/platform.h"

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

void reportError(const char* text) {
    platform::showMessageBox("Error", text);
}

// Out of line, so that setParameter, called 17 times a block for the meter
// values, keeps a small frame.
[[gnu::noinline]] void reportSetParameterFailure(int stage, VstInt32 index, float value) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "CEffect::setParameter function!\nDEBUG INFO: %d\nID: %d\nValue: %2.5f\n", stage,
                  static_cast<int>(index), static_cast<double>(value));
    reportError(text);
}

bool fillPinProperties(VstInt32 index, VstPinProperties* properties, const char* format) {
    if (index < 0 || index > 1 || properties == nullptr)
        return false;
    std::snprintf(properties->label, sizeof properties->label, format, index + 1);
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

// The AEffect record's dispatcher entry. It never lets an exception reach
// the host. A host may close the plug-in from inside a callback that the
// plug-in made during another dispatcher call (the panel's drag loop, inside
// effEditIdle, calls audioMasterAutomate). The editor is then closed at
// once, which ends the drag, and the effect is destroyed when the outermost
// dispatcher call returns, so that nothing still running on it is freed
// under its feet.
VstIntPtr VST_CALLBACK dispatchEntry(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                     float opt) {
    // Only Vst2Effect installs this entry.
    auto* effect = static_cast<Vst2Effect*>(AudioEffect::fromAeffect(e));
    if (effect == nullptr)
        return 0;
    VstIntPtr answer = 0;
    effect->enterDispatch();
    try {
        if (opcode == effClose) {
            effect->dispatcher(opcode, index, value, ptr, opt);
            effect->requestClose();
            answer = 1;
        } else {
            answer = effect->dispatcher(opcode, index, value, ptr, opt);
        }
    } catch (...) {
        answer = opcode == effClose ? 1 : 0;
    }
    if (effect->leaveDispatch())
        delete effect;
    return answer;
}

} // namespace

// The core has made the programs, the engine state with its first settings
// application and the factory bank.
Vst2Effect::Vst2Effect(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParams) {
    cEffect.dispatcher = dispatchEntry;
    setNumInputs(2);
    setNumOutputs(2);
    canMono();
    canProcessReplacing();
    setUniqueID(fourCharCode("hMtz"));

    // Program 0 becomes current, then every parameter takes its default
    // (written through into program 0, which keeps its name).
    core.selectProgram(0);
    for (VstInt32 i = 0; i < kNumParams; ++i)
        setParameter(i, core.programValue(0, i));
    for (VstInt32 i = 0; i < kNumParams; ++i)
        setParameter(i, kParamInfo[i].defaultValue);

    setEditor(createEffectEditor(this));
}

// The editor goes first, while the core it reads and the bookkeeping of its
// fallback passes are still whole; then the core frees its engine state and
// queue.
Vst2Effect::~Vst2Effect() {
    delete editor;
    editor = nullptr;
}

void Vst2Effect::requestClose() {
    closeRequested.store(true);
    if (editor != nullptr)
        editor->close();
}

// ---------------------------------------------------------------- identity

bool Vst2Effect::getEffectName(char* name) {
    copyHostText(name, "Effect");
    return true;
}

bool Vst2Effect::getVendorString(char* text) {
    copyHostText(text, "Vendor String");
    return true;
}

bool Vst2Effect::getProductString(char* text) {
    copyHostText(text, "Effect Demo");
    return true;
}

VstInt32 Vst2Effect::canDo(char* text) {
    (void)text;
    return -1;
}

VstInt32 Vst2Effect::processEvents(VstEvents* events) {
    (void)events;
    return 1;
}

bool Vst2Effect::getInputProperties(VstInt32 index, VstPinProperties* properties) {
    return fillPinProperties(index, properties, "My %1d In");
}

bool Vst2Effect::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    return fillPinProperties(index, properties, "Vstx %1d");
}

// Events are asked for and never read. The queue, the engine state and the
// settings flag stay as they are.
// From here until the next suspend, blocks may run on the audio thread.
void Vst2Effect::resume() {
    core.setProcessing(true);
    wantEvents(1);
}

// The meters and lights go to rest; the peak lights fall back by themselves,
// and queued meter values are delivered once processing continues.
void Vst2Effect::suspend() {
    core.setProcessing(false);
    for (const MeterInfo& meter : kMeterTable)
        if (meter.restsOnSuspend)
            setParameter(meter.number, meter.restingValue);
}

// Applies the settings at once, whatever the flag says, and leaves the flag;
// while resumed (hosts should not, but some change the rate when the device
// changes) the next block applies them, so that only the audio thread
// touches the engine state.
void Vst2Effect::setSampleRate(float rate) {
    AudioEffectX::setSampleRate(rate);
    if (chainAtHostRate)
        core.setRate(rate, EffectCore::RateMode::HostRate);
    else
        core.applySettingsNow();
}

// -------------------------------------------------------------- parameters

void Vst2Effect::setParameter(VstInt32 index, float value) {
    int stage = 0;
    try {
        core.setValue(index, value);
        if (editor != nullptr) {
            stage = 4;
            editor->setParameter(index, value);
        }
        if (index < 0 && meterListener.deliver != nullptr)
            meterListener.deliver(meterListener.context, index, value);
    } catch (...) {
        reportSetParameterFailure(stage, index, value);
    }
}

VstIntPtr Vst2Effect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    if (opcode == effVendorSpecific && index == kVendorMeterListener) {
        const auto* listener = static_cast<const MeterListener*>(ptr);
        meterListener = listener != nullptr ? *listener : MeterListener{nullptr, nullptr};
        return 1;
    }
    if (opcode == effVendorSpecific && index == kVendorContentScale && value == kVendorContentScaleValue)
        return editor != nullptr && editor->setContentScale(opt) ? 1 : 0;
    if (opcode == effVendorSpecific && index == kVendorEngineRate) {
        chainAtHostRate = value != 0;
        const bool done = core.setRate(getSampleRate(), chainAtHostRate ? EffectCore::RateMode::HostRate
                                                                        : EffectCore::RateMode::Fixed44100);
        if (!done)
            chainAtHostRate = false;
        return done ? 1 : 0;
    }
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
}

float Vst2Effect::getParameter(VstInt32 index) {
    return core.value(index);
}

void Vst2Effect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    try {
        if (audioMaster != nullptr)
            audioMaster(&cEffect, audioMasterAutomate, index, 0, nullptr, value);
    } catch (...) {
        char text[256];
        std::snprintf(
            text, sizeof text,
            "CEffect::setParameterAutomated function!\nPlugin Host has a problem!\nID: %d\nValue: %2.5f\n",
            static_cast<int>(index), static_cast<double>(value));
        reportError(text);
    }
}

void Vst2Effect::getParameterName(VstInt32 index, char* text) {
    if (isParameterIndex(index))
        copyHostText(text, kParamInfo[index].name);
}

void Vst2Effect::getParameterLabel(VstInt32 index, char* text) {
    if (isParameterIndex(index))
        copyHostText(text, kParamInfo[index].name);
}

void Vst2Effect::getParameterDisplay(VstInt32 index, char* text) {
    if (isParameterIndex(index))
        std::snprintf(text, kHostTextCapacity, "%2.5f", static_cast<double>(getParameter(index)));
}

bool Vst2Effect::canParameterBeAutomated(VstInt32 index) {
    return isParameterIndex(index) && kParamInfo[index].automatable;
}

// ---------------------------------------------------------------- programs

VstInt32 Vst2Effect::getProgram() {
    return core.currentProgram();
}

void Vst2Effect::setProgram(VstInt32 program) {
    float before[kNumParams];
    for (VstInt32 i = 0; i < kNumParams; ++i)
        before[i] = core.value(i);
    if (!core.selectProgram(program))
        return;
    for (VstInt32 i = 0; i < kNumParams; ++i)
        setParameter(i, core.programValue(program, i));
    // Every parameter may have changed: the host reads them again (its
    // generic controls, automation lanes and saved values follow).
    if (audioMaster != nullptr)
        audioMaster(&cEffect, audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f);
    // Only for a change the host asked for itself: one it makes from inside
    // a callback of ours (a panel's gesture under way) is the host's own
    // doing, and calls inside a gesture would count as the user's.
    if (dispatchCallsRunning() <= 1)
        tellHostChangedValues(before);
}

// Hosts that do not read the values again on audioMasterUpdateDisplay
// (Ardour 7) learn each changed one the way a panel change tells them:
// audioMasterAutomate with the value, outside any begin/end edit, so that
// nothing counts as a user's gesture (hosts record automation in Touch and
// Latch only inside one). The values are the current ones at each call: a
// host may change the program again from inside a call.
void Vst2Effect::tellHostChangedValues(const float (&before)[kNumParams]) {
    if (audioMaster == nullptr)
        return;
    // A host that closes the effect from inside a call hears no more.
    for (VstInt32 i = 0; i < kNumParams && !isCloseRequested(); ++i) {
        const float value = core.value(i);
        if (std::memcmp(&value, &before[i], sizeof value) == 0)
            continue;
        try {
            audioMaster(&cEffect, audioMasterAutomate, i, 0, nullptr, value);
        } catch (...) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "CEffect::setParameterAutomated function!\nPlugin Host has a problem!\nID: "
                          "%d\nValue: %2.5f\n",
                          static_cast<int>(i), static_cast<double>(value));
            reportError(text);
        }
    }
}

void Vst2Effect::setProgramName(char* name) {
    core.setCurrentProgramName(name);
}

void Vst2Effect::getProgramName(char* name) {
    core.programName(core.currentProgram(), name);
}

bool Vst2Effect::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) {
    (void)category;
    return core.programName(index, text);
}

bool Vst2Effect::copyProgram(VstInt32 destination) {
    return core.copyCurrentProgramTo(destination);
}

bool Vst2Effect::programRecord(VstInt32 index, ProgramRecord& out) const {
    return core.programRecord(index, out);
}

// -------------------------------------------------------------- processing

void Vst2Effect::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    core.processBlock(inputs, outputs, sampleFrames, EffectCore::Output::Accumulate, *this);
}

void Vst2Effect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    core.processBlock(inputs, outputs, sampleFrames, EffectCore::Output::Replace, *this);
}
