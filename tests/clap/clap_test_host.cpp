/*
 * Drives a plug-in module through its C interface and notes what the plug-in asks back. create()
 * loads the module if needed and hands the plug-in the address of host_, whose host_data points to
 * the ClapHost. The plug-in fetches the tables below through hostExtension, and their callbacks
 * find the object again through that pointer. Teardown runs in the reverse order of loading.
 */
#include "clap_test_host.h"

#include <dlfcn.h>

#include <cstring>

namespace claptest {

std::string defaultModulePath() {
    return VE_CLAP_MODULE_PATH;
}

// ------------------------------------------------------------------ host

namespace {

// Filled by position, so the lambdas must keep the order of the struct's fields; they capture
// nothing because each must convert to a plain function pointer.
const clap_host_params kHostParams = {
    [](const clap_host* host, uint32_t flags) {
        auto* self = static_cast<ClapHost*>(host->host_data);
        if (flags & CLAP_PARAM_RESCAN_VALUES)
            ++self->rescanValuesCalls;
        // Runs for a rescan with any flags; only the count is limited to value rescans. Calling an
        // empty std::function would throw, hence the test.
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
        // The id is the list's size before this push: the first timer gets 0, the second 1, so
        // timerPeriods[id] is its period. Unregistering leaves the list as it is, so ids are not
        // reused.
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

// The record stores `this`, so the object must stay at one address while a plug-in holds the
// record.
ClapHost::ClapHost(std::string modulePath) : path_(std::move(modulePath)) {
    clapcalls::fillHostRecord(host_, this, "Vocal Enhancer test host", hostExtension);
}

// The plug-in's and the entry's code lie in the module, so both must be finished before dlclose
// unmaps it. deinit is called only after an init that succeeded.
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
    // RTLD_NOW makes an unresolved symbol fail here instead of in a later call; RTLD_LOCAL keeps
    // the module's symbols out of the lookups of libraries loaded afterwards.
    module_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) {
        error_ = dlerror();
        return false;
    }
    // A module without this symbol gives null, which initEntry turns into an error text.
    entry_ = static_cast<const clap_plugin_entry*>(dlsym(module_, "clap_entry"));
    entryInitialised_ = clapcalls::initEntry(entry_, path_, error_);
    return entryInitialised_;
}

const clap_plugin_factory* ClapHost::pluginFactory() const {
    return clapcalls::pluginFactory(entry_);
}

const clap_plugin* ClapHost::create(const char* id) {
    if (!load())
        return nullptr;
    // plugin_ is set only once init has returned, so a hook that runs during the first create
    // finds it null, and destroyPlugin() then does nothing.
    plugin_ = clapcalls::createPlugin(pluginFactory(), &host_, id);
    return plugin_;
}

clap_process_status ClapHost::process(const float* const* inputs, float* const* outputs, uint32_t frames,
                                      const EventList* in, EventList* out) {
    // Built on the first call, with its room for 256 events, and shared by all hosts; being const
    // it stays empty.
    static const EventList kNoEvents;
    EventList& sink = sink_;
    // Clearing keeps the capacity, so unwanted events neither pile up over the blocks nor need new
    // memory each time.
    sink.clear();
    if (out != nullptr)
        out->clear();
    return clapcalls::process(plugin_, inputs, outputs, frames, in != nullptr ? *in : kNoEvents,
                              out != nullptr ? *out : sink);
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
    return clapcalls::paramValue(plugin_, id);
}

std::vector<double> ClapHost::allParamValues() const {
    return clapcalls::paramValues(plugin_);
}

// A host that takes at most 7 bytes per call.
std::vector<unsigned char> ClapHost::saveState() const {
    // A record of 180 bytes needs at least 26 writes this way (25 of 7 bytes and one of 5), so a
    // save that ignores short writes loses data.
    return clapcalls::saveState(plugin_, 7);
}

// A host that hands out at most 11 bytes per call.
bool ClapHost::loadState(const std::vector<unsigned char>& bytes) const {
    // For 180 bytes that is at least 17 reads: 16 of 11 bytes and one of 4.
    return clapcalls::loadState(plugin_, bytes, 11);
}

} // namespace claptest
