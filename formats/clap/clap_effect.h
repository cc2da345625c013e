// The effect as a CLAP plug-in: one ClapEffect per plug-in instance, holding
// the format-free EffectCore and, from init to destroy, the panel. It answers
// the clap_plugin functions and the extensions audio-ports, params, state,
// latency, gui, timer-support and preset-load.
//
// Where values go:
//  - host -> effect: parameter events in process (applied at their sample:
//    the block is processed in parts, each with the settings then current)
//    or in flush; a loaded state or preset. Each value is stored in the core
//    and passed to the panel.
//  - panel -> effect -> host: the panel's changes are stored in the core at
//    once and queued (EditQueue) as gesture and value events, which the next
//    process or flush hands to the host; request_flush asks for one.
//  - meters: the core's delayed meter values go to the panel, as in the
//    other formats.
//
// Threads: process, flush (while active) and the meter delivery run on the
// host's audio thread; everything else on its main thread. The core's values
// are safe to set from either; the panel's setParameter is too.
#pragma once

#include "editor/panel_controller.h"
#include "formats/clap/clap_abi.h"
#include "formats/clap/edit_queue.h"
#include "plugin/effect_core.h"

#include <cstdint>

class CEffectEditor;

class ClapEffect final : public EffectCoreHost, public PanelController {
  public:
    explicit ClapEffect(const clap_host* host);
    ~ClapEffect();
    ClapEffect(const ClapEffect&) = delete;
    ClapEffect& operator=(const ClapEffect&) = delete;

    const clap_plugin* clapPlugin() const { return &plugin; }

    // Calls from the host, counted (main thread): enter at the start, leave
    // at the end; leave answers true when the plug-in is to be deleted now.
    void enter() { ++entries; }
    bool leave();
    // The host's destroy: true when the plug-in may be deleted at once;
    // inside an entry the panel is closed and the deletion waits for the
    // outermost entry's end.
    bool destroyWhenLeft();
    static ClapEffect* of(const clap_plugin* plugin) { return static_cast<ClapEffect*>(plugin->plugin_data); }

    // --- clap_plugin
    bool init();
    bool activate(double sampleRate);
    void deactivate();
    // Between start_processing and stop_processing, on the audio thread.
    void setProcessing(bool running) { core.setProcessing(running); }
    clap_process_status process(const clap_process* process);
    const void* extension(const char* id) const;

    // --- params
    bool paramValue(clap_id id, double* out) const;
    bool paramValueToText(clap_id id, double value, char* text, uint32_t capacity) const;
    bool paramTextToValue(clap_id id, const char* text, double* out) const;
    void flush(const clap_input_events* in, const clap_output_events* out);

    // --- state
    bool saveState(const clap_ostream* stream) const;
    bool loadState(const clap_istream* stream);

    // --- presets: program `load key` (its number as text), as the host's
    // program selection does in the other formats.
    bool loadPreset(uint32_t locationKind, const char* location, const char* loadKey);

    // --- gui
    bool guiCreate(const char* api, bool floating);
    void guiDestroy();
    bool guiSize(uint32_t* width, uint32_t* height) const;
    // The host's scale for the panel (X11 and Win32 windows are in device
    // pixels): the panel is shown at it (1 .. 2), and an open panel asks the
    // host for its new size.
    bool guiSetScale(double scale);
    // The panel at `scale`; an open panel whose size changes asks the host
    // for it (request_resize).
    bool showAtScale(double scale);
    // The panel's window reports a new scale of its own (a monitor of
    // another DPI): followed unless the host has set the scale.
    static void windowScaleChanged(void* effect, double scale);
    bool guiSetParent(const clap_window* window);
    bool guiShow(bool visible);
    void onTimer(clap_id timerId);

    // --- EffectCoreHost (audio thread)
    int32_t outputLatency() override { return 0; }
    void deliverMeterValue(int32_t meterNumber, float value) override;
    // Only an open panel takes meter values.
    bool meterValuesListened() override;

    // --- PanelController (GUI thread)
    float parameterValue(int32_t index) override { return core.value(index); }
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;
    void changeParameter(int32_t index, float value) override;

  private:
    // A host value for parameter `id`: into the core, then to the panel.
    void applyHostValue(clap_id id, double plain);
    // Parameter events among `events`; the ones before sample `until` that
    // have not been taken yet, from `next` on.
    void applyParamEvent(const clap_event_header* event);
    // The panel's queued edits as events to the host.
    void reportPanelEdits(const clap_output_events* out);
    // Every parameter from program `program`, as a program change does.
    void takeProgramValues(int32_t program);
    void tellHostValuesChanged();
    void requestFlush();

    template <typename T> const T* hostExtension(const char* id) const;

    clap_plugin plugin{};
    const clap_host* host;
    const clap_host_params* hostParams = nullptr;
    const clap_host_state* hostState = nullptr;
    const clap_host_timer_support* hostTimers = nullptr;
    const clap_host_gui* hostGui = nullptr;
    const clap_host_preset_load* hostPresetLoad = nullptr;

    EffectCore core;
    CEffectEditor* editor = nullptr; // from init to destroy
    EditQueue panelEdits;
    bool editing[kNumParams] = {}; // inside the panel's begin/end of parameter i (GUI thread)
    bool guiCreated = false;
    bool hostScaleSet = false;  // the host called gui.set_scale
    uint32_t guiGeneration = 0; // counts creates and destroys of the panel
    bool timerRegistered = false;
    int entries = 0;               // host calls under way (main thread)
    bool destroyRequested = false; // destroy came inside one of them
    clap_id timerId = CLAP_INVALID_ID;
};
