// What the tests of vocal-enhancer live run it against: a JACK server of
// their own (jackd with the dummy driver, which runs in real time without a
// sound card, under a server name no other test uses), the program itself as
// a child process, and a small JACK client of the test's own that plays a
// signal into the live client's inputs and records its outputs.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct _jack_client;
struct _jack_port;

namespace livetest {

// A process started with extra environment, its standard output and error
// going to files that can be read while it runs.
class Child {
  public:
    Child() = default;
    ~Child(); // kills it when still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& outputStem);
    pid_t pid() const { return pid_; }
    bool running();
    void signal(int number);
    // Waits at most `seconds`; answers the exit code (128 + signal when
    // killed by one), or -1 when it is still running.
    int wait(double seconds);
    std::string out() const;
    std::string err() const;
    // Waits until standard output holds `text` (or the process ended, or
    // `seconds` passed); answers whether it does.
    bool waitForOutput(const std::string& text, double seconds);

  private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string outPath_, errPath_;
};

// jackd -d dummy under a name of its own, ended by its PID.
class DummyServer {
  public:
    ~DummyServer(); // stop()
    bool start(uint32_t period, uint32_t rate, const std::string& logStem);
    void stop();
    const std::string& name() const { return name_; }
    pid_t pid() const { return server_.pid(); }
    // The environment a client of this server needs.
    std::vector<std::string> clientEnvironment() const;
    Child& process() { return server_; }

  private:
    std::string name_;
    Child server_;
};

// Two JACK clients in this process: "ve-test-play", whose two outputs play a
// stereo signal, and "ve-test-rec", whose two inputs record. A run starts at
// a period boundary; the recorder keeps the frames from the period the
// player began in, so a chain of clients between them that adds no delay
// records what it made of the signal's first frame at index 0.
class PlayRecord {
  public:
    ~PlayRecord();
    bool open(const std::string& server, std::string& error);
    void close();
    // Full port names: "ve-test-play:out_left", "ve-test-rec:in_right".
    std::string playPort(int channel) const;
    std::string recordPort(int channel) const;
    _jack_client* client() const { return play_; }

    // Plays left/right once (loop: over and over) from the next period on
    // and records `recordFrames` frames from the same period on.
    void start(const std::vector<float>& left, const std::vector<float>& right, bool loop,
               size_t recordFrames);
    // True once the recording is complete.
    bool recorded() const { return recordDone_.load(std::memory_order_acquire); }
    bool waitRecorded(double seconds) const;
    // The recording so far (complete once recorded()).
    const std::vector<float>& recordedLeft() const { return recLeft_; }
    const std::vector<float>& recordedRight() const { return recRight_; }
    // Frames between the player's first period and the recorder's first
    // recorded one (0 when they ran in the same period).
    int64_t recordOffset() const { return recordOffset_.load(); }
    // Xruns since the test clients opened, and those while a recording ran.
    uint64_t xruns() const { return xruns_.load(); }
    uint64_t recordingXruns() const { return recordingXruns_.load(); }
    // How far the recording was when its first xrun was reported (the
    // server reports it a little later than it happened); SIZE_MAX for none.
    size_t firstXrunAt() const { return firstXrunAt_.load(); }
    // Mean square of the recording's left channel over [from, to).
    double meanSquare(size_t from, size_t to) const;
    size_t recordedFrames() const { return recPosition_.load(std::memory_order_acquire); }
    // Records `frames` more frames (from the next period) into a fresh buffer.
    void recordAgain(size_t frames);

  private:
    static int onPlay(uint32_t frames, void* self);
    static int onRecord(uint32_t frames, void* self);
    static int onXrun(void* self);

    _jack_client* play_ = nullptr;
    _jack_client* record_ = nullptr;
    _jack_port* playPorts_[2] = {};
    _jack_port* recordPorts_[2] = {};

    std::vector<float> left_, right_;
    bool loop_ = false;
    size_t playPosition_ = 0;
    std::atomic<bool> playArmed_{false};
    std::atomic<bool> playing_{false};
    std::atomic<uint32_t> startFrame_{0};

    std::vector<float> recLeft_, recRight_;
    std::atomic<bool> recordArmed_{false};
    std::atomic<size_t> recPosition_{0};
    std::atomic<bool> recordDone_{false};
    std::atomic<int64_t> recordOffset_{-1};
    std::atomic<uint64_t> xruns_{0};
    std::atomic<uint64_t> recordingXruns_{0};
    std::atomic<size_t> firstXrunAt_{SIZE_MAX};
};

// The jack_lsp-like facts a test checks: the ports connected to `port`.
std::vector<std::string> connectionsOf(_jack_client* client, const std::string& port);
// The playback latency range's maximum of `port`.
uint32_t playbackLatencyOf(_jack_client* client, const std::string& port);

} // namespace livetest
