/*
 * Loads a VST plug-in module, runs its entry point and answers as its host. Small forwarders call
 * the function pointers of the AEffect and need a successful open first. In the other direction
 * the static callback finds the TestHost, which logs each call under a mutex and then answers from
 * a test's hook or its preset answers.
 */
#include "tests/common/testhost.h"

#include <dlfcn.h>

#include <cstring>

namespace testhost {

namespace {
// The host whose entry-point call is under way: during the entry point the
// plug-in may call back with no effect, or with one whose user field is not
// set yet.
thread_local TestHost* openingHost = nullptr;
} // namespace

std::string defaultPluginPath() {
    return VE_PLUGIN_PATH;
}

TestHost::TestHost(std::string pluginPath) : path_(std::move(pluginPath)) {}

// The effect's code lives in the library, so it is closed before the library is unloaded.
TestHost::~TestHost() {
    close();
    if (library_ != nullptr)
        dlclose(library_);
}

AEffect* TestHost::open(const char* entryName) {
    // The library stays loaded after close, so a later open, perhaps with another entry name,
    // reuses it.
    if (library_ == nullptr) {
        library_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) {
            const char* e = dlerror();
            loadError_ = e ? e : "dlopen failed";
            return nullptr;
        }
    }
    auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(library_, entryName));
    if (entry == nullptr) {
        loadError_ = std::string("no entry point ") + entryName;
        return nullptr;
    }
    // Set only around the entry call and per thread, so a callback made then on this thread
    // reaches this host; afterwards the user field takes over.
    openingHost = this;
    effect_ = entry(&TestHost::callback);
    openingHost = nullptr;
    if (effect_ != nullptr)
        effect_->user = this;
    return effect_;
}

VstIntPtr TestHost::close() {
    VstIntPtr answer = 0;
    if (effect_ != nullptr) {
        answer = effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
        // The effect is not touched after effClose; a second close finds null and returns 0.
        effect_ = nullptr;
    }
    return answer;
}

VstIntPtr TestHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void TestHost::setParameter(VstInt32 index, float value) {
    effect_->setParameter(effect_, index, value);
}
float TestHost::getParameter(VstInt32 index) {
    return effect_->getParameter(effect_, index);
}
void TestHost::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    effect_->processReplacing(effect_, inputs, outputs, frames);
}
void TestHost::process(float** inputs, float** outputs, VstInt32 frames) {
    effect_->process(effect_, inputs, outputs, frames);
}

std::string TestHost::text(VstInt32 opcode, VstInt32 index, VstIntPtr value) {
    char buffer[256];
    std::memset(buffer, 0, sizeof buffer);
    dispatch(opcode, index, value, buffer, 0.0f);
    // The last byte is forced to zero, so the text ends within the buffer even if the plug-in
    // fills all 256 bytes.
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

std::vector<HostCall> TestHost::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<HostCall> TestHost::callsWithOpcode(VstInt32 opcode) const {
    std::vector<HostCall> out;
    // calls() returns a copy, so the lock is not held while filtering.
    for (const HostCall& c : calls())
        if (c.opcode == opcode)
            out.push_back(c);
    return out;
}

void TestHost::clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

VstIntPtr VST_CALLBACK TestHost::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt) {
    (void)ptr;
    TestHost* host = nullptr;
    if (effect != nullptr && effect->user != nullptr)
        host = static_cast<TestHost*>(effect->user);
    else
        host = openingHost;
    // With neither a user field nor an entry call under way on this thread, the call is answered 0
    // and not logged.
    if (host == nullptr)
        return 0;
    return host->answer({opcode, index, value, opt, effect != nullptr});
}

VstIntPtr TestHost::answer(const HostCall& call) {
    {
        // The lock ends with this block, before onCall runs, so a hook can call calls() or cause
        // another callback without blocking on the mutex.
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    VstIntPtr result = 0;
    // A hook that returns true decides the answer through result; on false its result is dropped
    // and the switch answers.
    if (onCall && onCall(call, result))
        return result;
    switch (call.opcode) {
    case audioMasterVersion:
        return versionAnswer;
    case audioMasterGetOutputLatency:
        return outputLatencyAnswer;
    case audioMasterGetSampleRate:
        return sampleRateAnswer;
    case audioMasterGetBlockSize:
        return blockSizeAnswer;
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        return 1;
    default:
        return 0;
    }
}

} // namespace testhost
