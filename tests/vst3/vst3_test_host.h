// A small VST 3 host for tests, for Linux (dlopen) and Windows (LoadLibrary,
// the same source under wine): loads a bundle's module the way hosts do
// (module entry, GetPluginFactory, class info), makes the component, finds
// its controller (the component itself, or the class it names), and drives
// it: setup, activation, process with parameter changes, state streams, a
// component handler and a plug frame with a run loop that record what the
// plug-in asks of them.
//
// Nothing on the process path allocates (the parameter changes live in
// fixed arrays), so tests can count the plug-in's allocations alone.
#pragma once

#include "formats/vst3/vst3_abi.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vst3test {

// The bundle built by this tree, and the module inside a bundle.
std::string defaultBundlePath();
std::string moduleInBundle(const std::string& bundle);

std::string toUtf8(const vst3::char16* text);
std::u16string toUtf16(const std::string& text);

// IBStream over bytes in memory.
class MemoryStream final : public vst3::IBStream {
  public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<unsigned char> bytes) : data(std::move(bytes)) {}
    vst3::tresult VE_VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VE_VST3_API addRef() override { return 1; }
    vst3::uint32 VE_VST3_API release() override { return 1; }
    vst3::tresult VE_VST3_API read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
    vst3::tresult VE_VST3_API write(void* buffer, vst3::int32 numBytes,
                                    vst3::int32* numBytesWritten) override;
    vst3::tresult VE_VST3_API seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
    vst3::tresult VE_VST3_API tell(vst3::int64* pos) override;

    std::vector<unsigned char> data;
    size_t position = 0;
    // Reads hand out at most this many bytes at a time (0: no limit).
    vst3::int32 readPiece = 0;
};

// Parameter changes for one block: up to kMaxQueues parameters with up to
// kMaxPoints points each, in fixed arrays.
class ParameterChanges final : public vst3::IParameterChanges {
  public:
    static constexpr int kMaxQueues = 80;
    static constexpr int kMaxPoints = 64;

    class Queue final : public vst3::IParamValueQueue {
      public:
        vst3::tresult VE_VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
        vst3::uint32 VE_VST3_API addRef() override { return 1; }
        vst3::uint32 VE_VST3_API release() override { return 1; }
        vst3::ParamID VE_VST3_API getParameterId() override { return id; }
        vst3::int32 VE_VST3_API getPointCount() override { return count; }
        vst3::tresult VE_VST3_API getPoint(vst3::int32 index, vst3::int32& sampleOffset,
                                           vst3::ParamValue& value) override;
        vst3::tresult VE_VST3_API addPoint(vst3::int32 sampleOffset, vst3::ParamValue value,
                                           vst3::int32& index) override;
        vst3::ParamID id = 0;
        vst3::int32 count = 0;
        vst3::int32 offsets[kMaxPoints] = {};
        double values[kMaxPoints] = {};
    };

    vst3::tresult VE_VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VE_VST3_API addRef() override { return 1; }
    vst3::uint32 VE_VST3_API release() override { return 1; }
    vst3::int32 VE_VST3_API getParameterCount() override { return count; }
    vst3::IParamValueQueue* VE_VST3_API getParameterData(vst3::int32 index) override;
    vst3::IParamValueQueue* VE_VST3_API addParameterData(const vst3::ParamID& id,
                                                         vst3::int32& index) override;

    // A point for parameter `id` (its queue made on first use).
    void add(vst3::ParamID id, vst3::int32 offset, double value);
    void clear() { count = 0; }
    bool empty() const { return count == 0; }

  private:
    Queue queues[kMaxQueues];
    vst3::int32 count = 0;
};

struct EditCall {
    enum Kind { Begin, Perform, End, Restart } kind;
    vst3::ParamID id;
    double value; // Perform: the value; Restart: the flags
};

class Host;

// The host's IComponentHandler: records every call.
class ComponentHandler final : public vst3::IComponentHandler {
  public:
    vst3::tresult VE_VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VE_VST3_API addRef() override { return ++refs; }
    vst3::uint32 VE_VST3_API release() override { return --refs; }
    vst3::tresult VE_VST3_API beginEdit(vst3::ParamID id) override;
    vst3::tresult VE_VST3_API performEdit(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult VE_VST3_API endEdit(vst3::ParamID id) override;
    vst3::tresult VE_VST3_API restartComponent(vst3::int32 flags) override;

    std::vector<EditCall> calls() const;
    void clearCalls();
    // Called (on the caller's thread) after each call is recorded.
    void (*onCall)(void* context, const EditCall& call) = nullptr;
    void* onCallContext = nullptr;
    std::atomic<int> refs{0};

  private:
    void record(const EditCall& call);
    // A spin lock (the Windows compilers' thread model has no std::mutex).
    void lock() const {
        while (busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() const { busy.clear(std::memory_order_release); }
    mutable std::atomic_flag busy = ATOMIC_FLAG_INIT;
    std::vector<EditCall> recorded;
};

// The host's IPlugFrame, with the Linux IRunLoop: timers and event handlers
// are recorded, and a test fires them.
class PlugFrame final : public vst3::IPlugFrame, public vst3::IRunLoop {
  public:
    vst3::tresult VE_VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VE_VST3_API addRef() override { return ++refs; }
    vst3::uint32 VE_VST3_API release() override { return --refs; }
    vst3::tresult VE_VST3_API resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;
    vst3::tresult VE_VST3_API registerEventHandler(vst3::IEventHandler* handler,
                                                   vst3::FileDescriptor fd) override;
    vst3::tresult VE_VST3_API unregisterEventHandler(vst3::IEventHandler* handler) override;
    vst3::tresult VE_VST3_API registerTimer(vst3::ITimerHandler* handler, vst3::uint64 milliseconds) override;
    vst3::tresult VE_VST3_API unregisterTimer(vst3::ITimerHandler* handler) override;

    // Every registered timer once (a copy of the list: handlers may go meanwhile).
    void fireTimers();
    bool offerRunLoop = true;
    std::vector<std::pair<vst3::ITimerHandler*, vst3::uint64>> timers;
    std::vector<std::pair<vst3::IEventHandler*, int>> handlers;
    int resizeCalls = 0;
    vst3::ViewRect lastResize{}; // the size of the last resizeView
    std::atomic<int> refs{0};
};

// The host's IHostApplication.
class HostApplication final : public vst3::IHostApplication {
  public:
    vst3::tresult VE_VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VE_VST3_API addRef() override { return 1; }
    vst3::uint32 VE_VST3_API release() override { return 1; }
    vst3::tresult VE_VST3_API getName(vst3::String128 name) override;
    vst3::tresult VE_VST3_API createInstance(vst3::TUID cid, vst3::TUID iid, void** obj) override;
};

class Host {
  public:
    explicit Host(std::string bundlePath = defaultBundlePath());
    ~Host(); // releases everything, leaves the module, unloads it
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads the module, enters it and takes its factory; false with error().
    bool load();
    vst3::IPluginFactory* factory() const { return factory_; }
    template <typename T> T* factoryAs(const vst3::Uid& iid) const {
        void* p = nullptr;
        return factory_ != nullptr && factory_->queryInterface(iid.bytes, &p) == vst3::kResultOk
                   ? static_cast<T*>(p)
                   : nullptr;
    }
    const std::string& error() const { return error_; }
    // The loaded module (a dlopen handle or an HMODULE).
    void* moduleHandle() const { return module_; }

    // Makes and initializes the component of the factory's first audio
    // class, its processor and its controller, with the handler set.
    bool create();
    vst3::IComponent* component() const { return component_; }
    vst3::IAudioProcessor* processor() const { return processor_; }
    vst3::IEditController* controller() const { return controller_; }
    bool singleComponent() const { return single_; }
    template <typename T> T* componentAs(const vst3::Uid& iid) const {
        void* p = nullptr;
        return component_ != nullptr && component_->queryInterface(iid.bytes, &p) == vst3::kResultOk
                   ? static_cast<T*>(p)
                   : nullptr;
    }

    // Stereo (or mono) buses, setupProcessing, setActive(true), setProcessing(true).
    bool start(double rate = 44100.0, int32_t maxBlock = 512, bool mono = false);
    void stop(); // setProcessing(false), setActive(false)

    // One 32-bit block; inputs and outputs as the host's channel pointers.
    vst3::tresult process(float** inputs, float** outputs, int32_t frames,
                          ParameterChanges* changes = nullptr, int32_t channels = 2);
    uint64_t lastSilenceFlags() const { return lastSilence_; }

    std::vector<unsigned char> saveState() const;
    vst3::tresult loadState(const std::vector<unsigned char>& bytes);

    ComponentHandler handler;
    PlugFrame frame;
    HostApplication application;

  private:
    void release();

    std::string bundle_;
    std::string error_;
    void* module_ = nullptr;
    bool entered_ = false;
    vst3::IPluginFactory* factory_ = nullptr;
    vst3::IComponent* component_ = nullptr;
    vst3::IAudioProcessor* processor_ = nullptr;
    vst3::IEditController* controller_ = nullptr;
    bool single_ = false;
    bool active_ = false, processing_ = false;
    int32_t maxBlock_ = 0;
    uint64_t lastSilence_ = 0;
};

} // namespace vst3test
