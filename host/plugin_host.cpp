/*
 * Hosts one plug-in: load opens the library, gets the effect record from its entry point and
 * prepares it, and later calls go through that record's function pointers. Calls in the other
 * direction arrive at the static callback, which finds the Plugin and passes them to answer; that
 * reads the settings and records edits. Apart from path, setOutputLatency and the plain accessors,
 * the methods need a successful load, as they use the effect without checking it. Audio belongs
 * between resume and suspend.
 */
#include "host/plugin_host.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace vehost {

namespace {

// During the entry point the plug-in may call back with no effect, or with
// one whose user field the host has not set yet.
thread_local Plugin* openingPlugin = nullptr;

// VST writes its version as a whole number, 2400 for 2.4.
constexpr VstIntPtr kHostVstVersion = 2400;
constexpr VstIntPtr kProcessLevelOffline = 4;

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// strncpy leaves out the terminator when the text fills the space, so the last byte is set by
// hand. The capacity must be at least 1; a null destination is ignored.
void copyText(void* ptr, const char* text, size_t capacity) {
    if (ptr != nullptr) {
        std::strncpy(static_cast<char*>(ptr), text, capacity - 1);
        static_cast<char*>(ptr)[capacity - 1] = 0;
    }
}

} // namespace

// The order matters: processing stops, effClose lets the plug-in free its effect, and the library
// goes last because the dispatcher's code lives in it. After a load that failed halfway, just the
// steps that apply are run.
Plugin::~Plugin() {
    if (effect_ != nullptr) {
        if (running_)
            suspend();
        effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
        effect_ = nullptr;
    }
    if (library_ != nullptr)
        dlclose(library_);
}

bool Plugin::load(const std::string& path, const HostSettings& hostSettings, std::string& error) {
    // Stored before the entry point runs, because the plug-in may already ask for the sample rate
    // or block size from inside it.
    settings = hostSettings;
    outputLatency_.store(settings.outputLatency, std::memory_order_relaxed);
    path_ = path;
    if (!isFile(path)) {
        error = "plug-in not found: " + path;
        return false;
    }
    // RTLD_NOW makes missing symbols fail here with a message instead of in the middle of
    // processing; RTLD_LOCAL keeps the plug-in's symbols from being used to resolve those of other
    // libraries.
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* e = dlerror();
        error = "cannot load plug-in " + path + ": " + (e ? e : "unknown error");
        return false;
    }
    void* symbol = dlsym(library_, "VSTPluginMain");
    // Older plug-ins export their entry point as "main".
    if (symbol == nullptr)
        symbol = dlsym(library_, "main");
    if (symbol == nullptr) {
        error = path + " is not a VST 2 plug-in: it exports neither VSTPluginMain nor main";
        return false;
    }
    auto entry = reinterpret_cast<VstPluginMainProc>(symbol);
    // The entry point has not returned an effect yet, so this pointer is how callback finds the
    // object meanwhile. It is per thread, so loads on different threads do not mix, and it is
    // cleared as soon as the call returns.
    openingPlugin = this;
    effect_ = entry(&Plugin::callback);
    openingPlugin = nullptr;
    if (effect_ == nullptr) {
        error = "the plug-in " + path + " refused to create an effect";
        return false;
    }
    if (effect_->magic != kEffectMagic) {
        effect_ = nullptr; // not ours to close: it is no effect record
        error = path + " returned a record without the VST magic";
        return false;
    }
    // Must come before effOpen, whose callbacks already rely on this field to reach the object.
    // The sample rate and block size follow before any resume.
    effect_->user = this;
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, settings.sampleRate);
    dispatch(effSetBlockSize, 0, settings.blockSize);
    return true;
}

VstIntPtr Plugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string Plugin::text(VstInt32 opcode, VstInt32 index) {
    // Plug-ins write more than the published limits; give them room.
    char buffer[256];
    // A plug-in that does not know the opcode may leave the buffer untouched; the zeros then make
    // the result an empty string.
    std::memset(buffer, 0, sizeof buffer);
    dispatch(opcode, index, 0, buffer);
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

std::string Plugin::programName(VstInt32 index) {
    char buffer[256];
    std::memset(buffer, 0, sizeof buffer);
    // Zero means that the indexed query is not supported. Programs are not switched just to read a
    // name, as that would change the plug-in's state: with program 3 current, index 3 still gets
    // its name and index 5 gets an empty string.
    if (dispatch(effGetProgramNameIndexed, index, 0, buffer) == 0) {
        // Older plug-ins answer only the current program's name.
        const VstInt32 current = program();
        if (current != index)
            return "";
        dispatch(effGetProgramName, 0, 0, buffer);
    }
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

// The plug-in is switched on before it is told that processing starts; suspend goes the opposite
// way. running_ lets the destructor suspend a plug-in that was left on.
void Plugin::resume() {
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    running_ = true;
}

void Plugin::suspend() {
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    running_ = false;
}

void Plugin::setOutputLatency(VstIntPtr samples) {
    settings.outputLatency = samples;
    // The atomic copy is the one answer reads, possibly on the processing thread. Relaxed order is
    // enough because the number stands alone and no other data depends on it.
    outputLatency_.store(samples, std::memory_order_relaxed);
}

void Plugin::process(float** inputs, float** outputs, VstInt32 frames) {
    // Both the pointer and the flag are required, since a plug-in may fill in the pointer without
    // declaring the call usable.
    if (effect_->processReplacing != nullptr && (effect_->flags & effFlagsCanReplacing) != 0) {
        effect_->processReplacing(effect_, inputs, outputs, frames);
        return;
    }
    for (VstInt32 c = 0; c < effect_->numOutputs; ++c)
        std::memset(outputs[c], 0, sizeof(float) * size_t(frames));
    effect_->process(effect_, inputs, outputs, frames);
}

VstIntPtr VST_CALLBACK Plugin::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                        void* ptr, float opt) {
    Plugin* host = nullptr;
    // The user field works from the middle of load onwards. Before that openingPlugin stands in,
    // and if neither is set the version is still answered, because plug-ins commonly ask for it
    // first and give up on 0.
    if (effect != nullptr && effect->user != nullptr)
        host = static_cast<Plugin*>(effect->user);
    else
        host = openingPlugin;
    if (host == nullptr)
        return opcode == audioMasterVersion ? kHostVstVersion : 0;
    return host->answer(opcode, index, value, ptr, opt);
}

VstIntPtr Plugin::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    (void)value;
    switch (opcode) {
    case audioMasterVersion:
        return kHostVstVersion;
    case audioMasterCurrentId:
        // There is no effect record yet while the entry point is running, so the id is 0 then.
        return effect_ != nullptr ? effect_->uniqueID : 0;
    case audioMasterAutomate:
        // opt carries the new value. Events are kept in order of arrival, and returning 1 tells
        // the plug-in that the change was noted.
        automation.push_back({index, opt});
        return 1;
    case audioMasterBeginEdit:
        ++beginEdits;
        return 1;
    case audioMasterEndEdit:
        ++endEdits;
        return 1;
    case audioMasterGetSampleRate:
        return VstIntPtr(settings.sampleRate);
    case audioMasterGetBlockSize:
        return settings.blockSize;
    case audioMasterGetOutputLatency:
        return outputLatency_.load(std::memory_order_relaxed);
    case audioMasterGetInputLatency:
        return 0;
    case audioMasterGetCurrentProcessLevel:
        return kProcessLevelOffline;
    case audioMasterGetVendorString:
        copyText(ptr, "Vocal Enhancer", kVstMaxVendorStrLen);
        return 1;
    case audioMasterGetProductString:
        copyText(ptr, "vocal-enhancer", kVstMaxProductStrLen);
        return 1;
    case audioMasterGetVendorVersion:
        return 1;
    case audioMasterWantMidi:
        return 1;
    default:
        return 0; // not supported: no time info, no events, no windows
    }
}

std::string defaultPluginPath() {
    char exe[4096];
    // The kernel's link gives the program's real location even when it was started through PATH or
    // a symbolic link. One byte of the buffer is held back for the terminator, which readlink does
    // not write.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = ".";
    if (n > 0) {
        exe[n] = 0;
        dir = exe;
        const size_t slash = dir.rfind('/');
        dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    }
    const std::string beside = dir + "/VocalEnhancer.so";
    if (isFile(beside))
        return beside;
    // For a program at /opt/ve/bin/vocal-enhancer this is /opt/ve/bin/../lib/vst/VocalEnhancer.so,
    // which realpath shortens to /opt/ve/lib/vst/VocalEnhancer.so.
    const std::string installed = dir + "/../lib/vst/VocalEnhancer.so";
    char resolved[PATH_MAX];
    // realpath fails when the file does not exist. The unresolved path is returned then, so that
    // the error from load names the place where the plug-in was expected.
    if (::realpath(installed.c_str(), resolved) != nullptr)
        return resolved;
    return installed;
}

} // namespace vehost
