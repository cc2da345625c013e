// A small in-process VST 2 host for tests: loads a plug-in binary with
// dlopen, calls its entry point with a scripted host callback that records
// every call, and drives the dispatcher and the other entry points the way a
// DAW does.
#pragma once

#include "vst/aeffect.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testhost {

// The plug-in built by this tree.
std::string defaultPluginPath();

struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
    bool withEffect; // the call carried an AEffect pointer
};

class TestHost {
  public:
    explicit TestHost(std::string pluginPath = defaultPluginPath());
    ~TestHost(); // closes the effect (effClose) if open, then unloads the library
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Answers of the host callback; a test changes them before or after open().
    VstIntPtr versionAnswer = 2400;
    VstIntPtr outputLatencyAnswer = 0;
    VstIntPtr sampleRateAnswer = 44100;
    VstIntPtr blockSizeAnswer = 512;
    // Called for every host call before the default answer; return true and
    // set `answer` to take over.
    std::function<bool(const HostCall&, VstIntPtr& answer)> onCall;

    // Loads the library (once) and calls the entry point; answers the effect
    // or nullptr. `entryName` is "VSTPluginMain" or "main".
    AEffect* open(const char* entryName = "VSTPluginMain");
    // effClose (answers what the plug-in answered); the effect is gone afterwards.
    VstIntPtr close();
    AEffect* effect() const { return effect_; }
    bool loaded() const { return library_ != nullptr; }
    std::string loadError() const { return loadError_; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    void setParameter(VstInt32 index, float value);
    float getParameter(VstInt32 index);
    void processReplacing(float** inputs, float** outputs, VstInt32 frames);
    void process(float** inputs, float** outputs, VstInt32 frames);

    // Text queries through the dispatcher, into a host-sized buffer.
    std::string text(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0);

    // Recorded host calls (thread-safe copy) and helpers.
    std::vector<HostCall> calls() const;
    std::vector<HostCall> callsWithOpcode(VstInt32 opcode) const;
    void clearCalls();

  private:
    static VstIntPtr VST_CALLBACK callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                           void* ptr, float opt);
    VstIntPtr answer(const HostCall& call);

    std::string path_;
    std::string loadError_;
    void* library_ = nullptr;
    AEffect* effect_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<HostCall> calls_;
};

} // namespace testhost
