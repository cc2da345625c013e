/*
 * Loads a CLAP plug-in module and plays the host for it, so that a test can drive the plug-in and
 * see what it asks of its host. The plug-in calls back through static tables of functions, which
 * find the Host through host_data and record the calls in its counters and lists. create() loads
 * the module and initialises its entry before it makes the plug-in; processing, state, presets and
 * timers then work on that one plug-in.
 */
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

// Null means failure, with the reason in `error`; on success `error` is left as it was. RTLD_NOW
// makes an unresolved symbol fail here instead of at its first call.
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

// -------------------------------------------------------------------- host

namespace {

// Lambdas without captures convert to the plain C function pointers the table holds. They are
// matched by position, so their order must follow the struct's members.
const clap_host_params kHostParams = {
    [](const clap_host* host, uint32_t) { ++static_cast<Host*>(host->host_data)->rescanCalls; },
    [](const clap_host*, clap_id, uint32_t) {},
    [](const clap_host* host) { ++static_cast<Host*>(host->host_data)->requestFlushCalls; },
};

const clap_host_state kHostState = {
    [](const clap_host* host) { ++static_cast<Host*>(host->host_data)->markDirtyCalls; },
};

// Ids come from the list's length: 100, then 101. Unregistering marks an entry dead without
// erasing it, so a later timer gets 102 even if 100 was dropped.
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
        // The `live` test makes a second unregister of the same id return false and go uncounted.
        for (Host::Timer& timer : self->timers)
            if (timer.id == id && timer.live) {
                timer.live = false;
                ++self->unregisteredTimers;
                return true;
            }
        return false;
    },
};

// A resize request is accepted but just recorded; a test compares the list before and after a
// step.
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

// The record carries this object's address for the callbacks, so the Host must stay where it is
// while a plug-in uses it.
Host::Host(std::string modulePath, bool offerTimers)
    : path_(std::move(modulePath)), offerTimers_(offerTimers) {
    clapcalls::fillHostRecord(host_, this, "Vocal Enhancer Windows test host", hostExtension);
}

// The order matters: the plug-in and the entry are code in the module, so both must be finished
// before it is unloaded.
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

// A module that failed to open is tried again on the next call; once open, the first result of the
// entry's initialisation is final.
bool Host::load() {
    if (module_ != nullptr)
        return entryInitialised_;
    module_ = openModule(path_, error_);
    if (module_ == nullptr)
        return false;
    entry_ = static_cast<const clap_plugin_entry*>(moduleSymbol(module_, "clap_entry"));
    entryInitialised_ = clapcalls::initEntry(entry_, path_, error_);
    return entryInitialised_;
}

const clap_plugin_factory* Host::factory() const {
    return clapcalls::pluginFactory(entry_);
}

const clap_plugin* Host::create() {
    if (!load())
        return nullptr;
    const clap_plugin_factory* f = factory();
    if (f == nullptr || f->get_plugin_count(f) == 0) {
        error_ = "no plug-in factory";
        return nullptr;
    }
    plugin_ = clapcalls::createPlugin(f, &host_);
    if (plugin_ == nullptr)
        error_ = "the plug-in was not made";
    return plugin_;
}

clap_process_status Host::process(const float* const* inputs, float* const* outputs, uint32_t frames,
                                  const Events* in, Events* out) {
    // Takes the output events when the caller passes no `out`.
    Events sink;
    if (out != nullptr)
        out->clear();
    return clapcalls::process(plugin_, inputs, outputs, frames, in != nullptr ? *in : kNoEvents,
                              out != nullptr ? *out : sink);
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
    return clapcalls::paramValue(plugin_, id);
}

std::vector<double> Host::values() const {
    return clapcalls::paramValues(plugin_);
}

// A host that takes at most 5 bytes per call.
std::vector<unsigned char> Host::saveState() const {
    // A 12-byte state needs at least three writes (5, 5, 2), so a plug-in must carry on after a
    // short write.
    return clapcalls::saveState(plugin_, 5);
}

// A host that hands out at most 9 bytes per call.
bool Host::loadState(const std::vector<unsigned char>& bytes) const {
    return clapcalls::loadState(plugin_, bytes, 9);
}

// The program number in decimal is the load key. False means either no such extension or a refused
// load.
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
        // Unsigned subtraction stays right when the clock wraps: last 4294967290 and now 10 give
        // 16.
        if (!timers[i].live || nowMs - timers[i].last < timers[i].period)
            continue;
        // Counting restarts from now, without catching up: period 30, last 100, now 250 fires once
        // and is next due at 280.
        timers[i].last = nowMs;
        support->on_timer(plugin_, timers[i].id);
    }
}

} // namespace wclap
