#include "plugin/effect_core.h"

#include "contract/meter_table.h"
#include "engine/denormals.h"
#include "platform/platform.h"
#include "plugin/factory_bank.h"

#include <cstring>
#include <new>

namespace {

bool isProgramIndex(int32_t index) {
    return index >= 0 && index < kNumPrograms;
}

// Single 32-bit stores and loads shared between the host's threads.
float loadValue(const float& v) {
    return std::atomic_ref<float>(const_cast<float&>(v)).load(std::memory_order_relaxed);
}

void storeValue(float& v, float value) {
    std::atomic_ref<float>(v).store(value, std::memory_order_relaxed);
}

// Bit patterns, so that a value equals itself whatever it is.
uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
bool isNaNBits(uint32_t b) {
    return (b & 0x7fffffffu) > 0x7f800000u;
}

} // namespace

EffectCore::EffectCore() {
    for (ProgramRecord& p : programs)
        p = makeDefaultProgramRecord();
    currentValues = makeDefaultProgramRecord();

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
    applySettingsNow();
    settingsDirty.store(false, std::memory_order_relaxed);

    loadFactoryBank();
}

// The meter queue frees its entries, queued or not, with its pool.
EffectCore::~EffectCore() {
    ::operator delete(engineState);
    delete engineRate;
}

bool EffectCore::setRate(double sampleRate, RateMode mode) {
    if (mode == RateMode::HostRate) {
        if (engineRate == nullptr)
            engineRate = new (std::nothrow) EngineRate{};
        if (engineRate == nullptr)
            return false;
    }
    if (processing.load()) {
        pendingRate.store(sampleRate, std::memory_order_relaxed);
        pendingHostRate.store(mode == RateMode::HostRate, std::memory_order_relaxed);
        ratePending.store(true, std::memory_order_release);
        return true;
    }
    if (mode == RateMode::HostRate)
        engineSetRate(sampleRate, engineRate);
    hostRate = mode == RateMode::HostRate;
    applySettingsNow();
    return true;
}

void EffectCore::loadFactoryBank() {
    const platform::ResourceBytes bank =
        platform::findResource(gModuleHandle, kFactoryBankResourceType, kFactoryBankResourceId);
    if (!bank)
        return;
    factoryBank = bank.data;
    loadProgramBank(bank.data, bank.size, programs, kNumPrograms);
}

// ------------------------------------------------------------------ values

void EffectCore::setValue(int32_t index, float value) {
    if (isParameterIndex(index)) {
        storeValue(currentValues.values[index], value);
        const int32_t program = currentProgram();
        if (isProgramIndex(program))
            storeValue(programs[program].values[index], value);
        valuesTouched.store(true, std::memory_order_release);
    }
    settingsDirty.store(true, std::memory_order_release);
}

float EffectCore::value(int32_t index) const {
    return isParameterIndex(index) ? loadValue(currentValues.values[index]) : 0.0f;
}

// ---------------------------------------------------------------- programs

int32_t EffectCore::currentProgram() const {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(curProgram)).load(std::memory_order_relaxed);
}

bool EffectCore::selectProgram(int32_t program) {
    if (!isProgramIndex(program))
        return false;
    std::atomic_ref<int32_t>(curProgram).store(program, std::memory_order_relaxed);
    return true;
}

float EffectCore::programValue(int32_t program, int32_t index) const {
    if (!isProgramIndex(program) || !isParameterIndex(index))
        return 0.0f;
    return loadValue(programs[program].values[index]);
}

void EffectCore::setCurrentProgramName(const char* name) {
    const int32_t program = currentProgram();
    if (!isProgramIndex(program))
        return;
    // The field holds 27 characters and the terminator; a longer name is cut.
    ProgramRecord& record = programs[program];
    const size_t length = strnlen(name, kProgramNameSize - 1);
    std::memcpy(record.name, name, length);
    record.name[length] = 0;
}

bool EffectCore::programName(int32_t program, char* text) const {
    if (!isProgramIndex(program))
        return false;
    std::memcpy(text, programs[program].name, strnlen(programs[program].name, kProgramNameSize - 1) + 1);
    return true;
}

bool EffectCore::copyCurrentProgramTo(int32_t destination) {
    const int32_t program = currentProgram();
    if (!isProgramIndex(destination) || !isProgramIndex(program))
        return false;
    if (destination != program) {
        std::memcpy(programs[destination].name, programs[program].name, kProgramNameSize);
        for (int i = 0; i < kNumParams; ++i)
            storeValue(programs[destination].values[i], loadValue(programs[program].values[i]));
    }
    return true;
}

bool EffectCore::programRecord(int32_t program, ProgramRecord& out) const {
    if (!isProgramIndex(program))
        return false;
    std::memcpy(out.name, programs[program].name, kProgramNameSize);
    for (int i = 0; i < kNumParams; ++i)
        out.values[i] = loadValue(programs[program].values[i]);
    return true;
}

// -------------------------------------------------------------- processing

void EffectCore::applyCurrentSettings(bool force) {
    if (engineState == nullptr)
        return;
    float values[kNumParams];
    bool unchanged = settingsApplied;
    bool anyNaN = false;
    for (int i = 0; i < kNumParams; ++i) {
        values[i] = loadValue(currentValues.values[i]);
        const uint32_t bits = bitsOf(values[i]);
        anyNaN = anyNaN || isNaNBits(bits);
        unchanged = unchanged && bits == appliedValueBits[i];
    }
    if (unchanged && !anyNaN && !force)
        return;
    const EngineSettings settings = makeEngineSettings(values);
    if (hostRate)
        engineApplySettingsAtRate(&settings, engineRate, engineState);
    else
        engineApplySettings(&settings, engineState);
    for (int i = 0; i < kNumParams; ++i)
        appliedValueBits[i] = bitsOf(values[i]);
    settingsApplied = true;
    appliedNaN = anyNaN;
}

void EffectCore::applySettingsNow() {
    if (processing.load()) {
        applicationPending.store(true, std::memory_order_release);
        return;
    }
    ScopedDenormalGuard denormalGuard; // the engine computes in one mode wherever it is called from
    applyCurrentSettings(true);
}

void EffectCore::processBlock(const float* const* inputs, float* const* outputs, int32_t frames,
                              Output output, EffectCoreHost& host) {
    if (processPart(inputs, outputs, frames, output))
        finishBlock(frames, host);
}

bool EffectCore::processPart(const float* const* inputs, float* const* outputs, int32_t frames,
                             Output output) {
    if (engineState == nullptr)
        return false;
    // A host that hands over no buffers gets nothing done: the block is skipped.
    if (inputs == nullptr || outputs == nullptr || inputs[0] == nullptr || inputs[1] == nullptr ||
        outputs[0] == nullptr || outputs[1] == nullptr)
        return false;
    {
        // The engine runs with subnormal results flushed to zero; the host's
        // floating-point mode is back in place before anything else is called.
        ScopedDenormalGuard denormalGuard;
        // 1. Changed parameters reach the engine at the start of the block
        //    (or of the part). The flag
        //    is cleared before the values are read, so a change made while
        //    they are read is applied again at the next block.
        //    Only a parameter value can change the settings (meter values set
        //    the flag too), so the values are looked at only after one was
        //    set, and applied only when one differs from the values applied
        //    last. An application asked for while processing runs is made here.
        bool pending = applicationPending.load(std::memory_order_relaxed) &&
                       applicationPending.exchange(false, std::memory_order_acquire);
        //    A rate change asked for while processing runs is made here.
        if (ratePending.load(std::memory_order_relaxed) &&
            ratePending.exchange(false, std::memory_order_acquire)) {
            hostRate = pendingHostRate.load(std::memory_order_relaxed);
            if (hostRate)
                engineSetRate(pendingRate.load(std::memory_order_relaxed), engineRate);
            pending = true;
        }
        if (settingsDirty.exchange(false, std::memory_order_acq_rel) || pending) {
            const bool touched = valuesTouched.load(std::memory_order_relaxed) &&
                                 valuesTouched.exchange(false, std::memory_order_acq_rel);
            if (touched || pending || appliedNaN)
                applyCurrentSettings(pending);
        }
        // 2. The chain over the block (or the part).
        if (hostRate && output == Output::Replace)
            engineProcessReplacingAtRate(inputs[0], inputs[1], outputs[0], outputs[1], frames, engineState,
                                         engineRate);
        else if (hostRate)
            engineProcessAtRate(inputs[0], inputs[1], outputs[0], outputs[1], frames, engineState,
                                engineRate);
        else if (output == Output::Replace)
            engineProcessReplacing(inputs[0], inputs[1], outputs[0], outputs[1], frames, engineState);
        else
            engineProcess(inputs[0], inputs[1], outputs[0], outputs[1], frames, engineState);
    }
    return true;
}

void EffectCore::finishBlock(int32_t frames, EffectCoreHost& host) {
    if (engineState == nullptr)
        return;
    // 3. The block's meter values (the engine gathers them over every part
    //    since the last query), written straight into the queue entry that
    //    will carry them. The pool grows once when it is short; a snapshot is
    //    lost only when the pool is at its bound or no memory can be had (the
    //    query still runs then: it ends the engine's meter period). While
    //    nothing listens the values are not read at all: the period just ends,
    //    and the entry carries only its due time, which keeps the settings
    //    flag in step below.
    const bool listened = host.meterValuesListened();
    MeterQueueEntry* entry;
    if (listened) {
        entry = meterQueue.acquire();
        MeterSnapshot lost; // read by nobody
        ScopedDenormalGuard denormalGuard;
        engineQuery(entry != nullptr ? entry->snapshot.values : lost.values, kQueryMeters, engineState);
    } else {
        entry = meterQueue.acquireBlank();
        engineEndMeterPeriod(engineState);
    }

    // 4. They are due once the host's output latency has been processed.
    const int32_t latency = host.outputLatency();
    // 5. Queued at the end, due from the position `delay` samples after this
    //    block's start.
    if (entry != nullptr) {
        entry->due = meterQueue.position() + (latency == 0 && hostRate ? 0 : meterDelay(latency));
        meterQueue.append(entry);
    }
    // 6. At most one due entry per callback goes to the panel; one made while
    //    nothing listened, or due while nothing listens, only marks the
    //    settings as a delivery does.
    MeterQueueEntry* oldest = meterQueue.first();
    if (oldest != nullptr && oldest->due <= meterQueue.position()) {
        if (listened && oldest->hasSnapshot)
            deliverMeters(oldest->snapshot, host);
        else
            settingsDirty.store(true, std::memory_order_release);
        meterQueue.release(oldest);
    }
    // 7. This block's samples count for every waiting entry, the new one included.
    meterQueue.advance(frames);
}

// Meter numbers -1 to -17 in order.
void EffectCore::deliverMeters(const MeterSnapshot& snapshot, EffectCoreHost& host) {
    for (int32_t number = kFirstMeterNumber; number >= kLastMeterNumber; --number)
        host.deliverMeterValue(number, meterValueForNumber(snapshot, number));
}
