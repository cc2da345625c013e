// Loads a VST 2 plug-in binary the way a DAW does (dlopen, the entry point
// "VSTPluginMain" or "main", a real host callback) and wraps the calls the
// command-line host makes on it.
#pragma once

#include "vst/aeffect.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vehost {

// What the host callback answers and what it has seen.
struct HostSettings {
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 512;
    VstIntPtr outputLatency = 0; // samples
};

struct AutomationEvent {
    VstInt32 index;
    float value;
};

class Plugin {
  public:
    Plugin() = default;
    ~Plugin(); // effClose, then unloads the library
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Loads the library and creates the effect; on failure answers false with
    // a one-line reason in `error`.
    bool load(const std::string& path, const HostSettings& settings, std::string& error);
    AEffect* effect() const { return effect_; }
    const std::string& path() const { return path_; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    std::string text(VstInt32 opcode, VstInt32 index = 0);

    VstInt32 numParams() const { return effect_->numParams; }
    VstInt32 numPrograms() const { return effect_->numPrograms; }
    float getParameter(VstInt32 index) { return effect_->getParameter(effect_, index); }
    void setParameter(VstInt32 index, float value) { effect_->setParameter(effect_, index, value); }
    std::string parameterName(VstInt32 index) { return text(effGetParamName, index); }
    std::string parameterDisplay(VstInt32 index) { return text(effGetParamDisplay, index); }
    std::string programName(VstInt32 index);
    void setProgram(VstInt32 index) { dispatch(effSetProgram, 0, index); }
    VstInt32 program() { return VstInt32(dispatch(effGetProgram)); }

    // effMainsChanged(1) / (0).
    void resume();
    void suspend();
    // processReplacing when the plug-in has it, otherwise process on cleared
    // outputs (the accumulating form adds to them).
    void process(float** inputs, float** outputs, VstInt32 frames);

    // The output latency the host answers from now on; safe to call while
    // another thread processes (the plug-in asks once per block).
    void setOutputLatency(VstIntPtr samples);

    HostSettings settings;
    // Recorded host notifications.
    // Whether the plug-in answers every row of the effect's parameter
    // description (set once by the session after loading).
    bool described = false;

    std::vector<AutomationEvent> automation;
    int beginEdits = 0;
    int endEdits = 0;

  private:
    static VstIntPtr VST_CALLBACK callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                           void* ptr, float opt);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    std::string path_;
    void* library_ = nullptr;
    AEffect* effect_ = nullptr;
    bool running_ = false;
    std::atomic<VstIntPtr> outputLatency_{0};
};

// The plug-in this program ships with: next to the program (build layout,
// build/bin) or in ../lib/vst (install layout). Answers the first that
// exists, or the install-layout path when none does.
std::string defaultPluginPath();

} // namespace vehost
