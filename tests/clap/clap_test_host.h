// A small CLAP host for tests: loads a plug-in module with dlopen, takes its
// clap_entry, creates the plug-in through the factory with a host record that
// offers params, state, timer-support, gui and preset-load (and records what
// the plug-in asks of them), and drives process with event lists.
#pragma once

#include "formats/clap/clap_abi.h"
#include "tests/common/clap_calls.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace claptest {

// The module built by this tree.
std::string defaultModulePath();

using clapcalls::EventList;

class ClapHost : public clapcalls::PluginSession {
  public:
    explicit ClapHost(std::string modulePath = defaultModulePath());
    ~ClapHost(); // destroys the plug-in, deinits the entry, unloads the module
    ClapHost(const ClapHost&) = delete;
    ClapHost& operator=(const ClapHost&) = delete;

    // Loads the module and inits the entry; false with loadError() on failure.
    bool load();
    const clap_plugin_entry* entry() const { return entry_; }
    const clap_plugin_factory* pluginFactory() const;
    std::string loadError() const { return error_; }

    // Creates and inits the plug-in (`id` defaults to the factory's first).
    const clap_plugin* create(const char* id = nullptr);

    // One stereo block in place of the host's buffers; events from `in`,
    // events the plug-in sends into `out` (cleared first).
    clap_process_status process(const float* const* inputs, float* const* outputs, uint32_t frames,
                                const EventList* in = nullptr, EventList* out = nullptr);
    // params.flush with the same lists.
    void flush(const EventList* in, EventList* out);

    double paramValue(clap_id id) const;
    std::vector<double> allParamValues() const;
    std::vector<unsigned char> saveState() const;
    bool loadState(const std::vector<unsigned char>& bytes) const;

    // A host that offers no timer-support (set before create).
    bool offerTimers = true;
    // What the host does inside the plug-in's calls of request_flush,
    // register_timer and rescan (after counting them), e.g. destroyPlugin().
    std::function<void()> onRequestFlush, onRegisterTimer, onRescan;

    // What the plug-in asked of the host.
    int rescanValuesCalls = 0;
    int requestFlushCalls = 0;
    int markDirtyCalls = 0;
    int presetLoadedCalls = 0;
    int presetErrorCalls = 0;
    std::vector<uint32_t> timerPeriods; // registered timers, by id
    int unregisteredTimers = 0;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests; // gui.request_resize, granted

  private:
    static const void* hostExtension(const clap_host* host, const char* id);
    static ClapHost& of(const clap_host* host) { return *static_cast<ClapHost*>(host->host_data); }

    std::string path_;
    std::string error_;
    void* module_ = nullptr;
    const clap_plugin_entry* entry_ = nullptr;
    bool entryInitialised_ = false;
    clap_host host_{};
    EventList sink_; // what the plug-in sends when the caller keeps nothing
};

} // namespace claptest
