#include "formats/clap/clap_effect.h"

#include "formats/clap/clap_entry.h"
#include "formats/clap/clap_gui_window.h"

#include "contract/meter_table.h"
#include "contract/parameters.h"
#include "editor/CEffectEditor.h"
#include "editor/value_text.h"
#include "formats/clap/clap_params.h"
#include "formats/clap/state_format.h"
#include "plugin/programs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

// The panel's idle: hover, the peak lights' 100 ms tick, repaints, keys.
constexpr uint32_t kIdlePeriodMs = 30;

// A host may destroy the plug-in from inside a callback the plug-in makes
// during one of its calls (request_flush from a knob drag inside on_timer,
// register_timer inside gui.create, rescan inside a preset load). Every call
// from the host counts as one entry; a destroy made inside one closes the
// panel at once (which ends a drag) and frees the plug-in when the outermost
// entry returns, so nothing still running on it is freed under its feet.
template <typename Call> auto entered(const clap_plugin* p, Call call) {
    ClapEffect* const effect = ClapEffect::of(p);
    effect->enter();
    if constexpr (std::is_void_v<decltype(call(effect))>) {
        call(effect);
        if (effect->leave())
            delete effect;
    } else {
        auto answer = call(effect);
        if (effect->leave())
            delete effect;
        return answer;
    }
}

// ----------------------------------------------------------- extensions

const clap_plugin_audio_ports kAudioPorts = {
    [](const clap_plugin*, bool) -> uint32_t { return 1; },
    [](const clap_plugin*, uint32_t index, bool isInput, clap_audio_port_info* info) -> bool {
        // One stereo port exists in each direction, so index 0 is the sole valid one and the
        // direction changes nothing but the name.
        if (index != 0 || info == nullptr)
            return false;
        std::memset(info, 0, sizeof *info);
        info->id = 0;
        std::snprintf(info->name, sizeof info->name, "%s", isInput ? "Input" : "Output");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = 2;
        info->port_type = CLAP_PORT_STEREO;
        // Names the port with id 0 of the opposite direction, so the host may pass the same
        // buffers for input and output.
        info->in_place_pair = 0; // the engine reads each sample before it writes it
        return true;
    },
};

const clap_plugin_params kParams = {
    [](const clap_plugin*) -> uint32_t { return kNumParams; },
    [](const clap_plugin*, uint32_t index, clap_param_info* info) -> bool {
        // The parameter list is the same for each instance, so this needs no object, unlike the
        // value callbacks below.
        return info != nullptr && clapParamInfo(index, *info);
    },
    [](const clap_plugin* p, clap_id id, double* out) -> bool {
        return ClapEffect::of(p)->paramValue(id, out);
    },
    [](const clap_plugin* p, clap_id id, double value, char* text, uint32_t capacity) -> bool {
        return ClapEffect::of(p)->paramValueToText(id, value, text, capacity);
    },
    [](const clap_plugin* p, clap_id id, const char* text, double* out) -> bool {
        return ClapEffect::of(p)->paramTextToValue(id, text, out);
    },
    [](const clap_plugin* p, const clap_input_events* in, const clap_output_events* out) {
        // On the audio thread while active: not an entry (it calls nothing of
        // the host's that could destroy the plug-in).
        ClapEffect::of(p)->flush(in, out);
    },
};

const clap_plugin_state kState = {
    [](const clap_plugin* p, const clap_ostream* stream) -> bool {
        return entered(p, [&](ClapEffect* e) { return e->saveState(stream); });
    },
    [](const clap_plugin* p, const clap_istream* stream) -> bool {
        return entered(p, [&](ClapEffect* e) { return e->loadState(stream); });
    },
};

const clap_plugin_latency kLatency = {
    [](const clap_plugin*) -> uint32_t { return 0; },
};

bool guiApiSupported(const char* api, bool floating) {
    return api != nullptr && std::strcmp(api, clapgui::kWindowApi) == 0 && !floating;
}

const clap_plugin_gui kGui = {
    [](const clap_plugin*, const char* api, bool floating) -> bool { return guiApiSupported(api, floating); },
    [](const clap_plugin*, const char** api, bool* floating) -> bool {
        if (api == nullptr || floating == nullptr)
            return false;
        *api = clapgui::kWindowApi;
        *floating = false;
        return true;
    },
    [](const clap_plugin* p, const char* api, bool floating) -> bool {
        return entered(p, [&](ClapEffect* e) { return e->guiCreate(api, floating); });
    },
    [](const clap_plugin* p) { entered(p, [](ClapEffect* e) { e->guiDestroy(); }); },
    // The panel scales by the host's factor (1 .. 2); the host does not resize it.
    [](const clap_plugin* p, double scale) -> bool {
        return entered(p, [&](ClapEffect* e) { return e->guiSetScale(scale); });
    },
    [](const clap_plugin* p, uint32_t* width, uint32_t* height) -> bool {
        return ClapEffect::of(p)->guiSize(width, height);
    },
    [](const clap_plugin*) -> bool { return false; },
    [](const clap_plugin*, clap_gui_resize_hints* hints) -> bool {
        if (hints == nullptr)
            return false;
        *hints = {false, false, true, 0, 0};
        return true;
    },
    [](const clap_plugin* p, uint32_t* width, uint32_t* height) -> bool {
        return ClapEffect::of(p)->guiSize(width, height);
    },
    [](const clap_plugin* p, uint32_t width, uint32_t height) -> bool {
        uint32_t w = 0, h = 0;
        // Setting a size succeeds when it equals the current one and is refused otherwise, so a
        // host that repeats the size it was given gets no error.
        return ClapEffect::of(p)->guiSize(&w, &h) && w == width && h == height;
    },
    [](const clap_plugin* p, const clap_window* window) -> bool {
        return entered(p, [&](ClapEffect* e) { return e->guiSetParent(window); });
    },
    [](const clap_plugin*, const clap_window*) -> bool { return false; },
    [](const clap_plugin*, const char*) {},
    [](const clap_plugin* p) -> bool { return ClapEffect::of(p)->guiShow(true); },
    [](const clap_plugin* p) -> bool { return ClapEffect::of(p)->guiShow(false); },
};

const clap_plugin_timer_support kTimerSupport = {
    [](const clap_plugin* p, clap_id timerId) { entered(p, [&](ClapEffect* e) { e->onTimer(timerId); }); },
};

const clap_plugin_preset_load kPresetLoad = {
    [](const clap_plugin* p, uint32_t kind, const char* location, const char* loadKey) -> bool {
        return entered(p, [&](ClapEffect* e) { return e->loadPreset(kind, location, loadKey); });
    },
};

// ----------------------------------------------------- plug-in functions

bool pluginInit(const clap_plugin* p) {
    return entered(p, [](ClapEffect* e) { return e->init(); });
}
void pluginDestroy(const clap_plugin* p) {
    ClapEffect* const effect = ClapEffect::of(p);
    if (effect->destroyWhenLeft())
        delete effect;
}
bool pluginActivate(const clap_plugin* p, double rate, uint32_t, uint32_t) {
    return entered(p, [&](ClapEffect* e) { return e->activate(rate); });
}
void pluginDeactivate(const clap_plugin* p) {
    entered(p, [](ClapEffect* e) { e->deactivate(); });
}
bool pluginStartProcessing(const clap_plugin* p) {
    ClapEffect::of(p)->setProcessing(true);
    return true;
}
void pluginStopProcessing(const clap_plugin* p) {
    ClapEffect::of(p)->setProcessing(false);
}
// The engine keeps its memories across a reset, as it does in the other
// formats when the host stops and starts.
void pluginReset(const clap_plugin*) {}
clap_process_status pluginProcess(const clap_plugin* p, const clap_process* process) {
    return ClapEffect::of(p)->process(process);
}
const void* pluginGetExtension(const clap_plugin* p, const char* id) {
    return ClapEffect::of(p)->extension(id);
}
void pluginOnMainThread(const clap_plugin*) {}

// Reads `stream` until `capacity` bytes are in `buffer` or the stream ends;
// -1 on a read error.
int64_t readAll(const clap_istream* stream, unsigned char* buffer, uint64_t capacity) {
    // A stream may deliver less than asked for, so reading goes on from where the last call
    // stopped. With a capacity of 10 and reads of 4, 4 and 0 bytes, the result is 8; a result
    // equal to the capacity means that more data may follow.
    uint64_t total = 0;
    while (total < capacity) {
        const int64_t got = stream->read(stream, buffer + total, capacity - total);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        total += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(total);
}

bool writeAll(const clap_ostream* stream, const unsigned char* data, uint64_t size) {
    uint64_t done = 0;
    while (done < size) {
        const int64_t wrote = stream->write(stream, data + done, size - done);
        // Zero counts as a failure here, unlike in readAll: done would not advance, and the loop
        // would repeat the same call without end.
        if (wrote <= 0)
            return false;
        done += static_cast<uint64_t>(wrote);
    }
    return true;
}

bool pushParamValue(const clap_output_events* out, int32_t index, float normalized) {
    clap_event_param_value event{};
    event.header.size = sizeof event;
    event.header.time = 0;
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = CLAP_EVENT_PARAM_VALUE;
    event.header.flags = CLAP_EVENT_IS_LIVE;
    // Parameter ids are the parameter indices, which is why both directions convert between them
    // with a plain cast.
    event.param_id = static_cast<clap_id>(index);
    event.cookie = nullptr;
    // In CLAP, -1 in these four fields is a wildcard: the value applies to the parameter as a
    // whole and not to a single note, port, channel or key.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    // Panel values are normalized, whereas the host deals in plain values, so the conversion
    // happens at this border. applyHostValue does the reverse.
    event.value = clapPlainValue(static_cast<clap_id>(index), normalized);
    // False means that the host's list did not take the event. reportPanelEdits relies on this
    // result to keep the edit for later.
    return out->try_push(out, &event.header);
}

bool pushGesture(const clap_output_events* out, int32_t index, bool begin) {
    clap_event_param_gesture event{};
    event.header.size = sizeof event;
    event.header.time = 0;
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
    event.header.flags = CLAP_EVENT_IS_LIVE;
    event.param_id = static_cast<clap_id>(index);
    return out->try_push(out, &event.header);
}

} // namespace

// ------------------------------------------------------------------ life

ClapEffect::ClapEffect(const clap_host* host) : host(host) {
    plugin.desc = clapDescriptor();
    // ClapEffect::of reads this pointer back in each callback, so the object has to stay at its
    // address, and copying is deleted in the class. The host is not called from here; its
    // extensions are looked up in init.
    plugin.plugin_data = this;
    plugin.init = pluginInit;
    plugin.destroy = pluginDestroy;
    plugin.activate = pluginActivate;
    plugin.deactivate = pluginDeactivate;
    plugin.start_processing = pluginStartProcessing;
    plugin.stop_processing = pluginStopProcessing;
    plugin.reset = pluginReset;
    plugin.process = pluginProcess;
    plugin.get_extension = pluginGetExtension;
    plugin.on_main_thread = pluginOnMainThread;
}

ClapEffect::~ClapEffect() {
    // Must come before the delete, since it closes the window through the editor. It also
    // unregisters the timer, which would otherwise fire for a destroyed plug-in. If the host has
    // already called it, it does nothing.
    guiDestroy();
    delete editor;
}

bool ClapEffect::leave() {
    return --entries == 0 && destroyRequested;
}

bool ClapEffect::destroyWhenLeft() {
    if (entries == 0)
        return true;
    destroyRequested = true;
    guiDestroy();
    return false;
}

template <typename T> const T* ClapEffect::hostExtension(const char* id) const {
    // A missing host, a missing lookup function and an unknown extension all end as null. Callers
    // therefore test the stored pointer, and then the function they need, before each use.
    if (host == nullptr || host->get_extension == nullptr)
        return nullptr;
    return static_cast<const T*>(host->get_extension(host, id));
}

bool ClapEffect::init() {
    if (!core.hasEngineState())
        return false;
    hostParams = hostExtension<clap_host_params>(CLAP_EXT_PARAMS);
    hostState = hostExtension<clap_host_state>(CLAP_EXT_STATE);
    hostTimers = hostExtension<clap_host_timer_support>(CLAP_EXT_TIMER_SUPPORT);
    hostGui = hostExtension<clap_host_gui>(CLAP_EXT_GUI);
    for (const char* id : {CLAP_EXT_PRESET_LOAD, CLAP_EXT_PRESET_LOAD_COMPAT, CLAP_EXT_PRESET_LOAD_DRAFT})
        if (hostPresetLoad == nullptr)
            hostPresetLoad = hostExtension<clap_host_preset_load>(id);

    // Program 0 current, then every parameter to its default: the same
    // sequence of values as in the other formats.
    for (int32_t i = 0; i < kNumParams; ++i)
        core.setValue(i, core.programValue(0, i));
    for (int32_t i = 0; i < kNumParams; ++i)
        core.setValue(i, kParamInfo[i].defaultValue);

    // The panel lives as long as the plug-in, so that values and meter
    // values can reach it from any thread without it disappearing under them.
    clapgui::installBackend();
    try {
        editor = new CEffectEditor(static_cast<PanelController*>(this));
    } catch (...) {
        editor = nullptr;
    }
    return editor != nullptr;
}

// The chain at the host's rate, with the settings applied again. (CLAP has
// no output latency to ask the host for: the meters of a block come with it.)
bool ClapEffect::activate(double sampleRate) {
    return core.setRate(sampleRate, EffectCore::RateMode::HostRate);
}

// The meters and lights go to rest, as when the other formats are suspended.
void ClapEffect::deactivate() {
    // Meters not marked as resting on suspend keep their last value. The others get their resting
    // value by the same route as a live meter value.
    for (const MeterInfo& meter : kMeterTable)
        if (meter.restsOnSuspend)
            deliverMeterValue(meter.number, meter.restingValue);
}

const void* ClapEffect::extension(const char* id) const {
    if (id == nullptr)
        return nullptr;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &kAudioPorts;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
        return &kParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0)
        return &kState;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0)
        return &kLatency;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0)
        return &kGui;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &kTimerSupport;
    for (const char* presetLoad :
         {CLAP_EXT_PRESET_LOAD, CLAP_EXT_PRESET_LOAD_COMPAT, CLAP_EXT_PRESET_LOAD_DRAFT})
        if (std::strcmp(id, presetLoad) == 0)
            return &kPresetLoad;
    return nullptr;
}

// ------------------------------------------------------------ processing

// A value outside the parameter's range is taken as the nearer end; NaN is
// no value, and the last one stays.
void ClapEffect::applyHostValue(clap_id id, double plain) {
    if (!isClapParamId(id) || std::isnan(plain))
        return;
    const float value = clapNormalizedValue(id, plain);
    core.setValue(static_cast<int32_t>(id), value);
    if (editor != nullptr)
        editor->setParameter(static_cast<int32_t>(id), value);
}

void ClapEffect::applyParamEvent(const clap_event_header* event) {
    // Event type numbers have a meaning only within their space, so the space is compared as well
    // as the type. The size test ensures that the whole structure is present before the header is
    // reinterpreted. Other events, such as notes and gestures, are skipped.
    if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID ||
        event->type != CLAP_EVENT_PARAM_VALUE || event->size < sizeof(clap_event_param_value))
        return;
    const auto* change = reinterpret_cast<const clap_event_param_value*>(event);
    applyHostValue(change->param_id, change->value);
}

// The block in parts: every parameter event takes effect at its own sample,
// so each part runs with the settings current from its first sample on (the
// core applies changed settings at the start of each part). The meter work
// is done once for the whole block, as in the other formats.
clap_process_status ClapEffect::process(const clap_process* process) {
    if (process == nullptr)
        return CLAP_PROCESS_ERROR;
    reportPanelEdits(process->out_events);

    // Audio only with both ports and every channel pointer there: a block is
    // processed in parts at offsets into them.
    const uint32_t frames = process->frames_count;
    auto stereo = [](const clap_audio_buffer* ports, uint32_t count) {
        return ports != nullptr && count >= 1 && ports[0].channel_count >= 2 && ports[0].data32 != nullptr &&
               ports[0].data32[0] != nullptr && ports[0].data32[1] != nullptr;
    };
    const bool haveAudio = stereo(process->audio_inputs, process->audio_inputs_count) &&
                           stereo(process->audio_outputs, process->audio_outputs_count);
    const clap_input_events* in = process->in_events;
    const bool haveEvents = in != nullptr && in->size != nullptr && in->get != nullptr;
    const uint32_t eventCount = haveEvents ? in->size(in) : 0;

    float* const* outputs = haveAudio ? process->audio_outputs[0].data32 : nullptr;
    const float* const* inputs = haveAudio ? process->audio_inputs[0].data32 : nullptr;

    uint32_t position = 0;
    for (uint32_t e = 0; e < eventCount; ++e) {
        const clap_event_header* event = in->get(in, e);
        if (event == nullptr)
            continue;
        const uint32_t at = event->time < frames ? event->time : frames;
        if (at > position && haveAudio) {
            const float* partIn[2] = {inputs[0] + position, inputs[1] + position};
            float* partOut[2] = {outputs[0] + position, outputs[1] + position};
            core.processPart(partIn, partOut, static_cast<int32_t>(at - position),
                             EffectCore::Output::Replace);
            position = at;
        }
        applyParamEvent(event);
    }
    if (!haveAudio)
        return frames == 0 ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR;
    if (frames > position) {
        const float* partIn[2] = {inputs[0] + position, inputs[1] + position};
        float* partOut[2] = {outputs[0] + position, outputs[1] + position};
        core.processPart(partIn, partOut, static_cast<int32_t>(frames - position),
                         EffectCore::Output::Replace);
    }
    if (frames > 0)
        core.finishBlock(static_cast<int32_t>(frames), *this);
    process->audio_outputs[0].constant_mask = 0;
    return CLAP_PROCESS_CONTINUE;
}

bool ClapEffect::meterValuesListened() {
    return editor != nullptr && editor->isOpened();
}

void ClapEffect::deliverMeterValue(int32_t meterNumber, float value) {
    // As every value sent to the panel, it marks the settings changed.
    core.setValue(meterNumber, value);
    // Meters share the panel's setParameter with the parameters and are told apart by number. No
    // edit is queued, so the host does not see meter movements as parameter changes.
    if (editor != nullptr)
        editor->setParameter(meterNumber, value);
}

void ClapEffect::flush(const clap_input_events* in, const clap_output_events* out) {
    const uint32_t count = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size(in) : 0;
    for (uint32_t e = 0; e < count; ++e)
        applyParamEvent(in->get(in, e));
    reportPanelEdits(out);
}

void ClapEffect::reportPanelEdits(const clap_output_events* out) {
    if (out == nullptr || out->try_push == nullptr)
        return;
    PanelEdit edit{};
    // An edit leaves the queue only once the host took it.
    while (panelEdits.peek(edit)) {
        const bool taken = edit.kind == PanelEdit::Value
                               ? pushParamValue(out, edit.index, edit.value)
                               : pushGesture(out, edit.index, edit.kind == PanelEdit::Begin);
        if (!taken)
            break;
        panelEdits.pop(edit);
    }
}

// ---------------------------------------------------------------- params

bool ClapEffect::paramValue(clap_id id, double* out) const {
    if (!isClapParamId(id) || out == nullptr)
        return false;
    *out = clapPlainValue(id, core.value(static_cast<int32_t>(id)));
    return true;
}

bool ClapEffect::paramValueToText(clap_id id, double value, char* text, uint32_t capacity) const {
    if (!isClapParamId(id) || text == nullptr || capacity == 0 || std::isnan(value))
        return false;
    return formatParameterValue(static_cast<int>(id), clapNormalizedValue(id, value), text, capacity);
}

bool ClapEffect::paramTextToValue(clap_id id, const char* text, double* out) const {
    if (!isClapParamId(id) || text == nullptr || out == nullptr)
        return false;
    float normalized = 0.0f;
    // The parser wants room for a message, but CLAP has no way to pass one on from here, so the
    // text is discarded. On failure out is left untouched.
    char error[kValueTextCapacity];
    if (!parseParameterValue(static_cast<int>(id), text, normalized, error, sizeof error))
        return false;
    *out = clapPlainValue(id, normalized);
    return true;
}

// ----------------------------------------------------------------- state

bool ClapEffect::saveState(const clap_ostream* stream) const {
    if (stream == nullptr || stream->write == nullptr)
        return false;
    // Values are stored normalized, just as the core holds them, so loading needs no conversion.
    // Only the current program's number and the current values are saved, not the contents of the
    // other programs.
    SavedState state{};
    state.program = core.currentProgram();
    for (int32_t i = 0; i < kNumParams; ++i)
        state.values[i] = core.value(i);
    unsigned char bytes[kStateBytes];
    encodeState(state, bytes);
    return writeAll(stream, bytes, sizeof bytes);
}

bool ClapEffect::loadState(const clap_istream* stream) {
    if (stream == nullptr || stream->read == nullptr)
        return false;
    // One byte more than a record holds shows a longer (foreign) stream.
    unsigned char bytes[kStateBytes + 1];
    const int64_t size = readAll(stream, bytes, sizeof bytes);
    if (size < 0)
        return false;
    // Decoding goes into a local record before the core is touched, so a stream that is rejected
    // leaves the program, the values and the panel as they were.
    SavedState state{};
    if (decodeState(bytes, static_cast<size_t>(size), state) != StateError::none)
        return false;
    // The program becomes current, then every value is set, which writes it
    // into that program too.
    core.selectProgram(state.program);
    for (int32_t i = 0; i < kNumParams; ++i) {
        core.setValue(i, state.values[i]);
        if (editor != nullptr)
            editor->setParameter(i, state.values[i]);
    }
    tellHostValuesChanged();
    return true;
}

// --------------------------------------------------------------- presets

// A named program's values are the factory's, as in the LV2 build: in the
// core, program 0 holds the parameter defaults written at init (as the VST 2
// build's program 0 does), which are not the program's own values.
void ClapEffect::takeProgramValues(int32_t program) {
    const ProgramRecord factory = factoryProgramRecord(program);
    core.selectProgram(program);
    for (int32_t i = 0; i < kNumParams; ++i) {
        const float value = factory.values[i];
        core.setValue(i, value);
        if (editor != nullptr)
            editor->setParameter(i, value);
    }
}

void ClapEffect::tellHostValuesChanged() {
    // Tells the host to read the parameter values again, as they changed without events. Loading a
    // state or a preset would otherwise leave the host showing old numbers.
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan(host, CLAP_PARAM_RESCAN_VALUES);
}

bool ClapEffect::loadPreset(uint32_t locationKind, const char* location, const char* loadKey) {
    // Reports the reason to the host if it listens, and returns false so that each check below can
    // report and leave in one statement. The 0 is the system error code, as no system call is
    // involved.
    auto fail = [&](const char* message) {
        if (hostPresetLoad != nullptr && hostPresetLoad->on_error != nullptr)
            hostPresetLoad->on_error(host, locationKind, location, loadKey, 0, message);
        return false;
    };
    if (locationKind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || loadKey == nullptr)
        return fail("Vocal Enhancer presets are inside the plug-in");
    char* end = nullptr;
    const long program = std::strtol(loadKey, &end, 10);
    // The whole text has to be a number in range. An empty key or "abc" leaves end at the start,
    // "3x" stops at the x, and a number too large for long comes back as the largest long and
    // fails the upper limit. The range is checked before the narrowing cast.
    if (end == loadKey || *end != 0 || program < 0 || program >= kNumFactoryPrograms)
        return fail("no such factory program");
    takeProgramValues(static_cast<int32_t>(program));
    tellHostValuesChanged();
    // A preset alters what saveState would write, so the host is told that its saved copy is out
    // of date. loadState omits this because there the values come from the host's own copy.
    if (hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty(host);
    if (hostPresetLoad != nullptr && hostPresetLoad->loaded != nullptr)
        hostPresetLoad->loaded(host, locationKind, location, loadKey);
    return true;
}

// ------------------------------------------------------------------- gui

// The host's timer drives the panel. A host without timers (or one that
// refuses the timer) gets the panel's own fallback driver instead, which runs
// its passes whenever no timer call has come for a while.
bool ClapEffect::guiCreate(const char* api, bool floating) {
    if (!guiApiSupported(api, floating) || editor == nullptr || guiCreated || destroyRequested)
        return false;
    guiCreated = true;
    // A host that tells no scale gets the desktop's, before it asks the size,
    // and the panel follows its window to monitors of other DPI.
    if (!hostScaleSet)
        editor->setScale(clapgui::desktopScale());
    editor->setWindowScaleListener(&ClapEffect::windowScaleChanged, this);
    const uint32_t generation = ++guiGeneration;
    clap_id id = CLAP_INVALID_ID;
    const bool registered = hostTimers != nullptr && hostTimers->register_timer != nullptr &&
                            hostTimers->unregister_timer != nullptr &&
                            hostTimers->register_timer(host, kIdlePeriodMs, &id);
    if (generation != guiGeneration || !guiCreated) {
        // The host destroyed the panel (or made another) from inside
        // register_timer: the timer it just gave belongs to nothing.
        if (registered)
            hostTimers->unregister_timer(host, id);
        return false;
    }
    timerRegistered = registered;
    timerId = id;
    editor->setSelfIdleAllowed(!registered && clapgui::kSelfIdleWithoutHostTimers);
    return true;
}

void ClapEffect::guiDestroy() {
    if (!guiCreated)
        return;
    guiCreated = false;
    ++guiGeneration;
    const bool hadTimer = timerRegistered;
    timerRegistered = false;
    if (hadTimer)
        hostTimers->unregister_timer(host, timerId);
    if (editor != nullptr && editor->isOpened())
        editor->close();
    if (editor != nullptr)
        editor->setWindowScaleListener(nullptr, nullptr);
}

bool ClapEffect::guiSize(uint32_t* width, uint32_t* height) const {
    if (editor == nullptr || width == nullptr || height == nullptr)
        return false;
    const CRect& rect = editor->getEditorRect();
    *width = static_cast<uint32_t>(rect.right - rect.left);
    *height = static_cast<uint32_t>(rect.bottom - rect.top);
    return true;
}

bool ClapEffect::guiSetScale(double scale) {
    if (editor == nullptr || !(scale > 0.0) || !showAtScale(scale))
        return false;
    hostScaleSet = true;
    return true;
}

void ClapEffect::windowScaleChanged(void* effect, double scale) {
    auto* self = static_cast<ClapEffect*>(effect);
    if (!self->hostScaleSet)
        self->showAtScale(scale);
}

bool ClapEffect::showAtScale(double scale) {
    uint32_t before[2] = {}, after[2] = {};
    guiSize(&before[0], &before[1]);
    if (!editor->setScale(scale))
        return false;
    guiSize(&after[0], &after[1]);
    if (editor->isOpened() && (after[0] != before[0] || after[1] != before[1]) && hostGui != nullptr &&
        hostGui->request_resize != nullptr)
        hostGui->request_resize(host, after[0], after[1]);
    return true;
}

bool ClapEffect::guiSetParent(const clap_window* window) {
    if (!guiCreated || window == nullptr || window->api == nullptr ||
        std::strcmp(window->api, clapgui::kWindowApi) != 0)
        return false;
    void* parent = clapgui::parentWindow(*window);
    if (parent == nullptr)
        return false;
    if (editor->isOpened())
        editor->close();
    // Without the host's scale, the one of the monitor its window is on:
    // the host hears of a size other than the one it was told.
    uint32_t told[2] = {}, now[2] = {};
    guiSize(&told[0], &told[1]);
    if (!hostScaleSet)
        editor->setScale(clapgui::windowScale(parent));
    if (!editor->open(parent))
        return false;
    guiSize(&now[0], &now[1]);
    if ((now[0] != told[0] || now[1] != told[1]) && hostGui != nullptr && hostGui->request_resize != nullptr)
        hostGui->request_resize(host, now[0], now[1]);
    return true;
}

bool ClapEffect::guiShow(bool visible) {
    return guiCreated && clapgui::showPanel(editor->isOpened() ? editor->getFrame() : nullptr, visible);
}

void ClapEffect::onTimer(clap_id id) {
    if (timerRegistered && id == timerId && editor != nullptr && editor->isOpened())
        editor->idle();
}

// ------------------------------------------------------- the panel's edits

void ClapEffect::beginEdit(int32_t index) {
    // A repeated begin is dropped, so the host sees one Begin for each End. No flush is requested
    // yet, as the change or the end that follows asks for one.
    if (index < 0 || index >= kNumParams || editing[index])
        return;
    editing[index] = true;
    panelEdits.push({PanelEdit::Begin, index, 0.0f});
}

void ClapEffect::endEdit(int32_t index) {
    if (index < 0 || index >= kNumParams || !editing[index])
        return;
    editing[index] = false;
    panelEdits.push({PanelEdit::End, index, 0.0f});
    requestFlush();
}

void ClapEffect::requestFlush() {
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush(host);
}

void ClapEffect::changeParameter(int32_t index, float value) {
    if (index < 0 || index >= kNumParams)
        return;
    core.setValue(index, value);
    // The core already has the value, so this brings the panel's own display of it up to date.
    if (editor != nullptr)
        editor->setParameter(index, value);
    // A change outside a drag (a click on a button or a switch, a key) is a
    // gesture of its own for the host.
    const bool single = !editing[index];
    // A drag of parameter 3 queues Begin once, then a Value for each change, then End from
    // endEdit. A click without beginEdit queues Begin, Value and End right here, so a value does
    // not reach the host outside a gesture.
    if (single)
        panelEdits.push({PanelEdit::Begin, index, 0.0f});
    panelEdits.push({PanelEdit::Value, index, value});
    if (single)
        panelEdits.push({PanelEdit::End, index, 0.0f});
    requestFlush();
}
