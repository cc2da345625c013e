// The effect without a plug-in format: the 39 parameter values, the 64
// programs with the factory bank, the settings-changed flag, block processing
// under the denormal guard and the meter queue with its delivery. Each format
// adapter (VST 2: Vst2Effect; LV2: formats/lv2) owns one EffectCore and maps its
// host's calls onto it; nothing here knows a host's types.
//
// Threads and what may be called from where:
//  - processBlock: one thread at a time, the host's audio thread. It calls
//    the EffectCoreHost it is given on that same thread, and is the only user
//    of the meter queue and the only one to touch the engine state while
//    processing runs (setProcessing).
//  - applySettingsNow, setProcessing: the thread that configures the effect;
//    applySettingsNow applies at once only while processing is stopped.
//  - setValue, value, currentProgram, selectProgram, program names and
//    records: any thread, concurrently with processBlock. Values and the
//    program index are single 32-bit stores and loads (std::atomic_ref), the
//    settings flag is an atomic; a change is picked up by the next block.
//    Program names are plain bytes: change them only from one thread
//    (the host's UI or configuration thread).
//  - The constructor and destructor: while nothing else runs.
// Nothing on the processBlock path allocates, locks or prints once the meter
// queue's pool holds the host's latency in blocks (see meter_queue.h).
#pragma once

#include "engine/engine.h"
#include "plugin/meter_queue.h"
#include "plugin/programs.h"

#include <atomic>
#include <cstdint>

// What processBlock asks of the format adapter, on the audio thread.
class EffectCoreHost {
  public:
    // The host's output latency in samples; 0 when it reports none. Asked
    // once per block, after the engine ran.
    virtual int32_t outputLatency() = 0;
    // One meter value on its way to the panel: meter numbers -1..-17, in that
    // order, all seventeen for one delivered snapshot.
    virtual void deliverMeterValue(int32_t meterNumber, float value) = 0;
    // Whether anything takes meter values now (an open panel, a host's meter
    // listener). When nothing does, the block's meter values are not read
    // (its queue entry carries only its due time), and a due entry leaves the
    // queue without the seventeen calls, marking the settings changed as a
    // delivered value does. Asked once per block, before the host's latency.
    virtual bool meterValuesListened() { return true; }

  protected:
    ~EffectCoreHost() = default;
};

class EffectCore {
  public:
    // 64 "Default" programs, the engine state (zero-filled) with a first
    // settings application from all-zero values, then the factory bank
    // loaded from the module's resources. Current values are all 0.0 and
    // program 0 is current; the adapter then sets every parameter (its
    // host's order of calls), which leaves the settings flag set.
    EffectCore();
    ~EffectCore();
    EffectCore(const EffectCore&) = delete;
    EffectCore& operator=(const EffectCore&) = delete;

    // False when the engine's state block could not be allocated; such an
    // effect is never handed to a host.
    bool hasEngineState() const { return engineState != nullptr; }

    // --- values (any thread)
    // Stores `value` (unclamped) as parameter `index` of the current values
    // and of the current program when `index` is 0..38, and marks the
    // settings changed for any index (meter numbers included: the next block
    // applies the settings again).
    void setValue(int32_t index, float value);
    // The current value of parameter `index`; 0.0 for any other index.
    float value(int32_t index) const;
    bool isSettingsDirty() const { return settingsDirty.load(std::memory_order_relaxed); }

    // --- programs (any thread; names from one thread only)
    int32_t currentProgram() const;
    // Makes `program` current without touching any value; false (nothing
    // changed) for an index outside 0..63. The adapter then sets every
    // parameter to the program's values.
    bool selectProgram(int32_t program);
    // Value `index` of program `program` (0.0 out of range).
    float programValue(int32_t program, int32_t index) const;
    // The current program's name cut to 27 characters.
    void setCurrentProgramName(const char* name);
    // Copies the name of `program` with its terminator into `text` (room for
    // kProgramNameSize bytes); false for an index outside 0..63.
    bool programName(int32_t program, char* text) const;
    // The current program's name and values into `destination`.
    bool copyCurrentProgramTo(int32_t destination);
    bool programRecord(int32_t program, ProgramRecord& out) const;
    // The bank resource's bytes, or nullptr when the module has none.
    const unsigned char* factoryBankBytes() const { return factoryBank; }

    // --- the host's sample rate (while processing is stopped)
    // Fixed44100 (the VST 2 build, and the start of every effect): the chain
    // as at 44100 Hz whatever the host's rate, and the meters 15000 samples
    // late when the host reports no output latency. HostRate (LV2, CLAP,
    // VST 3): the chain at `sampleRate` with its times and frequencies kept
    // (engineSetRate, 22050..192000 Hz; at 44100 Hz the same bits as
    // Fixed44100), and the meters of a block delivered at once when the host
    // reports no output latency. Builds the rate's tables and applies the
    // settings again: call it from the thread that configures the effect,
    // before processing starts (an LV2 instantiate, a CLAP activate); while
    // processing runs (a host that changes the rate of a running effect) the
    // next block makes the change, on the audio thread, once. False when the
    // rate's block could not be allocated (the effect then stays as it was).
    enum class RateMode { Fixed44100, HostRate };
    bool setRate(double sampleRate, RateMode mode);

    // --- processing (audio thread)
    enum class Output { Accumulate, Replace };
    // One block: changed settings applied at its start, the chain over it,
    // its meter snapshot queued for the host's output latency (15000 samples
    // when the host reports none), and at most one due snapshot delivered to
    // `host` as seventeen meter values. Inputs may be the outputs.
    void processBlock(const float* const* inputs, float* const* outputs, int32_t frames, Output output,
                      EffectCoreHost& host);
    // The same block in parts, for hosts that change parameters inside a
    // block: processPart for each stretch of samples in order (changed
    // settings applied at the start of each, so a value set between two parts
    // takes effect exactly at the second one's first sample), then
    // finishBlock once with the block's whole length for the meter work.
    // processBlock is one processPart and, unless the part was skipped
    // (false: no engine state or no buffers), finishBlock.
    bool processPart(const float* const* inputs, float* const* outputs, int32_t frames, Output output);
    void finishBlock(int32_t frames, EffectCoreHost& host);
    // makeEngineSettings from the current values and engineApplySettings,
    // under the denormal guard, whatever the flag says; the flag is left.
    // While processing runs this is done by the next block instead.
    void applySettingsNow();
    // Processing starts (true: blocks may run on the audio thread from now
    // on) or has stopped (false).
    void setProcessing(bool running) { processing.store(running); }

    // For tests on the audio thread.
    const EngineState* engineStateView() const { return engineState; }
    const MeterQueue& meterQueueView() const { return meterQueue; }

  private:
    // The current values to the engine, when they differ from the values
    // applied last (re-applying those changes nothing) or when forced.
    void applyCurrentSettings(bool force);
    void loadFactoryBank();
    void deliverMeters(const MeterSnapshot& snapshot, EffectCoreHost& host);

    // Set (release) by every setValue; exchanged for false (acquire) before a
    // block reads the values, so a change that lands while the settings are
    // being applied leaves the flag set for the next block.
    std::atomic<bool> settingsDirty{false};
    // Set (release) by every setValue of a parameter index, exchanged for
    // false (acquire) by the block that looks at the values: meter values set
    // the settings flag but change no value.
    std::atomic<bool> valuesTouched{true};
    // The values the engine state was last given (bit patterns); a NaN among
    // them never equals what the engine holds, so then every flagged block
    // applies them again, as it always did.
    uint32_t appliedValueBits[kNumParams] = {};
    bool settingsApplied = false;
    bool appliedNaN = false;
    // Between setProcessing(true) and (false); applySettingsNow then leaves
    // the application to the next block.
    std::atomic<bool> processing{false};
    std::atomic<bool> applicationPending{false};
    int32_t curProgram = 0; // single stores and loads (std::atomic_ref)
    ProgramRecord programs[kNumPrograms];
    ProgramRecord currentValues;
    EngineState* engineState = nullptr; // owned, engineStateBytes zero-filled bytes
    EngineRate* engineRate = nullptr;   // owned; in use in HostRate mode
    bool hostRate = false;
    // A rate change asked for while processing runs: written before the flag
    // is set (release), read by the block that exchanges it (acquire).
    std::atomic<bool> ratePending{false};
    std::atomic<double> pendingRate{44100.0};
    std::atomic<bool> pendingHostRate{false};
    uint32_t engineStateBytes = 0;
    const unsigned char* factoryBank = nullptr; // the bank resource, read only, not owned
    MeterQueue meterQueue;
};

// The delay of the meter values when the host reports no output latency.
constexpr int32_t kDefaultMeterDelay = 15000;

// Samples until a block's snapshot is due, from the host's latency answer: 0
// means none reported; a negative answer is due at once; anything beyond the
// queue's longest delay (no real output path is longer) is taken as that.
constexpr int32_t meterDelay(int32_t latency) {
    return latency == 0 ? kDefaultMeterDelay : (latency > kMaxMeterDelay ? kMaxMeterDelay : latency);
}
