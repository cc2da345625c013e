// The effect object the host drives: identity, parameters, programs, block
// processing, the delayed meter delivery to the editor, and the dispatcher
// entry that defers the host's effClose to the end of the outermost call.
#pragma once

#include "contract/engine_rate.h"
#include "contract/meter_listener.h"
#include "plugin/effect_core.h"
#include "vst/audioeffect.h"

#include <atomic>
#include <cstdint>

// The VST 2 adapter over EffectCore: the host's opcodes and callback mapped
// onto the core's values, programs and block processing.
class Vst2Effect : public AudioEffectX, private EffectCoreHost {
  public:
    explicit Vst2Effect(audioMasterCallback audioMaster);
    ~Vst2Effect() override;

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
    // listener (contract/meter_listener.h), with kVendorEngineRate runs the
    // chain at the host's rate (contract/engine_rate.h); everything else goes
    // to the base.
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // The dispatcher entry's bookkeeping of calls under way (the host's
    // dispatcher calls and the panel's fallback passes, see Vst2Editor), for
    // an effClose that arrives while another call is still running (from a
    // host callback made inside it): requestClose() closes the editor at once
    // and leaveDispatch() answers true when the outermost call has returned
    // and the effect is to be destroyed.
    void enterDispatch() { dispatchDepth.fetch_add(1); }
    bool leaveDispatch() { return dispatchDepth.fetch_sub(1) == 1 && closeRequested.load(); }
    void requestClose();
    // Dispatcher calls under way (0 outside any; 1 inside a host's own call).
    int dispatchCallsRunning() const { return dispatchDepth.load(); }
    // Whether the host has closed the effect (its deletion may still wait).
    bool isCloseRequested() const { return closeRequested.load(); }

    // --- processing
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;

    // For tests and the command-line host: a copy of program `index`.
    bool programRecord(VstInt32 index, ProgramRecord& out) const;
    bool isSettingsDirty() const { return core.isSettingsDirty(); }
    // False when the engine's state block could not be allocated; such an
    // effect is never handed to a host.
    bool hasEngineState() const { return core.hasEngineState(); }
    // For tests on the audio thread: the engine state the callbacks run on,
    // and the meter queue.
    const EngineState* engineStateView() const { return core.engineStateView(); }
    const MeterQueue& meterQueueView() const { return core.meterQueueView(); }

  private:
    // audioMasterAutomate for every value that differs from `before`.
    void tellHostChangedValues(const float (&before)[kNumParams]);

    // EffectCoreHost, on the audio thread during a block: the host's output
    // latency, and the meter values through setParameter to the editor.
    int32_t outputLatency() override { return getOutputLatency(); }
    void deliverMeterValue(int32_t meterNumber, float value) override { setParameter(meterNumber, value); }
    // An open panel or a host's meter listener.
    bool meterValuesListened() override {
        return meterListener.deliver != nullptr || (editor != nullptr && editor->wantsMeterValues());
    }

    EffectCore core;
    MeterListener meterListener{nullptr, nullptr}; // a host's copy of the meter values, or none
    bool chainAtHostRate = false;                  // asked for with kVendorEngineRate
    std::atomic<int> dispatchDepth{0};
    std::atomic<bool> closeRequested{false};
};
