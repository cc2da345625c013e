#include "formats/vst3/vst3_effect.h"

#include "contract/meter_table.h"
#include "editor/CEffectEditor.h"
#include "editor/value_text.h"
#include "formats/clap/state_format.h"
#include "formats/vst3/vst3_view.h"
#include "plugin/programs.h"
#include "toolkit/backend.h"

#if defined(_WIN32)
#include "toolkit/win32/Win32Backend.h"
#else
#include "toolkit/x11/X11Backend.h"
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

using namespace vst3;

namespace {

// Parameter-change queues taken apart sample by sample in one block; any
// beyond (no host sends that many: there are 41 parameters) take effect at
// the block's start.
constexpr int32_t kMaxQueues = 64;
// Mono and input-less blocks run through stereo scratch buffers of this size.
constexpr int32_t kScratchFrames = 256;

const float kSilence[kScratchFrames] = {};

bool finiteNormalized(double value) {
    return std::isfinite(value) && value >= 0.0 && value <= 1.0;
}

tresult readAll(IBStream* stream, unsigned char* buffer, int32_t capacity, int32_t& size) {
    size = 0;
    while (size < capacity) {
        int32 got = 0;
        const tresult result = stream->read(buffer + size, capacity - size, &got);
        if (result != kResultOk)
            return size > 0 ? kResultOk : result; // an end reported as an error after some bytes
        if (got <= 0 || got > capacity - size)
            break;
        size += got;
    }
    return kResultOk;
}

bool writeAll(IBStream* stream, const unsigned char* data, int32_t size) {
    int32_t done = 0;
    while (done < size) {
        int32 wrote = 0;
        if (stream->write(const_cast<unsigned char*>(data + done), size - done, &wrote) != kResultOk ||
            wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

// The VST 3 state: the plug-in's state record (every value and the program)
// and, after it, the bypass switch the format adds: the four bytes "VEby"
// and a little-endian 32-bit 0 or 1. A record alone (as the CLAP build
// saves it) loads with the bypass off.
constexpr unsigned char kBypassMagic[4] = {'V', 'E', 'b', 'y'};
constexpr size_t kBypassBytes = 8;

// The state of a stream: false when it is unreadable, damaged or foreign.
bool readRecord(IBStream* stream, SavedState& state, bool& bypass) {
    if (stream == nullptr)
        return false;
    // One byte more than a state holds shows a longer (foreign) stream.
    unsigned char bytes[kStateBytes + kBypassBytes + 1];
    int32_t size = 0;
    if (readAll(stream, bytes, static_cast<int32_t>(sizeof bytes), size) != kResultOk)
        return false;
    bool readBypass = false;
    if (static_cast<size_t>(size) == kStateBytes + kBypassBytes) {
        const unsigned char* tail = bytes + kStateBytes;
        if (std::memcmp(tail, kBypassMagic, 4) != 0 || tail[5] != 0 || tail[6] != 0 || tail[7] != 0 ||
            tail[4] > 1)
            return false;
        readBypass = tail[4] == 1;
        size = static_cast<int32_t>(kStateBytes);
    }
    SavedState read{};
    if (decodeState(bytes, static_cast<size_t>(size), read) != StateError::none)
        return false;
    // Every value is a normalized one: a record with one outside 0..1 is
    // not this plug-in's and loads nothing.
    for (float value : read.values)
        if (!(value >= 0.0f && value <= 1.0f))
            return false;
    state = read;
    bypass = readBypass;
    return true;
}

bool allZero(const float* samples, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i)
        if (samples[i] != 0.0f)
            return false;
    return true;
}

} // namespace

// ------------------------------------------------------------------ life

Vst3Effect::Vst3Effect() {
    // Program 0 current, then every parameter to its default: the same
    // sequence of values as in the other formats.
    for (int32_t i = 0; i < kNumParams; ++i)
        core.setValue(i, core.programValue(0, i));
    for (int32_t i = 0; i < kNumParams; ++i) {
        core.setValue(i, kParamInfo[i].defaultValue);
        controllerValues[i].store(kParamInfo[i].defaultValue);
    }
}

Vst3Effect::~Vst3Effect() {
    terminate(); // a host that released the effect without terminating it
}

tresult VE_VST3_API Vst3Effect::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr)
        return kInvalidArgument;
    void* found = nullptr;
    if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPluginBaseIid) || sameUid(iid, kIComponentIid))
        found = static_cast<IComponent*>(this);
    else if (sameUid(iid, kIAudioProcessorIid))
        found = static_cast<IAudioProcessor*>(this);
    else if (sameUid(iid, kIProcessContextRequirementsIid))
        found = static_cast<IProcessContextRequirements*>(this);
    else if (sameUid(iid, kIAudioPresentationLatencyIid))
        found = static_cast<IAudioPresentationLatency*>(this);
    else if (sameUid(iid, kIEditControllerIid))
        found = static_cast<IEditController*>(this);
    else if (sameUid(iid, kIUnitInfoIid))
        found = static_cast<IUnitInfo*>(this);
    *obj = found;
    if (found == nullptr)
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 VE_VST3_API Vst3Effect::addRef() {
    return ++refCount;
}

uint32 VE_VST3_API Vst3Effect::release() {
    const uint32 left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

tresult VE_VST3_API Vst3Effect::initialize(FUnknown*) {
    if (initialized)
        return kResultFalse;
    if (!core.hasEngineState())
        return kOutOfMemory;
    initialized = true;
    // The panel lives until terminate, so that values and meter values can
    // reach it from any thread without it disappearing under them.
#if defined(_WIN32)
    toolkit::setFrameBackendFactory(&win32::createBackend);
#else
    toolkit::setFrameBackendFactory(&x11::createBackend);
#endif
    try {
        editor = new CEffectEditor(static_cast<PanelController*>(this));
    } catch (...) {
        editor = nullptr; // the effect works on without a panel
    }
    return kResultOk;
}

tresult VE_VST3_API Vst3Effect::terminate() {
    if (!initialized)
        return kResultFalse;
    if (active)
        setActive(0);
    if (view != nullptr)
        view->effectGone();
    view = nullptr;
    if (editor != nullptr) {
        if (editor->isOpened())
            editor->close();
        delete editor;
        editor = nullptr;
    }
    if (handler != nullptr)
        handler->release();
    handler = nullptr;
    initialized = false;
    return kResultOk;
}

// ------------------------------------------------------------- component

// A single-component effect has no controller class of its own.
tresult VE_VST3_API Vst3Effect::getControllerClassId(TUID) {
    return kNotImplemented;
}

tresult VE_VST3_API Vst3Effect::setIoMode(IoMode) {
    return kNotImplemented;
}

int32 VE_VST3_API Vst3Effect::getBusCount(MediaType type, BusDirection dir) {
    return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult VE_VST3_API Vst3Effect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    if (type != kAudio || index != 0 || (dir != kInput && dir != kOutput))
        return kInvalidArgument;
    std::memset(&bus, 0, sizeof bus);
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = mono ? 1 : 2;
    vst3CopyString(bus.name, 128, dir == kInput ? "Input" : "Output");
    bus.busType = kMain;
    bus.flags = kDefaultActive;
    return kResultTrue;
}

tresult VE_VST3_API Vst3Effect::getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) {
    if (inInfo.mediaType != kAudio || inInfo.busIndex != 0)
        return kResultFalse;
    outInfo.mediaType = kAudio;
    outInfo.busIndex = 0;
    outInfo.channel = inInfo.channel;
    return kResultOk;
}

tresult VE_VST3_API Vst3Effect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    if (type != kAudio || index != 0 || (dir != kInput && dir != kOutput))
        return kInvalidArgument;
    (dir == kInput ? inputBusActive : outputBusActive) = state != 0;
    return kResultTrue;
}

// Settings applied at once on activation (as a sample-rate change does in
// the other formats); meters and lights to rest when deactivated, as when
// the other formats are suspended.
tresult VE_VST3_API Vst3Effect::setActive(TBool state) {
    const bool on = state != 0;
    // Only the transitions the format allows: activation of an initialized
    // effect, deactivation of an active one.
    if (!initialized || on == active)
        return kResultFalse;
    active = on;
    if (on)
        core.applySettingsNow();
    else
        metersToRest();
    return kResultOk;
}

tresult Vst3Effect::setComponentStateOfProcessor(IBStream* stream) {
    SavedState state{};
    bool bypass = false;
    if (!readRecord(stream, state, bypass))
        return kResultFalse;
    processorBypass.store(bypass);
    controllerBypass.store(bypass ? 1.0 : 0.0);
    // The program becomes current, then every value is set, which writes it
    // into that program too.
    core.selectProgram(state.program);
    for (int32_t i = 0; i < kNumParams; ++i)
        core.setValue(i, state.values[i]);
    // One object is both sides: the controller shows the same at once.
    showValues(state.values, state.program);
    return kResultOk;
}

// The newest value of each parameter, from either side: what the host set
// on the controller (which it hands the processor too, with its next block)
// or what a block last applied.
tresult Vst3Effect::getComponentState(IBStream* stream) {
    if (stream == nullptr)
        return kInvalidArgument;
    SavedState state{};
    state.program = vst3ProgramOf(controllerProgram.load());
    for (int32_t i = 0; i < kNumParams; ++i)
        state.values[i] = static_cast<float>(controllerValues[i].load());
    unsigned char record[kStateBytes];
    encodeState(state, record);
    unsigned char bytes[kStateBytes + kBypassBytes] = {};
    std::memcpy(bytes, record, kStateBytes);
    std::memcpy(bytes + kStateBytes, kBypassMagic, 4);
    bytes[kStateBytes + 4] = controllerBypass.load() >= 0.5 ? 1 : 0;
    return writeAll(stream, bytes, static_cast<int32_t>(sizeof bytes)) ? kResultOk : kResultFalse;
}

// ------------------------------------------------------------- processor

tresult VE_VST3_API Vst3Effect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts) {
    if (active || numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr)
        return kResultFalse;
    if (inputs[0] != outputs[0] || (inputs[0] != kArrStereo && inputs[0] != kArrMono))
        return kResultFalse;
    mono = inputs[0] == kArrMono;
    return kResultTrue;
}

tresult VE_VST3_API Vst3Effect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    if (index != 0 || (dir != kInput && dir != kOutput))
        return kInvalidArgument;
    arr = mono ? kArrMono : kArrStereo;
    return kResultTrue;
}

tresult VE_VST3_API Vst3Effect::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult VE_VST3_API Vst3Effect::setupProcessing(ProcessSetup& setup) {
    if (setup.symbolicSampleSize != kSample32)
        return kResultFalse;
    if (setup.maxSamplesPerBlock <= 0 || !std::isfinite(setup.sampleRate) || setup.sampleRate <= 0.0)
        return kInvalidArgument;
    // The chain at the host's rate (at 44100 Hz the same bits as the VST 2
    // build); a rate the chain cannot run at is refused.
    if (!core.setRate(setup.sampleRate, EffectCore::RateMode::HostRate))
        return kResultFalse;
    maxBlock = setup.maxSamplesPerBlock;
    return kResultOk;
}

tresult VE_VST3_API Vst3Effect::setProcessing(TBool state) {
    core.setProcessing(state != 0);
    return kResultOk;
}

tresult VE_VST3_API Vst3Effect::setAudioPresentationLatencySamples(BusDirection dir, int32 busIndex,
                                                                   uint32 latencyInSamples) {
    if (dir != kOutput || busIndex != 0)
        return kResultFalse;
    presentationLatency.store(static_cast<int32_t>(std::min<uint32>(latencyInSamples, INT32_MAX)));
    return kResultOk;
}

// The meters follow the sound by the output's presentation latency when the
// host tells it; with none told they show each block at once.
int32_t Vst3Effect::outputLatency() {
    const int32_t latency = presentationLatency.load(std::memory_order_relaxed);
    return latency > 0 ? latency : -1;
}

void Vst3Effect::deliverMeterValue(int32_t meterNumber, float value) {
    // As every value sent to the panel, it marks the settings changed.
    core.setValue(meterNumber, value);
    if (editor != nullptr)
        editor->setParameter(meterNumber, value);
}

void Vst3Effect::metersToRest() {
    for (const MeterInfo& meter : kMeterTable)
        if (meter.restsOnSuspend)
            deliverMeterValue(meter.number, meter.restingValue);
}

void Vst3Effect::applyProcessorChange(ParamID id, ParamValue value) {
    // A NaN is ignored (the last value stays); anything else outside 0..1
    // acts as the nearer end, so no host value can leave the range.
    if (std::isnan(value))
        return;
    value = std::clamp(value, 0.0, 1.0);
    if (isVst3EffectParam(id)) {
        core.setValue(static_cast<int32_t>(id), static_cast<float>(value));
        controllerValues[id].store(static_cast<float>(value), std::memory_order_relaxed);
    } else if (id == kVst3BypassId) {
        controllerBypass.store(value, std::memory_order_relaxed);
        const bool bypass = value >= 0.5;
        if (bypass && !processorBypass.exchange(bypass, std::memory_order_relaxed))
            metersToRest();
        processorBypass.store(bypass, std::memory_order_relaxed);
    } else if (id == kVst3ProgramId) {
        // A named program plays its factory values, as in the LV2 and CLAP
        // builds (the core's program 0 holds the parameter defaults).
        const int32_t program = vst3ProgramOf(value);
        const ProgramRecord factory = factoryProgramRecord(program);
        core.selectProgram(program);
        for (int32_t i = 0; i < kNumParams; ++i)
            core.setValue(i, factory.values[i]);
        // The controller follows (one object is both sides), without a call
        // back into the host.
        controllerTakesProgram(program);
    }
}

void Vst3Effect::runPart(ProcessData& data, int32_t from, int32_t to) {
    if (to <= from)
        return;
    const int32_t channels = mono ? 1 : 2;
    float* const* outs = data.outputs[0].channelBuffers32;
    const bool haveInput = data.numInputs >= 1 && data.inputs != nullptr && data.inputs[0].numChannels > 0;
    float* const* ins = haveInput ? data.inputs[0].channelBuffers32 : nullptr;

    if (processorBypass.load(std::memory_order_relaxed)) {
        for (int32_t c = 0; c < channels; ++c) {
            const float* in = ins != nullptr && c < data.inputs[0].numChannels ? ins[c] : nullptr;
            if (in == nullptr)
                std::memset(outs[c] + from, 0, sizeof(float) * static_cast<size_t>(to - from));
            else if (in != outs[c])
                std::memmove(outs[c] + from, in + from, sizeof(float) * static_cast<size_t>(to - from));
        }
        return;
    }
    if (!mono && ins != nullptr && data.inputs[0].numChannels >= 2) {
        const float* partIn[2] = {ins[0] + from, ins[1] + from};
        float* partOut[2] = {outs[0] + from, outs[1] + from};
        core.processPart(partIn, partOut, to - from, EffectCore::Output::Replace);
        return;
    }
    // Mono (the one channel into both sides, the left side out) or no input
    // (silence in), in pieces through stereo scratch buffers.
    float left[kScratchFrames], right[kScratchFrames];
    for (int32_t at = from; at < to; at += kScratchFrames) {
        const int32_t n = std::min(kScratchFrames, to - at);
        const float* source = ins != nullptr ? ins[0] + at : kSilence;
        const float* partIn[2] = {source, mono ? source : (ins != nullptr ? ins[0] + at : kSilence)};
        if (mono) {
            float* partOut[2] = {left, right};
            core.processPart(partIn, partOut, n, EffectCore::Output::Replace);
            std::memcpy(outs[0] + at, left, sizeof(float) * static_cast<size_t>(n));
        } else {
            float* partOut[2] = {outs[0] + at, outs[1] + at};
            core.processPart(partIn, partOut, n, EffectCore::Output::Replace);
        }
    }
}

// The block in parts: every parameter change takes effect at its own sample,
// so each part runs with the settings current from its first sample on (the
// core applies changed settings at the start of each part). The meter work
// is done once for the whole block, as in the other formats.
tresult VE_VST3_API Vst3Effect::process(ProcessData& data) {
    const int32_t frames = data.numSamples;
    const int32_t channels = mono ? 1 : 2;
    bool usable =
        data.symbolicSampleSize == kSample32 && frames >= 0 && (maxBlock == 0 || frames <= maxBlock);
    if (usable && frames > 0) {
        usable = data.numOutputs >= 1 && data.outputs != nullptr && data.outputs[0].numChannels == channels &&
                 data.outputs[0].channelBuffers32 != nullptr;
        for (int32_t c = 0; usable && c < channels; ++c)
            usable = data.outputs[0].channelBuffers32[c] != nullptr;
        if (usable && data.numInputs >= 1 && data.inputs != nullptr && data.inputs[0].numChannels > 0) {
            usable = data.inputs[0].numChannels == channels && data.inputs[0].channelBuffers32 != nullptr;
            for (int32_t c = 0; usable && c < channels; ++c)
                usable = data.inputs[0].channelBuffers32[c] != nullptr;
        }
    }

    // The changes, merged by sample across the parameters' queues.
    IParameterChanges* changes = data.inputParameterChanges;
    int32_t queueCount = changes != nullptr ? changes->getParameterCount() : 0;
    queueCount = std::max<int32_t>(queueCount, 0);
    IParamValueQueue* queues[kMaxQueues];
    ParamID ids[kMaxQueues];
    int32_t points[kMaxQueues], next[kMaxQueues], offsets[kMaxQueues];
    double values[kMaxQueues];
    int32_t merged = 0;
    for (int32_t q = 0; q < queueCount; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (queue == nullptr)
            continue;
        const int32_t count = queue->getPointCount();
        if (count <= 0)
            continue;
        if (merged == kMaxQueues) {
            int32 offset = 0;
            double value = 0;
            if (queue->getPoint(count - 1, offset, value) == kResultOk)
                applyProcessorChange(queue->getParameterId(), value);
            continue;
        }
        queues[merged] = queue;
        ids[merged] = queue->getParameterId();
        points[merged] = count;
        next[merged] = 0;
        ++merged;
    }
    auto fetch = [&](int32_t q) {
        while (next[q] < points[q]) {
            int32 offset = 0;
            double value = 0;
            if (queues[q]->getPoint(next[q], offset, value) == kResultOk) {
                offsets[q] = std::clamp<int32_t>(offset, 0, std::max(frames, 0));
                values[q] = value;
                return;
            }
            ++next[q];
        }
    };
    for (int32_t q = 0; q < merged; ++q)
        fetch(q);

    int32_t position = 0;
    bool ranChain = false;
    for (;;) {
        int32_t best = -1;
        for (int32_t q = 0; q < merged; ++q) {
            if (next[q] >= points[q])
                continue;
            // At the same sample a program change goes first, so values set
            // with it stay set.
            if (best < 0 || offsets[q] < offsets[best] ||
                (offsets[q] == offsets[best] && ids[q] == kVst3ProgramId))
                best = q;
        }
        if (best < 0)
            break;
        const int32_t at = std::max(offsets[best], position);
        if (usable && frames > 0 && at > position) {
            ranChain |= !processorBypass.load(std::memory_order_relaxed);
            runPart(data, position, at);
            position = at;
        }
        applyProcessorChange(ids[best], values[best]);
        ++next[best];
        fetch(best);
    }

    if (!usable) {
        // Refused: the changes are kept, the output (when there is one) is silence.
        if (data.numOutputs >= 1 && data.outputs != nullptr && data.outputs[0].channelBuffers32 != nullptr &&
            data.symbolicSampleSize == kSample32 && frames > 0) {
            const int32_t n = maxBlock > 0 ? std::min(frames, maxBlock) : frames;
            for (int32_t c = 0; c < data.outputs[0].numChannels && c < 2; ++c)
                if (data.outputs[0].channelBuffers32[c] != nullptr)
                    std::memset(data.outputs[0].channelBuffers32[c], 0,
                                sizeof(float) * static_cast<size_t>(n));
        }
        return kInvalidArgument;
    }
    if (frames == 0)
        return kResultOk;
    if (frames > position) {
        ranChain |= !processorBypass.load(std::memory_order_relaxed);
        runPart(data, position, frames);
    }
    if (ranChain)
        core.finishBlock(frames, *this);

    uint64 silence = 0;
    for (int32_t c = 0; c < channels; ++c)
        if (allZero(data.outputs[0].channelBuffers32[c], 0, frames))
            silence |= uint64(1) << c;
    data.outputs[0].silenceFlags = silence;
    return kResultOk;
}

// ------------------------------------------------------------ controller

void Vst3Effect::showValues(const float* values, int32_t program) {
    controllerProgram.store(vst3ProgramValue(program));
    for (int32_t i = 0; i < kNumParams; ++i) {
        controllerValues[i].store(values[i]);
        if (editor != nullptr)
            editor->setParameter(i, values[i]);
    }
}

void Vst3Effect::controllerTakesProgram(int32_t program) {
    const ProgramRecord factory = factoryProgramRecord(program);
    showValues(factory.values, program);
    valuesChangedUntold.store(true);
}

void Vst3Effect::tellHostOfChangedValues() {
    if (handler != nullptr && valuesChangedUntold.exchange(false))
        handler->restartComponent(kParamValuesChanged);
}

tresult VE_VST3_API Vst3Effect::setComponentState(IBStream* stream) {
    SavedState state{};
    bool bypass = false;
    if (!readRecord(stream, state, bypass))
        return kResultFalse;
    controllerBypass.store(bypass ? 1.0 : 0.0);
    showValues(state.values, state.program);
    return kResultOk;
}

// Everything the controller shows is in the component's state: its own
// state is empty.
tresult Vst3Effect::setControllerState(IBStream*) {
    return kResultOk;
}

tresult Vst3Effect::getControllerState(IBStream*) {
    return kResultOk;
}

tresult VE_VST3_API Vst3Effect::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    return vst3ParameterInfo(paramIndex, info) ? kResultOk : kInvalidArgument;
}

tresult VE_VST3_API Vst3Effect::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                      String128 string) {
    if (string == nullptr || !isVst3ParamId(id) || !std::isfinite(valueNormalized))
        return kInvalidArgument;
    const double value = std::clamp(valueNormalized, 0.0, 1.0);
    char text[kValueTextCapacity];
    if (id == kVst3BypassId) {
        std::strcpy(text, value >= 0.5 ? "on" : "off");
    } else if (id == kVst3ProgramId) {
        if (!core.programName(vst3ProgramOf(value), text))
            return kInvalidArgument;
    } else if (!formatParameterValue(static_cast<int>(id), static_cast<float>(value), text, sizeof text)) {
        return kInvalidArgument;
    }
    vst3CopyString(string, 128, text);
    return kResultOk;
}

tresult VE_VST3_API Vst3Effect::getParamValueByString(ParamID id, TChar* string,
                                                      ParamValue& valueNormalized) {
    if (string == nullptr || !isVst3ParamId(id))
        return kInvalidArgument;
    char text[kValueTextCapacity];
    vst3CopyString(text, sizeof text, string);
    if (id == kVst3BypassId) {
        if (std::strcmp(text, "on") == 0 || std::strcmp(text, "1") == 0)
            valueNormalized = 1.0;
        else if (std::strcmp(text, "off") == 0 || std::strcmp(text, "0") == 0)
            valueNormalized = 0.0;
        else
            return kResultFalse;
        return kResultOk;
    }
    if (id == kVst3ProgramId) {
        char name[kProgramNameSize];
        for (int32_t p = 0; p < kNumPrograms; ++p)
            if (core.programName(p, name) && std::strcmp(name, text) == 0) {
                valueNormalized = vst3ProgramValue(p);
                return kResultOk;
            }
        char* end = nullptr;
        const long number = std::strtol(text, &end, 10);
        if (end == text || *end != 0 || number < 0 || number >= kNumPrograms)
            return kResultFalse;
        valueNormalized = vst3ProgramValue(static_cast<int32_t>(number));
        return kResultOk;
    }
    float normalized = 0.0f;
    char error[kValueTextCapacity];
    if (!parseParameterValue(static_cast<int>(id), text, normalized, error, sizeof error))
        return kResultFalse;
    valueNormalized = normalized;
    return kResultOk;
}

ParamValue VE_VST3_API Vst3Effect::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    return vst3ToPlain(id, valueNormalized);
}

ParamValue VE_VST3_API Vst3Effect::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    return vst3ToNormalized(id, plainValue);
}

ParamValue VE_VST3_API Vst3Effect::getParamNormalized(ParamID id) {
    if (isVst3EffectParam(id))
        return controllerValues[id].load();
    if (id == kVst3BypassId)
        return controllerBypass.load();
    if (id == kVst3ProgramId)
        return controllerProgram.load();
    return 0.0;
}

tresult VE_VST3_API Vst3Effect::setParamNormalized(ParamID id, ParamValue value) {
    if (!isVst3ParamId(id) || !finiteNormalized(value))
        return kInvalidArgument;
    if (isVst3EffectParam(id)) {
        controllerValues[id].store(value);
        if (editor != nullptr)
            editor->setParameter(static_cast<int32_t>(id), static_cast<float>(value));
    } else if (id == kVst3BypassId) {
        controllerBypass.store(value);
    } else {
        controllerTakesProgram(vst3ProgramOf(value));
    }
    return kResultOk;
}

tresult VE_VST3_API Vst3Effect::setComponentHandler(IComponentHandler* newHandler) {
    if (newHandler == handler)
        return kResultTrue;
    if (newHandler != nullptr)
        newHandler->addRef();
    if (handler != nullptr)
        handler->release();
    handler = newHandler;
    return kResultTrue;
}

IPlugView* VE_VST3_API Vst3Effect::createView(FIDString name) {
    if (name == nullptr || std::strcmp(name, kEditorViewName) != 0 || editor == nullptr || view != nullptr)
        return nullptr;
    view = new (std::nothrow) Vst3View(this);
    return view;
}

void Vst3Effect::viewGone(Vst3View* gone) {
    if (view == gone)
        view = nullptr;
}

// ------------------------------------------------------------------ units

tresult VE_VST3_API Vst3Effect::getUnitInfo(int32 unitIndex, UnitInfo& info) {
    return vst3UnitInfo(unitIndex, info) ? kResultOk : kInvalidArgument;
}

tresult VE_VST3_API Vst3Effect::getProgramListInfo(int32 listIndex, ProgramListInfo& info) {
    if (listIndex != 0)
        return kInvalidArgument;
    info.id = kVst3ProgramListId;
    vst3CopyString(info.name, 128, "Programs");
    info.programCount = kNumPrograms;
    return kResultOk;
}

tresult VE_VST3_API Vst3Effect::getProgramName(ProgramListID listId, int32 programIndex, String128 name) {
    char text[kProgramNameSize];
    if (listId != kVst3ProgramListId || name == nullptr || !core.programName(programIndex, text))
        return kInvalidArgument;
    vst3CopyString(name, 128, text);
    return kResultOk;
}

tresult VE_VST3_API Vst3Effect::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId) {
    unitId = kRootUnitId;
    return kResultOk;
}

// ------------------------------------------------------- the panel's edits

float Vst3Effect::parameterValue(int32_t index) {
    return index >= 0 && index < kNumParams ? static_cast<float>(controllerValues[index].load()) : 0.0f;
}

void Vst3Effect::beginEdit(int32_t index) {
    if (index < 0 || index >= kNumParams || editing[index])
        return;
    editing[index] = true;
    if (handler != nullptr) {
        ++hostCallDepth;
        handler->beginEdit(static_cast<ParamID>(index));
        --hostCallDepth;
    }
}

void Vst3Effect::endEdit(int32_t index) {
    if (index < 0 || index >= kNumParams || !editing[index])
        return;
    editing[index] = false;
    if (handler != nullptr) {
        ++hostCallDepth;
        handler->endEdit(static_cast<ParamID>(index));
        --hostCallDepth;
    }
}

void Vst3Effect::changeParameter(int32_t index, float value) {
    if (index < 0 || index >= kNumParams)
        return;
    controllerValues[index].store(value);
    if (editor != nullptr)
        editor->setParameter(index, value);
    if (handler == nullptr)
        return;
    // A change outside a drag (a click on a button or a switch, a key) is a
    // gesture of its own for the host.
    ++hostCallDepth;
    const bool single = !editing[index];
    if (single)
        handler->beginEdit(static_cast<ParamID>(index));
    handler->performEdit(static_cast<ParamID>(index), value);
    if (single)
        handler->endEdit(static_cast<ParamID>(index));
    --hostCallDepth;
}
