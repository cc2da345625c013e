/*
 * Plays the host's side of VST 3 in memory, so a test can load a plug-in module, drive it and read
 * back what it did. Host goes through load(), create(), start(), process() and stop(); its
 * destructor undoes whatever part of that was reached. The stream, parameter queues, handler,
 * frame and application are the objects handed to the plug-in; they belong to the test or to Host,
 * and their reference counts never delete them. Most results are passed on as VST 3 codes, while
 * load() and create() leave a text for error().
 */
#include "vst3_test_host.h"

#include <algorithm>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace vst3;

namespace vst3test {

std::string defaultBundlePath() {
#ifdef VE_VST3_BUNDLE_PATH
    return VE_VST3_BUNDLE_PATH;
#else
    return "VocalEnhancer.vst3";
#endif
}

// Strips trailing separators, takes the last path part without its ".vst3" and builds the
// platform's module path from it. On Linux "out/Foo.vst3/" gives
// "out/Foo.vst3/Contents/x86_64-linux/Foo.so". No check is made that the file exists; openModule()
// finds that out.
std::string moduleInBundle(const std::string& bundle) {
    std::string name = bundle;
    while (!name.empty() && (name.back() == '/' || name.back() == '\\'))
        name.pop_back();
    const size_t slash = name.find_last_of("/\\");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // The size must exceed 5, so a bundle named just ".vst3" keeps its name instead of leaving an
    // empty one.
    if (base.size() > 5 && base.compare(base.size() - 5, 5, ".vst3") == 0)
        base.resize(base.size() - 5);
#if defined(_WIN32)
    return name + "\\Contents\\x86_64-win\\" + base + ".vst3";
#else
    return name + "/Contents/x86_64-linux/" + base + ".so";
#endif
}

// Each UTF-16 unit from 0x80 up becomes one '?', so a surrogate pair gives two. A null pointer
// gives an empty string.
std::string toUtf8(const char16* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

std::u16string toUtf16(const std::string& text) {
    std::u16string out;
    // The bytes are widened one by one, with no decoding. Taking them as unsigned char keeps a
    // byte such as 0xE9 at 0x00E9; a signed char would extend to 0xFFE9.
    for (unsigned char c : text)
        out.push_back(c);
    return out;
}

// ---------------------------------------------------------------- stream

tresult VE_VST3_API MemoryStream::queryInterface(const TUID iid, void** obj) {
    if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIBStreamIid)) {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// Copies what is left from the position on, up to numBytes. A short read, even of 0 bytes at the
// end, is still kResultOk, so the caller must look at numBytesRead. With 10 bytes held, position 8
// and 4 asked for, it gives 2; with readPiece 1 it gives 1.
tresult VE_VST3_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;
    // seek() may leave the position past the end; the inner min then makes the remainder 0 where a
    // plain subtraction would wrap to a huge size.
    size_t n = std::min<size_t>(static_cast<size_t>(numBytes), data.size() - std::min(position, data.size()));
    if (readPiece > 0)
        n = std::min<size_t>(n, static_cast<size_t>(readPiece));
    if (n > 0)
        std::memcpy(buffer, data.data() + position, n);
    position += n;
    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

tresult VE_VST3_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;
    // Writing overwrites from the position and grows the data only as far as needed: 10 bytes,
    // position 8 and 4 written make 12. If the position lies past the end, resize fills the gap
    // with zeros.
    if (position + static_cast<size_t>(numBytes) > data.size())
        data.resize(position + static_cast<size_t>(numBytes));
    std::memcpy(data.data() + position, buffer, static_cast<size_t>(numBytes));
    position += static_cast<size_t>(numBytes);
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult VE_VST3_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    // An unknown mode takes the end as its base here, but the range check below refuses it before
    // the position changes. A target past the end is allowed; a negative one is not.
    int64 base = mode == kIBSeekSet   ? 0
                 : mode == kIBSeekCur ? static_cast<int64>(position)
                                      : static_cast<int64>(data.size());
    if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0)
        return kInvalidArgument;
    position = static_cast<size_t>(base + pos);
    if (result != nullptr)
        *result = static_cast<int64>(position);
    return kResultOk;
}

tresult VE_VST3_API MemoryStream::tell(int64* pos) {
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = static_cast<int64>(position);
    return kResultOk;
}

// ----------------------------------------------------- parameter changes

tresult VE_VST3_API ParameterChanges::Queue::queryInterface(const TUID iid, void** obj) {
    if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIParamValueQueueIid)) {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult VE_VST3_API ParameterChanges::Queue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= count)
        return kInvalidArgument;
    sampleOffset = offsets[index];
    value = values[index];
    return kResultOk;
}

// Points stay in the order of the calls and are not sorted by offset. A full queue answers
// kResultFalse and leaves index alone.
tresult VE_VST3_API ParameterChanges::Queue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    if (count == kMaxPoints)
        return kResultFalse;
    offsets[count] = sampleOffset;
    values[count] = value;
    index = count++;
    return kResultOk;
}

tresult VE_VST3_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
    if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIParameterChangesIid)) {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

IParamValueQueue* VE_VST3_API ParameterChanges::getParameterData(int32 index) {
    return index >= 0 && index < count ? &queues[index] : nullptr;
}

// Gives a parameter's existing queue or takes the next free one, so an id has at most one queue
// per block. The pointer goes into the fixed array, so later additions do not move it. Returns
// null when all kMaxQueues are taken.
IParamValueQueue* VE_VST3_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    for (int32 i = 0; i < count; ++i)
        if (queues[i].id == id) {
            index = i;
            return &queues[i];
        }
    if (count == kMaxQueues)
        return nullptr;
    queues[count].id = id;
    // clear() resets only the outer count, so a reused queue still holds the points of an earlier
    // block until its own count is zeroed here.
    queues[count].count = 0;
    index = count;
    return &queues[count++];
}

// A point that finds no free queue or a full one is dropped without notice; index only serves as
// the out parameter of both calls.
void ParameterChanges::add(ParamID id, int32 offset, double value) {
    int32 index = 0;
    IParamValueQueue* queue = addParameterData(id, index);
    if (queue != nullptr)
        queue->addPoint(offset, value, index);
}

// ------------------------------------------------------------ handler

tresult VE_VST3_API ComponentHandler::queryInterface(const TUID iid, void** obj) {
    if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIComponentHandlerIid)) {
        *obj = this;
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// The callback runs after the lock is given up: the spin lock is not recursive, so an onCall that
// used calls() or clearCalls() under it would spin forever. The push_back may allocate, which
// matters to a test that counts allocations.
void ComponentHandler::record(const EditCall& call) {
    lock();
    recorded.push_back(call);
    unlock();
    if (onCall != nullptr)
        onCall(onCallContext, call);
}

tresult VE_VST3_API ComponentHandler::beginEdit(ParamID id) {
    record({EditCall::Begin, id, 0.0});
    return kResultOk;
}
tresult VE_VST3_API ComponentHandler::performEdit(ParamID id, ParamValue value) {
    record({EditCall::Perform, id, value});
    return kResultOk;
}
tresult VE_VST3_API ComponentHandler::endEdit(ParamID id) {
    record({EditCall::End, id, 0.0});
    return kResultOk;
}
tresult VE_VST3_API ComponentHandler::restartComponent(int32 flags) {
    // The flags travel in the value field; a double holds every 32-bit integer exactly.
    record({EditCall::Restart, 0, static_cast<double>(flags)});
    return kResultOk;
}

// The copy is made under the lock, so the caller can walk it while other threads go on recording.
std::vector<EditCall> ComponentHandler::calls() const {
    lock();
    std::vector<EditCall> copy = recorded;
    unlock();
    return copy;
}

void ComponentHandler::clearCalls() {
    lock();
    recorded.clear();
    unlock();
}

// --------------------------------------------------------------- frame

tresult VE_VST3_API PlugFrame::queryInterface(const TUID iid, void** obj) {
    // The class has two interface bases, each with its own vtable pointer. The casts pick the base
    // that matches the requested interface, since a void pointer carries no type to adjust it
    // later. Each successful query adds a reference that the plug-in has to release.
    if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPlugFrameIid)) {
        *obj = static_cast<IPlugFrame*>(this);
        addRef();
        return kResultOk;
    }
    // With offerRunLoop false the frame answers like one without a run loop, so a test can try
    // that case too.
    if (offerRunLoop && sameUid(iid, kIRunLoopIid)) {
        *obj = static_cast<IRunLoop*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// Only records the request: the view is not told of a new size from here. A null newSize still
// counts as a call but keeps lastResize.
tresult VE_VST3_API PlugFrame::resizeView(IPlugView*, ViewRect* newSize) {
    ++resizeCalls;
    if (newSize != nullptr)
        lastResize = *newSize;
    return kResultOk;
}

tresult VE_VST3_API PlugFrame::registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
    if (handler == nullptr)
        return kInvalidArgument;
    handlers.emplace_back(handler, fd);
    return kResultOk;
}

// Removes every entry of the handler, whatever its descriptor, and answers kResultFalse if there
// was none.
tresult VE_VST3_API PlugFrame::unregisterEventHandler(IEventHandler* handler) {
    const size_t before = handlers.size();
    handlers.erase(
        std::remove_if(handlers.begin(), handlers.end(), [&](auto& h) { return h.first == handler; }),
        handlers.end());
    return handlers.size() < before ? kResultOk : kResultFalse;
}

tresult VE_VST3_API PlugFrame::registerTimer(ITimerHandler* handler, uint64 milliseconds) {
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    // The interval is stored but no clock runs; fireTimers() calls the handler whatever its
    // interval.
    timers.emplace_back(handler, milliseconds);
    return kResultOk;
}

tresult VE_VST3_API PlugFrame::unregisterTimer(ITimerHandler* handler) {
    const size_t before = timers.size();
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](auto& t) { return t.first == handler; }),
                 timers.end());
    return timers.size() < before ? kResultOk : kResultFalse;
}

void PlugFrame::fireTimers() {
    const auto now = timers;
    for (const auto& timer : now)
        if (std::find(timers.begin(), timers.end(), timer) != timers.end())
            timer.first->onTimer();
}

// --------------------------------------------------------- application

tresult VE_VST3_API HostApplication::queryInterface(const TUID iid, void** obj) {
    if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIHostApplicationIid)) {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult VE_VST3_API HostApplication::getName(String128 name) {
    const char16 text[] = u"vst3 test host";
    // sizeof counts the terminating zero: 15 units of the 128 that the name has room for.
    std::memcpy(name, text, sizeof text);
    return kResultOk;
}

// The host offers no objects of its own, so every request gets null and kResultFalse.
tresult VE_VST3_API HostApplication::createInstance(TUID, TUID, void** obj) {
    *obj = nullptr;
    return kResultFalse;
}

// ---------------------------------------------------------------- host

namespace {

void* openModule(const std::string& path, std::string& error) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr)
        error = "LoadLibrary failed for " + path + ": " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
#else
    // RTLD_NOW resolves all functions at load, so a missing one fails here with a message and not
    // in the middle of a test. RTLD_LOCAL keeps the module's symbols from serving libraries loaded
    // later.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        error = dlerror();
    return module;
#endif
}

// Gives null for a name the module does not export; callers test the result before calling it.
void* symbol(void* module, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
#else
    return dlsym(module, name);
#endif
}

void closeModule(void* module) {
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(module));
#else
    dlclose(module);
#endif
}

} // namespace

Host::Host(std::string bundlePath) : bundle_(std::move(bundlePath)) {}

// The order matters: the plug-in's objects, then the factory, then the module's exit function,
// then the unload, because each step still runs code of the module. Handler, frame and application
// are members, so they outlive this body.
Host::~Host() {
    release();
    if (factory_ != nullptr)
        factory_->release();
    factory_ = nullptr;
    if (module_ != nullptr) {
        // The exit function pairs with a successful entry; a module whose entry was missing or
        // failed is only unloaded.
        if (entered_) {
#if defined(_WIN32)
            if (auto exitDll = reinterpret_cast<bool (*)()>(symbol(module_, "ExitDll")))
                exitDll();
#else
            if (auto exitModule = reinterpret_cast<bool (*)()>(symbol(module_, "ModuleExit")))
                exitModule();
#endif
        }
        closeModule(module_);
    }
}

// Once there is a factory, a further call returns true at once, so a test may call load() itself
// before create(). On failure the handle stays in module_ for the destructor to close.
bool Host::load() {
    if (factory_ != nullptr)
        return true;
    module_ = openModule(moduleInBundle(bundle_), error_);
    if (module_ == nullptr)
        return false;
#if defined(_WIN32)
    auto enter = reinterpret_cast<bool (*)()>(symbol(module_, "InitDll"));
    if (enter == nullptr || !enter()) {
        error_ = "InitDll missing or failed";
        return false;
    }
#else
    auto enter = reinterpret_cast<bool (*)(void*)>(symbol(module_, "ModuleEntry"));
    if (enter == nullptr || !enter(module_)) {
        error_ = "ModuleEntry missing or failed";
        return false;
    }
#endif
    // Set before the factory is asked for, so that a failure there still gets the exit call.
    entered_ = true;
    auto getFactory = reinterpret_cast<IPluginFactory*(VE_VST3_API*)()>(symbol(module_, "GetPluginFactory"));
    if (getFactory == nullptr || (factory_ = getFactory()) == nullptr) {
        error_ = "GetPluginFactory missing or gave nothing";
        return false;
    }
    return true;
}

// Builds the objects in steps and stops at the first failure with error() set. Members filled by
// then keep their references until release() gives them back.
bool Host::create() {
    if (!load())
        return false;
    PClassInfo info{};
    int32 index = 0;
    for (; index < factory_->countClasses(); ++index)
        if (factory_->getClassInfo(index, &info) == kResultOk &&
            std::strcmp(info.category, "Audio Module Class") == 0)
            break;
    // The loop leaves early on a match, with info holding that class; reaching the count means no
    // class matched.
    if (index == factory_->countClasses()) {
        error_ = "no audio module class";
        return false;
    }
    void* p = nullptr;
    if (factory_->createInstance(info.cid, kIComponentIid.bytes, &p) != kResultOk || p == nullptr) {
        error_ = "createInstance of the component failed";
        return false;
    }
    component_ = static_cast<IComponent*>(p);
    if (component_->initialize(&application) != kResultOk) {
        error_ = "component initialize failed";
        return false;
    }
    if (component_->queryInterface(kIAudioProcessorIid.bytes, &p) != kResultOk) {
        error_ = "no IAudioProcessor";
        return false;
    }
    processor_ = static_cast<IAudioProcessor*>(p);
    // A component that answers for the controller interface is both halves in one. It was
    // initialized above, so it is not initialized again, and single_ makes release() skip a second
    // terminate().
    if (component_->queryInterface(kIEditControllerIid.bytes, &p) == kResultOk) {
        controller_ = static_cast<IEditController*>(p);
        single_ = true;
    } else {
        TUID cid{};
        if (component_->getControllerClassId(cid) != kResultOk ||
            factory_->createInstance(cid, kIEditControllerIid.bytes, &p) != kResultOk) {
            error_ = "no controller";
            return false;
        }
        controller_ = static_cast<IEditController*>(p);
        if (controller_->initialize(&application) != kResultOk) {
            error_ = "controller initialize failed";
            return false;
        }
    }
    controller_->setComponentHandler(&handler);
    return true;
}

// Buses and setup come before setActive, and setProcessing comes last, as VST 3 orders them. If
// setProcessing fails, active_ is already true, so stop() still deactivates the component. The
// mono choice is not kept: process() takes its own channel count, which the caller has to match.
bool Host::start(double rate, int32_t maxBlock, bool mono) {
    SpeakerArrangement arrangement = mono ? kArrMono : kArrStereo;
    SpeakerArrangement out = arrangement;
    if (processor_->setBusArrangements(&arrangement, 1, &out, 1) != kResultTrue)
        return false;
    ProcessSetup setup{kRealtime, kSample32, maxBlock, rate};
    if (processor_->setupProcessing(setup) != kResultOk)
        return false;
    maxBlock_ = maxBlock;
    component_->activateBus(kAudio, kInput, 0, 1);
    component_->activateBus(kAudio, kOutput, 0, 1);
    if (component_->setActive(1) != kResultOk)
        return false;
    active_ = true;
    processing_ = processor_->setProcessing(1) == kResultOk;
    return processing_;
}

// Undoes start() in reverse. The two flags make it harmless after a partial start or a second
// call, which release() relies on.
void Host::stop() {
    if (processing_)
        processor_->setProcessing(0);
    processing_ = false;
    if (active_)
        component_->setActive(0);
    active_ = false;
}

// Describes the block in structures on the stack, so the call itself allocates nothing. Null
// inputs mean no input bus at all, and null changes reach the plug-in as null. The zeroed input
// silence flags mark no channel as silent.
tresult Host::process(float** inputs, float** outputs, int32_t frames, ParameterChanges* changes,
                      int32_t channels) {
    AudioBusBuffers in{};
    in.numChannels = channels;
    in.channelBuffers32 = inputs;
    AudioBusBuffers out{};
    out.numChannels = channels;
    out.channelBuffers32 = outputs;
    ProcessContext context{};
    context.sampleRate = 44100.0;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = inputs != nullptr ? 1 : 0;
    data.numOutputs = 1;
    data.inputs = inputs != nullptr ? &in : nullptr;
    data.outputs = &out;
    data.inputParameterChanges = changes;
    data.processContext = &context;
    const tresult result = processor_->process(data);
    // The plug-in writes its silence flags into the output bus, which ends with this call, so they
    // are kept for lastSilenceFlags().
    lastSilence_ = out.silenceFlags;
    return result;
}

std::vector<unsigned char> Host::saveState() const {
    MemoryStream stream;
    if (component_->getState(&stream) != kResultOk)
        return {};
    return stream.data;
}

// As hosts do: the component's state, then the same bytes to the controller.
tresult Host::loadState(const std::vector<unsigned char>& bytes) {
    MemoryStream stream(bytes);
    const tresult result = component_->setState(&stream);
    if (result == kResultOk) {
        // A fresh stream is needed because reading moved the first one's position. The controller
        // gets the state only if the component accepted it, and its own result is not reported.
        MemoryStream again(bytes);
        controller_->setComponentState(&again);
    }
    return result;
}

// Safe to run on a half-built host, as each pointer is tested and then cleared. The handler is
// taken away before the controller ends, so the controller is not left with a pointer into this
// Host. In the single case the component's terminate() covers both, while the reference from each
// query is still released on its own.
void Host::release() {
    stop();
    if (controller_ != nullptr) {
        controller_->setComponentHandler(nullptr);
        if (!single_)
            controller_->terminate();
        controller_->release();
    }
    controller_ = nullptr;
    if (processor_ != nullptr)
        processor_->release();
    processor_ = nullptr;
    if (component_ != nullptr) {
        component_->terminate();
        component_->release();
    }
    component_ = nullptr;
}

} // namespace vst3test
