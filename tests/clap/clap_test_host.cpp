#include "clap_test_host.h"

#include <dlfcn.h>

#include <cstring>

namespace claptest {

std::string defaultModulePath() {
    return VE_CLAP_MODULE_PATH;
}

// ------------------------------------------------------------ event list

EventList::EventList() {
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

void EventList::push(const clap_event_header* event) {
    Stored stored{};
    std::memcpy(stored.bytes, event, event->size);
    events.push_back(stored);
}

void EventList::addParamValue(uint32_t time, clap_id id, double value) {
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

void EventList::addGesture(uint32_t time, clap_id id, bool begin) {
    clap_event_param_gesture event{};
    event.header = {
        sizeof event, time, CLAP_CORE_EVENT_SPACE_ID,
        static_cast<uint16_t>(begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END), 0};
    event.param_id = id;
    push(&event.header);
}

// ------------------------------------------------------------------ host

namespace {

const clap_host_params kHostParams = {
    [](const clap_host* host, uint32_t flags) {
        auto* self = static_cast<ClapHost*>(host->host_data);
        if (flags & CLAP_PARAM_RESCAN_VALUES)
            ++self->rescanValuesCalls;
        if (self->onRescan)
            self->onRescan();
    },
    [](const clap_host*, clap_id, uint32_t) {},
    [](const clap_host* host) {
        auto* self = static_cast<ClapHost*>(host->host_data);
        ++self->requestFlushCalls;
        if (self->onRequestFlush)
            self->onRequestFlush();
    },
};

const clap_host_state kHostState = {
    [](const clap_host* host) { ++static_cast<ClapHost*>(host->host_data)->markDirtyCalls; },
};

const clap_host_timer_support kHostTimers = {
    [](const clap_host* host, uint32_t period, clap_id* id) -> bool {
        auto* self = static_cast<ClapHost*>(host->host_data);
        *id = static_cast<clap_id>(self->timerPeriods.size());
        self->timerPeriods.push_back(period);
        if (self->onRegisterTimer)
            self->onRegisterTimer();
        return true;
    },
    [](const clap_host* host, clap_id) -> bool {
        ++static_cast<ClapHost*>(host->host_data)->unregisteredTimers;
        return true;
    },
};

const clap_host_gui kHostGui = {
    [](const clap_host*) {},
    [](const clap_host* host, uint32_t width, uint32_t height) -> bool {
        static_cast<ClapHost*>(host->host_data)->resizeRequests.emplace_back(width, height);
        return true;
    },
    [](const clap_host*) -> bool { return false; },
    [](const clap_host*) -> bool { return false; },
    [](const clap_host*, bool) {},
};

const clap_host_preset_load kHostPresetLoad = {
    [](const clap_host* host, uint32_t, const char*, const char*, int32_t, const char*) {
        ++static_cast<ClapHost*>(host->host_data)->presetErrorCalls;
    },
    [](const clap_host* host, uint32_t, const char*, const char*) {
        ++static_cast<ClapHost*>(host->host_data)->presetLoadedCalls;
    },
};

} // namespace

ClapHost::ClapHost(std::string modulePath) : path_(std::move(modulePath)) {
    host_.clap_version = CLAP_VERSION_DECLARED;
    host_.host_data = this;
    host_.name = "Vocal Enhancer test host";
    host_.vendor = "tests";
    host_.url = "";
    host_.version = "1";
    host_.get_extension = hostExtension;
    host_.request_restart = [](const clap_host*) {};
    host_.request_process = [](const clap_host*) {};
    host_.request_callback = [](const clap_host*) {};
}

ClapHost::~ClapHost() {
    destroyPlugin();
    if (entryInitialised_)
        entry_->deinit();
    if (module_ != nullptr)
        dlclose(module_);
}

const void* ClapHost::hostExtension(const clap_host* host, const char* id) {
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
        return &kHostParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0)
        return &kHostState;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return of(host).offerTimers ? &kHostTimers : nullptr;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0)
        return &kHostGui;
    if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0)
        return &kHostPresetLoad;
    return nullptr;
}

bool ClapHost::load() {
    if (module_ != nullptr)
        return entry_ != nullptr;
    module_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) {
        error_ = dlerror();
        return false;
    }
    entry_ = static_cast<const clap_plugin_entry*>(dlsym(module_, "clap_entry"));
    if (entry_ == nullptr) {
        error_ = "no clap_entry";
        return false;
    }
    entryInitialised_ = entry_->init(path_.c_str());
    if (!entryInitialised_)
        error_ = "clap_entry.init failed";
    return entryInitialised_;
}

const clap_plugin_factory* ClapHost::pluginFactory() const {
    return entry_ != nullptr
               ? static_cast<const clap_plugin_factory*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID))
               : nullptr;
}

const clap_plugin* ClapHost::create(const char* id) {
    if (!load())
        return nullptr;
    const clap_plugin_factory* factory = pluginFactory();
    if (factory == nullptr || factory->get_plugin_count(factory) == 0)
        return nullptr;
    if (id == nullptr)
        id = factory->get_plugin_descriptor(factory, 0)->id;
    plugin_ = factory->create_plugin(factory, &host_, id);
    if (plugin_ != nullptr && !plugin_->init(plugin_)) {
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
    }
    return plugin_;
}

bool ClapHost::activate(double sampleRate, uint32_t maxFrames) {
    if (plugin_ == nullptr || !plugin_->activate(plugin_, sampleRate, 1, maxFrames))
        return false;
    active_ = true;
    return plugin_->start_processing(plugin_);
}

void ClapHost::destroyPlugin() {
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

clap_process_status ClapHost::process(const float* const* inputs, float* const* outputs, uint32_t frames,
                                      const EventList* in, EventList* out) {
    static const EventList kNoEvents;
    EventList& sink = sink_;
    sink.clear();
    if (out != nullptr)
        out->clear();
    clap_audio_buffer input{const_cast<float**>(inputs), nullptr, 2, 0, 0};
    clap_audio_buffer output{const_cast<float**>(outputs), nullptr, 2, 0, 0};
    clap_process p{};
    p.steady_time = -1;
    p.frames_count = frames;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = (in != nullptr ? in : &kNoEvents)->input();
    p.out_events = (out != nullptr ? out : &sink)->output();
    return plugin_->process(plugin_, &p);
}

void ClapHost::flush(const EventList* in, EventList* out) {
    static const EventList kNoEvents;
    EventList& sink = sink_;
    sink.clear();
    if (out != nullptr)
        out->clear();
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    params->flush(plugin_, (in != nullptr ? in : &kNoEvents)->input(),
                  (out != nullptr ? out : &sink)->output());
}

double ClapHost::paramValue(clap_id id) const {
    double value = -1.0;
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (params == nullptr || !params->get_value(plugin_, id, &value))
        return -1.0;
    return value;
}

std::vector<double> ClapHost::allParamValues() const {
    std::vector<double> values;
    for (clap_id id = 0; id < 39; ++id)
        values.push_back(paramValue(id));
    return values;
}

std::vector<unsigned char> ClapHost::saveState() const {
    std::vector<unsigned char> bytes;
    clap_ostream stream{&bytes, [](const clap_ostream* s, const void* data, uint64_t size) -> int64_t {
                            // A host that takes at most 7 bytes per call.
                            const uint64_t taken = size < 7 ? size : 7;
                            auto* out = static_cast<std::vector<unsigned char>*>(s->ctx);
                            const auto* from = static_cast<const unsigned char*>(data);
                            out->insert(out->end(), from, from + taken);
                            return static_cast<int64_t>(taken);
                        }};
    const auto* state = extension<clap_plugin_state>(CLAP_EXT_STATE);
    if (state == nullptr || !state->save(plugin_, &stream))
        bytes.clear();
    return bytes;
}

bool ClapHost::loadState(const std::vector<unsigned char>& bytes) const {
    struct Reader {
        const std::vector<unsigned char>* bytes;
        size_t position;
    } reader{&bytes, 0};
    clap_istream stream{&reader, [](const clap_istream* s, void* data, uint64_t size) -> int64_t {
                            auto* r = static_cast<Reader*>(s->ctx);
                            // A host that hands out at most 11 bytes per call.
                            uint64_t left = r->bytes->size() - r->position;
                            uint64_t given = size < left ? size : left;
                            if (given > 11)
                                given = 11;
                            if (given > 0)
                                std::memcpy(data, r->bytes->data() + r->position, given);
                            r->position += given;
                            return static_cast<int64_t>(given);
                        }};
    const auto* state = extension<clap_plugin_state>(CLAP_EXT_STATE);
    return state != nullptr && state->load(plugin_, &stream);
}

} // namespace claptest
