// The effect object the host drives: identity, parameters, programs, block
// processing and the delayed meter delivery to the editor.
#pragma once

#include "contract/meter_listener.h"
#include "engine/engine.h"
#include "plugin/meter_queue.h"
#include "plugin/programs.h"
#include "vst/audioeffect.h"

#include <atomic>
#include <cstdint>

class CEffect : public AudioEffectX {
public:
    explicit CEffect(audioMasterCallback audioMaster);
    ~CEffect() override;

    // --- identity and capabilities
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return 1; }
    VstInt32 canDo(char* text) override;
    VstInt32 processEvents(VstEvents* events) override;
    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    void resume() override;
    void suspend() override;
    void setSampleRate(float rate) override;

    // --- parameters
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setParameterAutomated(VstInt32 index, float value) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    bool canParameterBeAutomated(VstInt32 index) override;

    // --- programs
    void setProgram(VstInt32 program) override;
    VstInt32 getProgram() override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool copyProgram(VstInt32 destination) override;

    // effVendorSpecific with kVendorMeterListener registers a host's meter
    // listener (contract/meter_listener.h); everything else goes to the base.
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // --- processing
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;

    // For tests and the command-line host: a copy of program `index`.
    bool programRecord(VstInt32 index, ProgramRecord& out) const;
    bool isSettingsDirty() const { return settingsDirty.load(std::memory_order_relaxed); }
    // False when the engine's state block could not be allocated; such an
    // effect is never handed to a host.
    bool hasEngineState() const { return engineState != nullptr; }
    // For tests on the audio thread: the engine state the callbacks run on,
    // and the meter queue.
    const EngineState* engineStateView() const { return engineState; }
    const MeterQueue& meterQueueView() const { return meterQueue; }

private:
    // Single 32-bit stores and loads shared between the host's threads.
    static float loadValue(const float& v);
    static void storeValue(float& v, float value);
    VstInt32 currentProgramIndex() const;

    using EngineBlockFunction = void (*)(const float*, const float*, float*, float*, int32_t, EngineState*);
    void processBlock(float** inputs, float** outputs, VstInt32 sampleFrames, EngineBlockFunction engineBlock);
    // makeEngineSettings from the current values, engineApplySettings on the state.
    void applyCurrentSettings();
    void deliverMeters(const MeterSnapshot& snapshot);
    void loadFactoryBank();

    // Set (release) by every setParameter; exchanged for false (acquire)
    // before a block reads the values, so a change that lands while the
    // settings are being applied leaves the flag set for the next block.
    std::atomic<bool> settingsDirty{false};
    ProgramRecord programs[kNumPrograms];
    ProgramRecord currentValues;
    EngineState* engineState = nullptr; // owned, engineStateBytes zero-filled bytes
    uint32_t engineStateBytes = 0;
    const unsigned char* factoryBank = nullptr; // the bank resource, read only, not owned
    MeterQueue meterQueue;
    MeterListener meterListener{nullptr, nullptr}; // a host's copy of the meter values, or none
};
