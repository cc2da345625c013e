#include "tests/windows/clap_host.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstring>

namespace wclap {

void* openModule(const std::string& path, std::string& error) {
#if defined(_WIN32)
    void* module = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    if (module == nullptr) {
        char text[64];
        std::snprintf(text, sizeof text, "LoadLibrary error %lu", static_cast<unsigned long>(GetLastError()));
        error = text;
    }
#else
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        error = dlerror();
#endif
    return module;
}

void* moduleSymbol(void* module, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
    return dlsym(module, name);
#endif
}

void closeModule(void* module) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(module));
#else
    dlclose(module);
#endif
}

namespace {

const Events kNoEvents;

} // namespace

// ------------------------------------------------------------------ events

Events::Events() {
    stored.reserve(256);
    in.ctx = this;
    in.size = [](const clap_input_events* list) -> uint32_t {
        return static_cast<uint32_t>(static_cast<const Events*>(list->ctx)->stored.size());
    };
    in.get = [](const clap_input_events* list, uint32_t index) -> const clap_event_header* {
        const auto* self = static_cast<const Events*>(list->ctx);
        return index < self->stored.size() ? self->at(index) : nullptr;
    };
    out.ctx = this;
    out.try_push = [](const clap_output_events* list, const clap_event_header* event) -> bool {
        if (event == nullptr || event->size > sizeof(Event))
            return false;
        Event copy{};
        std::memcpy(copy.bytes, event, event->size);
        static_cast<Events*>(list->ctx)->stored.push_back(copy);
        return true;
    };
}

void Events::addValue(uint32_t time, clap_id id, double value) {
    clap_event_param_value event{};
    event.header = {sizeof event, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = id;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    out.try_push(&out, &event.header);
}

// -------------------------------------------------------------------- host

namespace {

const clap_host_params kHostParams = {
    [](const clap_host* host, uint32_t) { ++static_cast<Host*>(host->host_data)->rescanCalls; },
    [](const clap_host*, clap_id, uint32_t) {},
    [](const clap_host* host) { ++static_cast<Host*>(host->host_data)->requestFlushCalls; },
};

const clap_host_state kHostState = {
    [](const clap_host* host) { ++static_cast<Host*>(host->host_data)->markDirtyCalls; },
};

const clap_host_timer_support kHostTimers = {
    [](const clap_host* host, uint32_t period, clap_id* id) -> bool {
        auto* self = static_cast<Host*>(host->host_data);
        if (id == nullptr)
            return false;
        *id = static_cast<clap_id>(self->timers.size()) + 100;
        self->timers.push_back({*id, period, true, 0});
        return true;
    },
    [](const clap_host* host, clap_id id) -> bool {
        auto* self = static_cast<Host*>(host->host_data);
        for (Host::Timer& timer : self->timers)
            if (timer.id == id && timer.live) {
                timer.live = false;
                ++self->unregisteredTimers;
                return true;
            }
        return false;
    },
};

const clap_host_gui kHostGui = {
    [](const clap_host*) {},
    [](const clap_host* host, uint32_t width, uint32_t height) -> bool {
        auto* self = static_cast<Host*>(host->host_data);
        self->resizeRequests.push_back({width, height});
        return true;
    },
    [](const clap_host*) -> bool { return false; },
    [](const clap_host*) -> bool { return false; },
    [](const clap_host*, bool) {},
};

const clap_host_preset_load kHostPresetLoad = {
    [](const clap_host*, uint32_t, const char*, const char*, int32_t, const char*) {},
    [](const clap_host*, uint32_t, const char*, const char*) {},
};

} // namespace

Host::Host(std::string modulePath, bool offerTimers)
    : path_(std::move(modulePath)), offerTimers_(offerTimers) {
    host_.clap_version = CLAP_VERSION_DECLARED;
    host_.host_data = this;
    host_.name = "Vocal Enhancer Windows test host";
    host_.vendor = "tests";
    host_.url = "";
    host_.version = "1";
    host_.get_extension = hostExtension;
    host_.request_restart = [](const clap_host*) {};
    host_.request_process = [](const clap_host*) {};
    host_.request_callback = [](const clap_host*) {};
}

Host::~Host() {
    destroyPlugin();
    if (entryInitialised_)
        entry_->deinit();
    if (module_ != nullptr)
        closeModule(module_);
}

const void* Host::hostExtension(const clap_host* host, const char* id) {
    if (id == nullptr)
        return nullptr;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
        return &kHostParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0)
        return &kHostState;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return of(host).offerTimers_ ? &kHostTimers : nullptr;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0)
        return &kHostGui;
    if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0)
        return &kHostPresetLoad;
    return nullptr;
}

bool Host::load() {
    if (module_ != nullptr)
        return entryInitialised_;
    module_ = openModule(path_, error_);
    if (module_ == nullptr)
        return false;
    entry_ = static_cast<const clap_plugin_entry*>(moduleSymbol(module_, "clap_entry"));
    if (entry_ == nullptr) {
        error_ = "no clap_entry";
        return false;
    }
    entryInitialised_ = entry_->init(path_.c_str());
    if (!entryInitialised_)
        error_ = "clap_entry.init failed";
    return entryInitialised_;
}

const clap_plugin_factory* Host::factory() const {
    return entry_ != nullptr
               ? static_cast<const clap_plugin_factory*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID))
               : nullptr;
}

const clap_plugin* Host::create() {
    if (!load())
        return nullptr;
    const clap_plugin_factory* f = factory();
    if (f == nullptr || f->get_plugin_count(f) == 0) {
        error_ = "no plug-in factory";
        return nullptr;
    }
    plugin_ = f->create_plugin(f, &host_, f->get_plugin_descriptor(f, 0)->id);
    if (plugin_ != nullptr && !plugin_->init(plugin_)) {
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
    }
    if (plugin_ == nullptr)
        error_ = "the plug-in was not made";
    return plugin_;
}

bool Host::activate(double rate, uint32_t maxFrames) {
    if (plugin_ == nullptr || !plugin_->activate(plugin_, rate, 1, maxFrames))
        return false;
    active_ = true;
    return plugin_->start_processing(plugin_);
}

void Host::destroyPlugin() {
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

clap_process_status Host::process(const float* const* inputs, float* const* outputs, uint32_t frames,
                                  const Events* in, Events* out) {
    Events sink;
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

void Host::flush(const Events* in, Events* out) {
    Events sink;
    if (out != nullptr)
        out->clear();
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (params != nullptr)
        params->flush(plugin_, (in != nullptr ? in : &kNoEvents)->input(),
                      (out != nullptr ? out : &sink)->output());
}

double Host::value(clap_id id) const {
    double v = -1.0;
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (params == nullptr || !params->get_value(plugin_, id, &v))
        return -1.0;
    return v;
}

std::vector<double> Host::values() const {
    std::vector<double> all;
    for (clap_id id = 0; id < 39; ++id)
        all.push_back(value(id));
    return all;
}

std::vector<unsigned char> Host::saveState() const {
    std::vector<unsigned char> bytes;
    clap_ostream stream{&bytes, [](const clap_ostream* s, const void* data, uint64_t size) -> int64_t {
                            // A host that takes at most 5 bytes per call.
                            const uint64_t taken = size < 5 ? size : 5;
                            auto* to = static_cast<std::vector<unsigned char>*>(s->ctx);
                            const auto* from = static_cast<const unsigned char*>(data);
                            to->insert(to->end(), from, from + taken);
                            return static_cast<int64_t>(taken);
                        }};
    const auto* state = extension<clap_plugin_state>(CLAP_EXT_STATE);
    if (state == nullptr || !state->save(plugin_, &stream))
        bytes.clear();
    return bytes;
}

bool Host::loadState(const std::vector<unsigned char>& bytes) const {
    struct Reader {
        const std::vector<unsigned char>* bytes;
        size_t position;
    } reader{&bytes, 0};
    clap_istream stream{&reader, [](const clap_istream* s, void* data, uint64_t size) -> int64_t {
                            auto* r = static_cast<Reader*>(s->ctx);
                            const uint64_t left = r->bytes->size() - r->position;
                            uint64_t given = size < left ? size : left;
                            if (given > 9)
                                given = 9; // a host that hands out at most 9 bytes per call
                            if (given > 0)
                                std::memcpy(data, r->bytes->data() + r->position, given);
                            r->position += given;
                            return static_cast<int64_t>(given);
                        }};
    const auto* state = extension<clap_plugin_state>(CLAP_EXT_STATE);
    return state != nullptr && state->load(plugin_, &stream);
}

bool Host::loadPreset(int program) const {
    const auto* presets = extension<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    const std::string key = std::to_string(program);
    return presets != nullptr &&
           presets->from_location(plugin_, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, key.c_str());
}

void Host::fireDueTimers(uint32_t nowMs) {
    const auto* support = extension<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT);
    if (support == nullptr)
        return;
    // By index: a timer callback may register or drop timers.
    for (size_t i = 0; i < timers.size(); ++i) {
        if (!timers[i].live || nowMs - timers[i].last < timers[i].period)
            continue;
        timers[i].last = nowMs;
        support->on_timer(plugin_, timers[i].id);
    }
}

} // namespace wclap
