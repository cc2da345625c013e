// The JACK side of vocal-enhancer live: one client with two audio inputs and
// two audio outputs, the server's callbacks turned into calls on a
// JackAudio, and what the server reports from its own threads (xruns, its
// going away) kept in atomics for the main thread to read. Only this layer
// knows libjack; it runs as well against PipeWire's JACK library.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// libjack's types, declared here so that users of this header need not see
// its headers.
struct _jack_client;
struct _jack_port;

namespace vehost {

// What the client calls back.
class JackAudio {
  public:
    virtual ~JackAudio() = default;
    // On JACK's audio thread, once per period: `inputs` and `outputs` are
    // the ports' own buffers of `frames` samples. Must not allocate, lock,
    // print or wait.
    virtual void process(float** inputs, float** outputs, uint32_t frames) = 0;
    // The period or the rate is about to change. The server calls these
    // between two periods, never while process runs.
    virtual void bufferSizeChanged(uint32_t frames) = 0;
    virtual void sampleRateChanged(uint32_t rate) = 0;
};

class JackClient {
  public:
    static constexpr int kChannels = 2;

    JackClient() = default;
    ~JackClient(); // close()
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    // Opens the client (never starting a server) and registers its ports
    // in_left, in_right, out_left and out_right. The server may give it
    // another name when `name` is taken: see name().
    bool open(const std::string& name, std::string& error);
    // Installs `audio` as the callbacks' receiver and starts processing.
    bool activate(JackAudio& audio, std::string& error);
    // Stops processing, unregisters the ports and closes the client; after
    // the server went away only closes. Safe to call twice.
    void close();

    std::string name() const;
    uint32_t sampleRate() const;
    uint32_t bufferSize() const;
    // Full names of our ports ("vocal-enhancer:in_left").
    std::string inputName(int channel) const;
    std::string outputName(int channel) const;

    // The hardware's ports: the capture ports (sources) and the playback
    // ports (destinations), in the server's order.
    std::vector<std::string> physicalCapturePorts() const;
    std::vector<std::string> physicalPlaybackPorts() const;
    bool portExists(const std::string& name) const;
    // Connects `source` to `destination` (either may be ours). Connected
    // already counts as success.
    bool connect(const std::string& source, const std::string& destination, std::string& error);

    // The longest playback latency of our outputs, in frames: how long a
    // sample written now takes to be heard. 0 when they lead nowhere.
    uint32_t playbackLatency() const;

    // Counted on the server's threads; read on any.
    uint64_t xruns() const { return xruns_.load(std::memory_order_relaxed); }
    bool serverGone() const { return serverGone_.load(std::memory_order_acquire); }
    // The server's reason for closing the client, once serverGone().
    std::string shutdownReason() const;

  private:
    static int onProcess(uint32_t frames, void* self);
    static int onBufferSize(uint32_t frames, void* self);
    static int onSampleRate(uint32_t rate, void* self);
    static int onXrun(void* self);
    static void onShutdown(int code, const char* reason, void* self);

    _jack_client* client_ = nullptr;
    _jack_port* inputs_[kChannels] = {};
    _jack_port* outputs_[kChannels] = {};
    JackAudio* audio_ = nullptr;
    bool active_ = false;
    std::atomic<uint64_t> xruns_{0};
    std::atomic<bool> serverGone_{false};
    char shutdownReason_[256] = {};
};

} // namespace vehost
