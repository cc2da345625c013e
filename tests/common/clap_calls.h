// What the CLAP test hosts share (tests/clap on Linux, tests/windows for the
// Windows DLL under wine): the event lists of process and flush, and the
// calls a host makes on a plug-in it has made: extensions, activation, a
// stereo block, parameter values, and the state saved and loaded through
// streams that move only a few bytes per call, as some hosts' do. Header
// only and plain C++, so that it builds with mingw-w64 as well.
#pragma once

#include "formats/clap/clap_abi.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace clapcalls {

// A list of events for process or flush: the plug-in reads it (input) or
// writes to it (output). Room for 256 events is made at once, so that a
// block's events need no allocation.
class EventList {
  public:
    EventList() {
        events.reserve(256);
        in.ctx = this;
        in.size = [](const clap_input_events* list) -> uint32_t {
            return static_cast<uint32_t>(static_cast<const EventList*>(list->ctx)->events.size());
        };
        in.get = [](const clap_input_events* list, uint32_t index) -> const clap_event_header* {
            const auto* self = static_cast<const EventList*>(list->ctx);
            return index < self->events.size() ? self->at(index) : nullptr;
        };
        out.ctx = this;
        out.try_push = [](const clap_output_events* list, const clap_event_header* event) -> bool {
            if (event == nullptr || event->size > sizeof(Stored))
                return false;
            static_cast<EventList*>(list->ctx)->push(event);
            return true;
        };
    }
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    void addParamValue(uint32_t time, clap_id id, double value) {
        clap_event_param_value event{};
        event.header = {sizeof event, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        event.param_id = id;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = value;
        push(&event.header);
    }
    void addGesture(uint32_t time, clap_id id, bool begin) {
        clap_event_param_gesture event{};
        event.header = {
            sizeof event, time, CLAP_CORE_EVENT_SPACE_ID,
            static_cast<uint16_t>(begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END), 0};
        event.param_id = id;
        push(&event.header);
    }
    void clear() { events.clear(); }
    size_t size() const { return events.size(); }
    const clap_event_header* at(size_t index) const {
        return reinterpret_cast<const clap_event_header*>(events[index].bytes);
    }

    const clap_input_events* input() const { return &in; }
    const clap_output_events* output() const { return &out; }

  private:
    struct Stored {
        alignas(8) unsigned char bytes[64];
    };
    void push(const clap_event_header* event) {
        Stored stored{};
        std::memcpy(stored.bytes, event, event->size);
        events.push_back(stored);
    }
    std::vector<Stored> events;
    clap_input_events in{};
    clap_output_events out{};
};

// What every test host's record says alike: named `name`, its extensions
// answered by `extensions`, requests for a restart, a process call or a
// main-thread callback ignored.
inline void fillHostRecord(clap_host& host, void* data, const char* name,
                           const void* (*extensions)(const clap_host*, const char*)) {
    host.clap_version = CLAP_VERSION_DECLARED;
    host.host_data = data;
    host.name = name;
    host.vendor = "tests";
    host.url = "";
    host.version = "1";
    host.get_extension = extensions;
    host.request_restart = [](const clap_host*) {};
    host.request_process = [](const clap_host*) {};
    host.request_callback = [](const clap_host*) {};
}

// Inits the module's `entry` with the module's path; false with `error` set
// when there is no entry or its init fails.
inline bool initEntry(const clap_plugin_entry* entry, const std::string& path, std::string& error) {
    if (entry == nullptr) {
        error = "no clap_entry";
        return false;
    }
    if (!entry->init(path.c_str())) {
        error = "clap_entry.init failed";
        return false;
    }
    return true;
}

template <typename T> const T* extension(const clap_plugin* plugin, const char* id) {
    return plugin != nullptr ? static_cast<const T*>(plugin->get_extension(plugin, id)) : nullptr;
}

inline const clap_plugin_factory* pluginFactory(const clap_plugin_entry* entry) {
    return entry != nullptr
               ? static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID))
               : nullptr;
}

// Creates and inits plug-in `id` of `factory` (the factory's first when
// null) for `host`; nullptr when there is none or it fails.
inline const clap_plugin* createPlugin(const clap_plugin_factory* factory, const clap_host* host,
                                       const char* id = nullptr) {
    if (factory == nullptr || factory->get_plugin_count(factory) == 0)
        return nullptr;
    if (id == nullptr)
        id = factory->get_plugin_descriptor(factory, 0)->id;
    const clap_plugin* plugin = factory->create_plugin(factory, host, id);
    if (plugin != nullptr && !plugin->init(plugin)) {
        plugin->destroy(plugin);
        plugin = nullptr;
    }
    return plugin;
}

// The plug-in a test host has made, and its activation. The host's
// destructor must call destroyPlugin() while the module is still loaded.
class PluginSession {
  public:
    const clap_plugin* plugin() const { return plugin_; }
    template <typename T> const T* extension(const char* id) const {
        return clapcalls::extension<T>(plugin_, id);
    }
    // activate(rate, 1, maxFrames) and start_processing.
    bool activate(double rate = 44100.0, uint32_t maxFrames = 4096) {
        if (plugin_ == nullptr || !plugin_->activate(plugin_, rate, 1, maxFrames))
            return false;
        active_ = true;
        return plugin_->start_processing(plugin_);
    }
    // Stops and deactivates the plug-in if it is active, then destroys it.
    void destroyPlugin() {
        if (plugin_ == nullptr)
            return;
        if (active_) {
            plugin_->stop_processing(plugin_);
            plugin_->deactivate(plugin_);
            active_ = false;
        }
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
    }

  protected:
    PluginSession() = default;
    ~PluginSession() = default;

    const clap_plugin* plugin_ = nullptr;
    bool active_ = false;
};

// One stereo block in place of the host's buffers, with the events of `in`;
// what the plug-in sends goes into `out`.
inline clap_process_status process(const clap_plugin* plugin, const float* const* inputs,
                                   float* const* outputs, uint32_t frames, const EventList& in,
                                   EventList& out) {
    clap_audio_buffer input{const_cast<float**>(inputs), nullptr, 2, 0, 0};
    clap_audio_buffer output{const_cast<float**>(outputs), nullptr, 2, 0, 0};
    clap_process p{};
    p.steady_time = -1;
    p.frames_count = frames;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = in.input();
    p.out_events = out.output();
    return plugin->process(plugin, &p);
}

// The value of parameter `id`, or -1 when the plug-in gives none.
inline double paramValue(const clap_plugin* plugin, clap_id id) {
    double value = -1.0;
    const auto* params = extension<clap_plugin_params>(plugin, CLAP_EXT_PARAMS);
    if (params == nullptr || !params->get_value(plugin, id, &value))
        return -1.0;
    return value;
}

// All 39.
inline std::vector<double> paramValues(const clap_plugin* plugin) {
    std::vector<double> values;
    for (clap_id id = 0; id < 39; ++id)
        values.push_back(paramValue(plugin, id));
    return values;
}

// The state as the plug-in saves it into a stream that takes at most
// `mostPerCall` bytes per write; empty when it fails.
inline std::vector<unsigned char> saveState(const clap_plugin* plugin, uint64_t mostPerCall) {
    struct Writer {
        std::vector<unsigned char> bytes;
        uint64_t most;
    } writer{{}, mostPerCall};
    clap_ostream stream{&writer, [](const clap_ostream* s, const void* data, uint64_t size) -> int64_t {
                            auto* w = static_cast<Writer*>(s->ctx);
                            const uint64_t taken = size < w->most ? size : w->most;
                            const auto* from = static_cast<const unsigned char*>(data);
                            w->bytes.insert(w->bytes.end(), from, from + taken);
                            return static_cast<int64_t>(taken);
                        }};
    const auto* state = extension<clap_plugin_state>(plugin, CLAP_EXT_STATE);
    if (state == nullptr || !state->save(plugin, &stream))
        writer.bytes.clear();
    return writer.bytes;
}

// `bytes` loaded through a stream that hands out at most `mostPerCall` bytes
// per read.
inline bool loadState(const clap_plugin* plugin, const std::vector<unsigned char>& bytes,
                      uint64_t mostPerCall) {
    struct Reader {
        const std::vector<unsigned char>* bytes;
        size_t position;
        uint64_t most;
    } reader{&bytes, 0, mostPerCall};
    clap_istream stream{&reader, [](const clap_istream* s, void* data, uint64_t size) -> int64_t {
                            auto* r = static_cast<Reader*>(s->ctx);
                            const uint64_t left = r->bytes->size() - r->position;
                            uint64_t given = size < left ? size : left;
                            if (given > r->most)
                                given = r->most;
                            if (given > 0)
                                std::memcpy(data, r->bytes->data() + r->position, given);
                            r->position += given;
                            return static_cast<int64_t>(given);
                        }};
    const auto* state = extension<clap_plugin_state>(plugin, CLAP_EXT_STATE);
    return state != nullptr && state->load(plugin, &stream);
}

} // namespace clapcalls
