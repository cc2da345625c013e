// The effect as a VST 3 plug-in: one object that is both the processor and
// the edit controller (a single-component effect: the component answers the
// controller's interfaces itself and names no controller class). It holds
// the format-free EffectCore and, from initialize to its end, the panel.
//
// Interfaces: IComponent, IAudioProcessor, IProcessContextRequirements,
// IAudioPresentationLatency, IEditController, IUnitInfo; createView makes the
// IPlugView (vst3_view.h).
//
// Two sets of values, as the format keeps them apart:
//  - the processor's: the core's values, current program and the bypass,
//    changed only by parameter changes inside process (applied at their
//    sample: the block is processed in parts) and by IComponent::setState;
//  - the controller's: what getParamNormalized answers, the panel shows and
//    the saved state holds, changed by setParamNormalized, setComponentState,
//    IComponent::setState, the panel's edits (which also go to the host as
//    begin/perform/end edit, so that it hands them to the processor) and
//    the changes a block applies. So the state saved is each value's newest,
//    even when the host saves before a block took its last changes.
// A program change (the program parameter) sets all 39 values from the
// program on either side, and calls nothing back into the host: a host
// choosing a program expects no call from inside its own call. The host
// hears of the new values later, from the open panel's next timer pass
// (restartComponent with kParamValuesChanged), outside any call of its own.
//
// Threads: process on the host's audio thread; every other call on its UI
// thread. Values crossing between them are atomics; the panel's setParameter
// takes values from any thread.
#pragma once

#include "editor/panel_controller.h"
#include "formats/vst3/vst3_abi.h"
#include "formats/vst3/vst3_params.h"
#include "plugin/effect_core.h"

#include <atomic>
#include <cstdint>

class CEffectEditor;
class Vst3View;

// IComponent and IEditController both have getState and setState; these
// two give each its own name.
class Vst3ComponentSide : public vst3::IComponent {
  public:
    vst3::tresult VE_VST3_API setState(vst3::IBStream* state) final {
        return setComponentStateOfProcessor(state);
    }
    vst3::tresult VE_VST3_API getState(vst3::IBStream* state) final { return getComponentState(state); }
    virtual vst3::tresult setComponentStateOfProcessor(vst3::IBStream* state) = 0;
    virtual vst3::tresult getComponentState(vst3::IBStream* state) = 0;
};

class Vst3ControllerSide : public vst3::IEditController {
  public:
    vst3::tresult VE_VST3_API setState(vst3::IBStream* state) final { return setControllerState(state); }
    vst3::tresult VE_VST3_API getState(vst3::IBStream* state) final { return getControllerState(state); }
    virtual vst3::tresult setControllerState(vst3::IBStream* state) = 0;
    virtual vst3::tresult getControllerState(vst3::IBStream* state) = 0;
};

class Vst3Effect final : public Vst3ComponentSide,
                         public vst3::IAudioProcessor,
                         public vst3::IProcessContextRequirements,
                         public vst3::IAudioPresentationLatency,
                         public Vst3ControllerSide,
                         public vst3::IUnitInfo,
                         public EffectCoreHost,
                         public PanelController {
  public:
    Vst3Effect();
    Vst3Effect(const Vst3Effect&) = delete;
    Vst3Effect& operator=(const Vst3Effect&) = delete;

    // --- FUnknown
    vst3::tresult VE_VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VE_VST3_API addRef() override;
    vst3::uint32 VE_VST3_API release() override;

    // --- IPluginBase
    vst3::tresult VE_VST3_API initialize(vst3::FUnknown* context) override;
    vst3::tresult VE_VST3_API terminate() override;

    // --- IComponent
    vst3::tresult VE_VST3_API getControllerClassId(vst3::TUID classId) override;
    vst3::tresult VE_VST3_API setIoMode(vst3::IoMode mode) override;
    vst3::int32 VE_VST3_API getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
    vst3::tresult VE_VST3_API getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                         vst3::BusInfo& bus) override;
    vst3::tresult VE_VST3_API getRoutingInfo(vst3::RoutingInfo& inInfo, vst3::RoutingInfo& outInfo) override;
    vst3::tresult VE_VST3_API activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                          vst3::TBool state) override;
    vst3::tresult VE_VST3_API setActive(vst3::TBool state) override;
    vst3::tresult setComponentStateOfProcessor(vst3::IBStream* state) override;
    vst3::tresult getComponentState(vst3::IBStream* state) override;

    // --- IAudioProcessor
    vst3::tresult VE_VST3_API setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                                 vst3::SpeakerArrangement* outputs,
                                                 vst3::int32 numOuts) override;
    vst3::tresult VE_VST3_API getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                                vst3::SpeakerArrangement& arr) override;
    vst3::tresult VE_VST3_API canProcessSampleSize(vst3::int32 symbolicSampleSize) override;
    vst3::uint32 VE_VST3_API getLatencySamples() override { return 0; }
    vst3::tresult VE_VST3_API setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult VE_VST3_API setProcessing(vst3::TBool state) override;
    vst3::tresult VE_VST3_API process(vst3::ProcessData& data) override;
    // Silence in does not always give silence out, nor after any fixed time
    // (the drive's bias gives a steady output): the tail is infinite.
    vst3::uint32 VE_VST3_API getTailSamples() override { return vst3::kInfiniteTail; }

    // --- IProcessContextRequirements: the effect reads no transport or time.
    vst3::uint32 VE_VST3_API getProcessContextRequirements() override { return 0; }

    // --- IAudioPresentationLatency
    vst3::tresult VE_VST3_API setAudioPresentationLatencySamples(vst3::BusDirection dir, vst3::int32 busIndex,
                                                                 vst3::uint32 latencyInSamples) override;

    // --- IEditController
    vst3::tresult VE_VST3_API setComponentState(vst3::IBStream* state) override;
    vst3::tresult setControllerState(vst3::IBStream* state) override;
    vst3::tresult getControllerState(vst3::IBStream* state) override;
    vst3::int32 VE_VST3_API getParameterCount() override { return kVst3ParamCount; }
    vst3::tresult VE_VST3_API getParameterInfo(vst3::int32 paramIndex, vst3::ParameterInfo& info) override;
    vst3::tresult VE_VST3_API getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                                    vst3::String128 string) override;
    vst3::tresult VE_VST3_API getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                                    vst3::ParamValue& valueNormalized) override;
    vst3::ParamValue VE_VST3_API normalizedParamToPlain(vst3::ParamID id,
                                                        vst3::ParamValue valueNormalized) override;
    vst3::ParamValue VE_VST3_API plainParamToNormalized(vst3::ParamID id,
                                                        vst3::ParamValue plainValue) override;
    vst3::ParamValue VE_VST3_API getParamNormalized(vst3::ParamID id) override;
    vst3::tresult VE_VST3_API setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult VE_VST3_API setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* VE_VST3_API createView(vst3::FIDString name) override;

    // --- IUnitInfo: the root unit with the program list of 64 programs, and
    // one unit per panel section below it.
    vst3::int32 VE_VST3_API getUnitCount() override { return kVst3UnitCount; }
    vst3::tresult VE_VST3_API getUnitInfo(vst3::int32 unitIndex, vst3::UnitInfo& info) override;
    vst3::int32 VE_VST3_API getProgramListCount() override { return 1; }
    vst3::tresult VE_VST3_API getProgramListInfo(vst3::int32 listIndex, vst3::ProgramListInfo& info) override;
    vst3::tresult VE_VST3_API getProgramName(vst3::ProgramListID listId, vst3::int32 programIndex,
                                             vst3::String128 name) override;
    vst3::tresult VE_VST3_API getProgramInfo(vst3::ProgramListID, vst3::int32, vst3::FIDString,
                                             vst3::String128) override {
        return vst3::kResultFalse;
    }
    vst3::tresult VE_VST3_API hasProgramPitchNames(vst3::ProgramListID, vst3::int32) override {
        return vst3::kResultFalse;
    }
    vst3::tresult VE_VST3_API getProgramPitchName(vst3::ProgramListID, vst3::int32, vst3::int16,
                                                  vst3::String128) override {
        return vst3::kResultFalse;
    }
    vst3::UnitID VE_VST3_API getSelectedUnit() override { return vst3::kRootUnitId; }
    vst3::tresult VE_VST3_API selectUnit(vst3::UnitID unitId) override {
        return unitId >= 0 && unitId < kVst3UnitCount ? vst3::kResultTrue : vst3::kResultFalse;
    }
    vst3::tresult VE_VST3_API getUnitByBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 busIndex,
                                           vst3::int32 channel, vst3::UnitID& unitId) override;
    vst3::tresult VE_VST3_API setUnitProgramData(vst3::int32, vst3::int32, vst3::IBStream*) override {
        return vst3::kNotImplemented;
    }

    // --- EffectCoreHost (audio thread)
    int32_t outputLatency() override;
    void deliverMeterValue(int32_t meterNumber, float value) override;

    // --- PanelController (UI thread)
    float parameterValue(int32_t index) override;
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;
    void changeParameter(int32_t index, float value) override;

    // --- for the view (UI thread)
    CEffectEditor* panel() const { return editor; }
    // The view in use (at most one at a time), or nullptr.
    void viewGone(Vst3View* view);
    // Calls into the host from the panel under way right now: a view removed
    // from inside one closes the panel only once they have returned.
    int32_t panelCallsIntoHost() const { return hostCallDepth; }
    // From the view's timer: tells the host of values a program change set.
    void tellHostOfChangedValues();

  private:
    ~Vst3Effect();

    // Every value and the program from `state` to the controller's side and the panel.
    void showValues(const float* values, int32_t program);
    // Program `program` to the controller's values and the panel.
    void controllerTakesProgram(int32_t program);
    // One change for the processor's side at the current sample.
    void applyProcessorChange(vst3::ParamID id, vst3::ParamValue value);
    // Samples [from, to) of the block: the core's chain, or the input copied
    // while bypassed.
    void runPart(vst3::ProcessData& data, int32_t from, int32_t to);
    void metersToRest();

    std::atomic<vst3::uint32> refCount{1};
    bool initialized = false;
    bool active = false;
    bool mono = false; // the bus arrangement: mono in and out instead of stereo
    bool inputBusActive = true, outputBusActive = true;
    int32_t maxBlock = 0; // from setupProcessing; 0 before
    std::atomic<int32_t> presentationLatency{0};

    EffectCore core;
    std::atomic<bool> processorBypass{false}; // set by blocks and by IComponent::setState
    bool bypassedAtBlockEnd = false;

    // The controller's values (normalized doubles, any thread).
    std::atomic<double> controllerValues[kNumParams];
    std::atomic<double> controllerBypass{0.0};
    std::atomic<double> controllerProgram{0.0};

    vst3::IComponentHandler* handler = nullptr; // referenced
    CEffectEditor* editor = nullptr;            // from initialize to terminate
    Vst3View* view = nullptr;                   // not referenced: the view tells us when it goes
    bool editing[kNumParams] = {};
    int32_t hostCallDepth = 0;
    std::atomic<bool> valuesChangedUntold{false}; // by a program change
};
