// A small CLAP host for the Windows tests, built from the same source for
// Linux and for Windows: loads a .clap module as hosts do (dlopen or
// LoadLibrary, the exported clap_entry, init with the module's path), makes
// the plug-in through its factory with a host record offering params, state,
// gui, preset-load and (unless told not to) timer-support, and drives it
// with audio blocks and event lists. Plain C++ (no test framework), so that
// it builds with mingw-w64 and runs under wine.
#pragma once

#include "formats/clap/clap_abi.h"
#include "tests/common/clap_calls.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wclap {

// A binary module, loaded as hosts load one (dlopen or LoadLibrary):
// nullptr and `error` set when it does not load.
void* openModule(const std::string& path, std::string& error);
void* moduleSymbol(void* module, const char* name);
void closeModule(void* module);

// The events of one process or flush call, in or out.
using Events = clapcalls::EventList;

class Host : public clapcalls::PluginSession {
  public:
    // `offerTimers` false: the host has no timer-support extension.
    explicit Host(std::string modulePath, bool offerTimers = true);
    ~Host(); // destroys the plug-in, deinits the entry, unloads the module
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads the module and inits its entry; false with error() on failure.
    bool load();
    std::string error() const { return error_; }
    const clap_plugin_entry* entry() const { return entry_; }
    const clap_plugin_factory* factory() const;
    // The module's own handle (HMODULE on Windows).
    void* moduleHandle() const { return module_; }

    // Creates and inits the plug-in of the factory's first descriptor.
    const clap_plugin* create();

    // One stereo block; `in` events to the plug-in, `out` (cleared first)
    // what it sends.
    clap_process_status process(const float* const* inputs, float* const* outputs, uint32_t frames,
                                const Events* in = nullptr, Events* out = nullptr);
    // params.flush, as a host does on its main thread when asked.
    void flush(const Events* in, Events* out);
    double value(clap_id id) const;
    std::vector<double> values() const; // all 39
    std::vector<unsigned char> saveState() const;
    bool loadState(const std::vector<unsigned char>& bytes) const;
    // The panel by load key: the factory program's number as text.
    bool loadPreset(int program) const;

    // The host's timers: each live one fires when due (call from the GUI loop).
    struct Timer {
        clap_id id;
        uint32_t period;
        bool live;
        uint32_t last; // ms clock at its last firing
    };
    std::vector<Timer> timers;
    void fireDueTimers(uint32_t nowMs);

    // What the plug-in asked of the host.
    int requestFlushCalls = 0;
    int rescanCalls = 0;
    int markDirtyCalls = 0;
    int unregisteredTimers = 0;
    // gui.request_resize calls, in order (each answered true: the host
    // leaves the fitting of its window to the test).
    struct Size {
        uint32_t width;
        uint32_t height;
    };
    std::vector<Size> resizeRequests;

  private:
    static const void* hostExtension(const clap_host* host, const char* id);
    static Host& of(const clap_host* host) { return *static_cast<Host*>(host->host_data); }

    std::string path_;
    bool offerTimers_;
    std::string error_;
    void* module_ = nullptr;
    const clap_plugin_entry* entry_ = nullptr;
    bool entryInitialised_ = false;
    clap_host host_{};
};

} // namespace wclap
