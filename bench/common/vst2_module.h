// A VST 2 plug-in binary loaded the way a host loads it (dlopen, the entry
// point "VSTPluginMain" or "main", a host callback), for the benchmarks that
// measure whole modules: ours and other projects' plug-ins in one process.
#pragma once

#include "vst/aeffect.h"

#include <dlfcn.h>

#include <string>
#include <vector>

namespace benchvst {

inline float gSampleRate = 44100.0f;
inline VstInt32 gBlockSize = 512;

inline VstIntPtr VST_CALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(gSampleRate);
    case audioMasterGetBlockSize:
        return gBlockSize;
    case audioMasterGetCurrentProcessLevel:
        return 2; // the audio thread
    default:
        return 0;
    }
}

// One loaded library; instances are made from it with create().
class Module {
  public:
    explicit Module(const std::string& path) : path_(path) {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr)
            return;
        entry_ = reinterpret_cast<VstPluginMainProc>(dlsym(handle_, "VSTPluginMain"));
        if (entry_ == nullptr)
            entry_ = reinterpret_cast<VstPluginMainProc>(dlsym(handle_, "main"));
    }
    ~Module() {
        if (handle_ != nullptr)
            dlclose(handle_);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool ok() const { return entry_ != nullptr; }
    const std::string& path() const { return path_; }

    // A new effect, opened, at the benchmark's rate and block size, resumed;
    // nullptr when the module makes none.
    AEffect* create() const {
        if (!ok())
            return nullptr;
        AEffect* e = entry_(hostCallback);
        if (e == nullptr || e->magic != kEffectMagic)
            return nullptr;
        e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, gSampleRate);
        e->dispatcher(e, effSetBlockSize, 0, gBlockSize, nullptr, 0.0f);
        e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
        return e;
    }
    static void destroy(AEffect* e) {
        if (e == nullptr)
            return;
        e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }

  private:
    std::string path_;
    void* handle_ = nullptr;
    VstPluginMainProc entry_ = nullptr;
};

// Stereo buffers of one block, for effects of one or two channels.
struct Buffers {
    std::vector<float> inL, inR, outL, outR;
    explicit Buffers(VstInt32 frames) : inL(frames), inR(frames), outL(frames), outR(frames) {}
};

} // namespace benchvst
