#include "plugin/CEffect.h"

#include "contract/meter_table.h"
#include "engine/denormals.h"
#include "platform/platform.h"
#include "plugin/editor_factory.h"
#include "plugin/factory_bank.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Texts handed to host buffers are bounded by this size (terminator
// included). Hosts pass at least this much for names, labels and displays;
// the longest text written in normal use is eleven bytes.
constexpr size_t kHostTextCapacity = 32;

void copyHostText(char* destination, const char* source) {
    std::snprintf(destination, kHostTextCapacity, "%s", source);
}

void reportError(const char* text) { platform::showMessageBox("Error", text); }

// The delay of the meter values when the host reports no output latency.
constexpr VstInt32 kDefaultMeterDelay = 15000;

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

    // The engine's state block, zero-filled, and a first settings application
    // from the current values (all 0.0 here).
    engineStateBytes = engineStateSize();
    if (engineStateBytes != 0) {
        void* block = ::operator new(engineStateBytes, std::nothrow);
        if (block != nullptr) {
            std::memset(block, 0, engineStateBytes);
            engineState = static_cast<EngineState*>(block);
        }
    }
    {
        ScopedDenormalGuard denormalGuard; // the engine computes in one mode wherever it is called from
        applyCurrentSettings();
    }
    settingsDirty.store(false, std::memory_order_relaxed);

    loadFactoryBank();

    // Program 0 becomes current, then every parameter takes its default
    // (written through into program 0, which keeps its name).
    curProgram = 0;
    for (VstInt32 i = 0; i < kNumParams; ++i)
        setParameter(i, programs[0].values[i]);
    for (VstInt32 i = 0; i < kNumParams; ++i)
        setParameter(i, kParamInfo[i].defaultValue);

    setEditor(createEffectEditor(this));
}

// The meter queue frees its entries, queued or not, with its pool; the base
// class destroys the editor.
CEffect::~CEffect() { ::operator delete(engineState); }

void CEffect::loadFactoryBank() {
    const platform::ResourceBytes bank =
        platform::findResource(gModuleHandle, kFactoryBankResourceType, kFactoryBankResourceId);
    if (!bank)
        return;
    factoryBank = bank.data;
    loadProgramBank(bank.data, bank.size, programs, kNumPrograms);
}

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

// Events are asked for and never read. The queue, the engine state and the
// settings flag stay as they are.
void CEffect::resume() { wantEvents(1); }

// The meters and lights go to rest; the peak lights fall back by themselves,
// and queued meter values are delivered once processing continues.
void CEffect::suspend() {
    for (const MeterInfo& meter : kMeterTable)
        if (meter.restsOnSuspend)
            setParameter(meter.number, meter.restingValue);
}

// Applies the settings at once, whatever the flag says, and leaves the flag.
void CEffect::setSampleRate(float rate) {
    AudioEffectX::setSampleRate(rate);
    ScopedDenormalGuard denormalGuard;
    applyCurrentSettings();
}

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
        settingsDirty.store(true, std::memory_order_release);
        if (editor != nullptr) {
            stage = 4;
            editor->setParameter(index, value);
        }
        if (index < 0 && meterListener.deliver != nullptr)
            meterListener.deliver(meterListener.context, index, value);
    } catch (...) {
        char text[256];
        std::snprintf(text, sizeof text, "CEffect::setParameter function!\nDEBUG INFO: %d\nID: %d\nValue: %2.5f\n",
                      stage, static_cast<int>(index), static_cast<double>(value));
        reportError(text);
    }
}

VstIntPtr CEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    if (opcode == effVendorSpecific && index == kVendorMeterListener) {
        const auto* listener = static_cast<const MeterListener*>(ptr);
        meterListener = listener != nullptr ? *listener : MeterListener{nullptr, nullptr};
        return 1;
    }
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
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

void CEffect::applyCurrentSettings() {
    if (engineState == nullptr)
        return;
    float values[kNumParams];
    for (int i = 0; i < kNumParams; ++i)
        values[i] = loadValue(currentValues.values[i]);
    const EngineSettings settings = makeEngineSettings(values);
    engineApplySettings(&settings, engineState);
}

void CEffect::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    processBlock(inputs, outputs, sampleFrames, engineProcess);
}

void CEffect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    processBlock(inputs, outputs, sampleFrames, engineProcessReplacing);
}

void CEffect::processBlock(float** inputs, float** outputs, VstInt32 sampleFrames,
                           EngineBlockFunction engineBlock) {
    if (engineState == nullptr)
        return;
    MeterSnapshot snapshot{};
    {
        // The engine runs with subnormal results flushed to zero; the host's
        // floating-point mode is back in place before anything else is called.
        ScopedDenormalGuard denormalGuard;
        // 1. Changed parameters reach the engine at the block start. The flag
        //    is cleared before the values are read, so a change made while
        //    they are read is applied again at the next block.
        if (settingsDirty.exchange(false, std::memory_order_acq_rel))
            applyCurrentSettings();
        // 2. The chain over the block.
        engineBlock(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames, engineState);
        // 3. The block's meter values.
        engineQuery(snapshot.values, kQueryMeters, engineState);
    }

    // 4. They are due once the host's output latency has been processed.
    const VstInt32 latency = getOutputLatency();
    // 5. Queued at the end. The pool grows when it is short, so a snapshot is
    //    lost only when no memory can be had at all.
    if (MeterQueueEntry* entry = meterQueue.acquire()) {
        entry->snapshot = snapshot;
        entry->countdown = latency == 0 ? kDefaultMeterDelay : latency;
        meterQueue.append(entry);
    }
    // 6. At most one due entry per callback goes to the editor.
    MeterQueueEntry* oldest = meterQueue.first();
    if (oldest != nullptr && oldest->countdown <= 0) {
        deliverMeters(oldest->snapshot);
        meterQueue.release(oldest);
    }
    // 7. This block's samples count for every waiting entry, the new one included.
    meterQueue.countDown(sampleFrames);
}

// Seventeen setParameter calls, meter numbers -1 to -17 in order. Each sets
// the settings flag, so the next block applies the settings again.
void CEffect::deliverMeters(const MeterSnapshot& snapshot) {
    for (VstInt32 number = kFirstMeterNumber; number >= kLastMeterNumber; --number)
        setParameter(number, meterValueForNumber(snapshot, number));
}
