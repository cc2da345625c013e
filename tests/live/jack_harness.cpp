/*
 * Runs programs as child processes, brings up a private JACK server on the dummy driver, and plays
 * a signal into that server while recording what comes back. The server is itself a child process.
 * Its name reaches jackd and later clients through the same environment list, so that list belongs
 * to each program meant to join it. Playing and recording happen in JACK process callbacks, while
 * the test thread prepares buffers and then raises atomic flags that hand them over. A recording
 * therefore needs open(), port connections made by the caller, start(), and a wait before the
 * samples are read.
 */
#include "tests/live/jack_harness.h"

#include <jack/jack.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#ifndef VE_JACKD
#define VE_JACKD "/usr/bin/jackd"
#endif

namespace livetest {

namespace {

using Clock = std::chrono::steady_clock;

// A file that does not exist yet reads as an empty string, so output can be polled before the
// child has created it.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// True when a thread of this process may be given a real-time priority.
bool realtimeAllowed() {
    bool allowed = false;
    // The priority is tried on a throwaway thread, so the caller's own scheduling stays as it was.
    // The join also makes the write to allowed visible before it is read.
    std::thread probe([&] {
        sched_param param{};
        param.sched_priority = 10;
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    });
    probe.join();
    return allowed;
}

} // namespace

// ------------------------------------------------------------------ Child

Child::~Child() {
    // SIGKILL cannot be caught or ignored, and the wait after it collects the exit status so that
    // no zombie stays behind.
    if (running()) {
        ::kill(pid_, SIGKILL);
        wait(5.0);
    }
}

bool Child::start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::string& outputStem) {
    outPath_ = outputStem + ".out";
    errPath_ = outputStem + ".err";
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the argument list by this null. The pointers refer to the caller's
    // strings, which outlive the call.
    args.push_back(nullptr);
    // -1 stands for "not collected yet". Resetting it lets one object be started again, as
    // DummyServer::start does in its retry loop.
    status_ = -1;
    pid_ = ::fork();
    if (pid_ < 0)
        return false;
    if (pid_ == 0) {
        for (const std::string& e : environment) {
            // "NAME=value" sets a variable and a bare "NAME" removes it. The split is at the first
            // '=', so "A=b=c" sets A to "b=c". This runs in the child, leaving the test's own
            // environment unchanged.
            const size_t eq = e.find('=');
            if (eq == std::string::npos)
                ::unsetenv(e.c_str());
            else
                ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent. The parent's start() has returned true all the same, so the failure
        // shows up as status 127 from wait().
        _exit(127);
    }
    return true;
}

bool Child::running() {
    // A zero timeout makes wait() poll once. If the child has ended, this call also collects and
    // stores its status.
    return pid_ > 0 && wait(0.0) == -1;
}

void Child::signal(int number) {
    // Once the status is collected the system may give the pid to another process, so nothing is
    // sent after that.
    if (pid_ > 0 && status_ == -1)
        ::kill(pid_, number);
}

int Child::wait(double seconds) {
    if (pid_ <= 0)
        return -1;
    // A child can be collected only once, so later calls answer from the stored status.
    if (status_ != -1)
        return status_;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // A normal exit gives its code, and death by signal gives 128 plus the signal number:
            // SIGKILL, 9, reads as 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        if (Clock::now() >= end)
            return -1;
        sleepMs(5);
    }
}

std::string Child::out() const {
    return slurp(outPath_);
}
std::string Child::err() const {
    return slurp(errPath_);
}

bool Child::waitForOutput(const std::string& text, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (out().find(text) != std::string::npos)
            return true;
        // The child may have written the text and ended between the read above and this check, so
        // the file is searched once more.
        if (!running())
            return out().find(text) != std::string::npos;
        sleepMs(10);
    }
    return false;
}

// ------------------------------------------------------------ DummyServer

DummyServer::~DummyServer() {
    stop();
}

bool DummyServer::start(uint32_t period, uint32_t rate, const std::string& logStem) {
    // libjack's complaints while the server is not up yet are expected.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    // The server, the live client and the test's clients all on one CPU:
    // waking a thread on another CPU of a virtual machine, one the
    // hypervisor may have parked, now and then takes longer than a short
    // period, which is the machine's xrun, not the program's. The processes
    // started from here inherit it.
    const int cpu = sched_getcpu();
    if (cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    // The pid separates test processes running at once, and the counter separates servers within
    // one process.
    static int counter = 0;
    name_ = "ve-live-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    // Real-time scheduling where the system grants it, as a user's server
    // runs: without it a loaded machine delays a period now and then.
    const std::vector<std::string> argv = {VE_JACKD, realtimeAllowed() ? "--realtime" : "--no-realtime",
                                           "-d",     "dummy",
                                           "-r",     std::to_string(rate),
                                           "-p",     std::to_string(period)};
    // libjack keeps at most eight servers per machine in one registry; when
    // other programs' servers fill it, this one waits for a place.
    const auto end = Clock::now() + std::chrono::seconds(90);
    while (Clock::now() < end) {
        // Each attempt truncates the log files, so the check of err() below sees only the latest
        // server's complaint.
        if (!server_.start(argv, clientEnvironment(), logStem))
            return false;
        // The server answers once a client can open on it.
        while (Clock::now() < end && server_.running()) {
            jack_status_t status{};
            // JackNoStartServer keeps libjack from launching a server of its own, which would make
            // the probe succeed for the wrong reason.
            jack_client_t* probe = jack_client_open(
                "ve-test-probe", jack_options_t(JackNoStartServer | JackServerName), &status, name_.c_str());
            if (probe != nullptr) {
                jack_client_close(probe);
                return true;
            }
            sleepMs(20);
        }
        // Only a full registry is worth another attempt; any other failure ends the start at once.
        if (server_.err().find("Too many servers already active") == std::string::npos)
            return false;
        sleepMs(250);
    }
    return false;
}

void DummyServer::stop() {
    if (server_.running()) {
        // SIGTERM lets the server shut down in order; SIGKILL follows only after ten seconds. If
        // it has already ended, the last wait returns the stored status at once.
        server_.signal(SIGTERM);
        if (server_.wait(10.0) == -1)
            server_.signal(SIGKILL);
        server_.wait(5.0);
    }
}

std::vector<std::string> DummyServer::clientEnvironment() const {
    return {"JACK_DEFAULT_SERVER=" + name_, "JACK_NO_START_SERVER=1", "JACK_NO_AUDIO_RESERVATION=1"};
}

// ------------------------------------------------------------- PlayRecord

PlayRecord::~PlayRecord() {
    close();
}

bool PlayRecord::open(const std::string& server, std::string& error) {
    // With JackUseExactName a taken client name is an error instead of being silently changed.
    const jack_options_t options = jack_options_t(JackNoStartServer | JackServerName | JackUseExactName);
    jack_status_t playStatus{}, recordStatus{};
    // A loaded machine now and then fails a client's first talk with a
    // server that has just come up (JackServerError): a few more tries.
    auto openClient = [&](const char* name, jack_status_t& status) {
        jack_client_t* client = nullptr;
        for (int attempt = 0; attempt < 10 && client == nullptr; ++attempt) {
            if (attempt > 0)
                sleepMs(100);
            client = jack_client_open(name, options, &status, server.c_str());
        }
        return client;
    };
    play_ = openClient("ve-test-play", playStatus);
    record_ = openClient("ve-test-rec", recordStatus);
    // If just one client opened, it stays in its member and close() releases it later.
    if (play_ == nullptr || record_ == nullptr) {
        error = "cannot open the test clients on " + server + " (status " + std::to_string(playStatus) +
                ", " + std::to_string(recordStatus) + ")";
        return false;
    }
    const char* const names[2][2] = {{"out_left", "out_right"}, {"in_left", "in_right"}};
    for (int c = 0; c < 2; ++c) {
        playPorts_[c] = jack_port_register(play_, names[0][c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        recordPorts_[c] =
            jack_port_register(record_, names[1][c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    // JACK wants callbacks set before activation. The xrun callback sits on one client only, so
    // that an xrun is not counted once per client.
    jack_set_process_callback(play_, &PlayRecord::onPlay, this);
    jack_set_process_callback(record_, &PlayRecord::onRecord, this);
    jack_set_xrun_callback(play_, &PlayRecord::onXrun, this);
    if (jack_activate(play_) != 0 || jack_activate(record_) != 0) {
        error = "cannot activate the test clients";
        return false;
    }
    return true;
}

void PlayRecord::close() {
    for (jack_client_t** c : {&play_, &record_})
        if (*c != nullptr) {
            jack_client_close(*c);
            *c = nullptr;
        }
}

std::string PlayRecord::playPort(int channel) const {
    return jack_port_name(playPorts_[channel]);
}
std::string PlayRecord::recordPort(int channel) const {
    return jack_port_name(recordPorts_[channel]);
}

void PlayRecord::start(const std::vector<float>& left, const std::vector<float>& right, bool loop,
                       size_t recordFrames) {
    left_ = left;
    right_ = right;
    loop_ = loop;
    playPosition_ = 0;
    recLeft_.assign(recordFrames, 0.0f);
    recRight_.assign(recordFrames, 0.0f);
    recPosition_.store(0);
    recordDone_.store(false);
    recordOffset_.store(-1);
    recordingXruns_.store(0);
    firstXrunAt_.store(SIZE_MAX);
    // Cleared before arming, so the recorder waits for onPlay to begin the new signal. The release
    // stores below then publish the buffers and positions written above to the callbacks.
    playing_.store(false);
    recordArmed_.store(true, std::memory_order_release);
    playArmed_.store(true, std::memory_order_release);
}

void PlayRecord::recordAgain(size_t frames) {
    recordArmed_.store(false);
    // The recorder may be inside a period: give it one to finish.
    sleepMs(50);
    recLeft_.assign(frames, 0.0f);
    recRight_.assign(frames, 0.0f);
    recPosition_.store(0);
    recordDone_.store(false);
    // An offset that is not negative keeps onRecord from measuring one. The signal is not
    // restarted here, so the new recording picks it up wherever it has got to.
    recordOffset_.store(0);
    recordArmed_.store(true, std::memory_order_release);
}

bool PlayRecord::waitRecorded(double seconds) const {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!recorded() && Clock::now() < end)
        sleepMs(10);
    return recorded();
}

double PlayRecord::meanSquare(size_t from, size_t to) const {
    double sum = 0.0;
    for (size_t i = from; i < to && i < recLeft_.size(); ++i)
        sum += double(recLeft_[i]) * double(recLeft_[i]);
    return to > from ? sum / double(to - from) : 0.0;
}

int PlayRecord::onPlay(uint32_t frames, void* arg) {
    auto* self = static_cast<PlayRecord*>(arg);
    auto* left = static_cast<float*>(jack_port_get_buffer(self->playPorts_[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(self->playPorts_[1], frames));
    // The exchange takes the request exactly once. startFrame_ is stored before playing_ is
    // released, so a recorder that sees playing_ also sees the matching start frame.
    if (self->playArmed_.exchange(false, std::memory_order_acquire)) {
        self->startFrame_.store(jack_last_frame_time(self->play_), std::memory_order_release);
        self->playing_.store(true, std::memory_order_release);
    }
    // The length comes from the left channel alone, so the right one must be at least as long.
    const size_t size = self->left_.size();
    for (uint32_t i = 0; i < frames; ++i) {
        float l = 0.0f, r = 0.0f;
        if (self->playing_.load(std::memory_order_relaxed) && size > 0) {
            // A looping signal of 3 frames plays 0, 1, 2, 0 and so on; without looping, silence
            // follows the last frame.
            if (self->playPosition_ >= size && self->loop_)
                self->playPosition_ = 0;
            if (self->playPosition_ < size) {
                l = self->left_[self->playPosition_];
                r = self->right_[self->playPosition_];
                ++self->playPosition_;
            }
        }
        left[i] = l;
        right[i] = r;
    }
    return 0;
}

int PlayRecord::onRecord(uint32_t frames, void* arg) {
    auto* self = static_cast<PlayRecord*>(arg);
    if (!self->recordArmed_.load(std::memory_order_acquire) ||
        !self->playing_.load(std::memory_order_acquire) || self->recordDone_.load())
        return 0;
    const auto* left = static_cast<const float*>(jack_port_get_buffer(self->recordPorts_[0], frames));
    const auto* right = static_cast<const float*>(jack_port_get_buffer(self->recordPorts_[1], frames));
    // The offset is the distance from the first played period to the first recorded one. It is 0
    // when both fall in the same cycle; if the recorder ran before the player in that cycle, it
    // starts a period later, so 128 with 128-frame periods.
    if (self->recordOffset_.load() < 0)
        self->recordOffset_.store(int64_t(jack_last_frame_time(self->record_)) -
                                  int64_t(self->startFrame_.load(std::memory_order_acquire)));
    size_t position = self->recPosition_.load(std::memory_order_relaxed);
    const size_t size = self->recLeft_.size();
    // The last period is cut to what still fits: 1000 frames at a period of 256 take three whole
    // periods and 232 frames of the fourth.
    for (uint32_t i = 0; i < frames && position < size; ++i, ++position) {
        self->recLeft_[position] = left[i];
        self->recRight_[position] = right[i];
    }
    self->recPosition_.store(position, std::memory_order_release);
    if (position >= size)
        self->recordDone_.store(true, std::memory_order_release);
    return 0;
}

int PlayRecord::onXrun(void* arg) {
    auto* self = static_cast<PlayRecord*>(arg);
    self->xruns_.fetch_add(1);
    if (self->recordArmed_.load() && !self->recordDone_.load()) {
        self->recordingXruns_.fetch_add(1);
        size_t none = SIZE_MAX;
        // The exchange succeeds only while the value is still SIZE_MAX, so later xruns leave the
        // position of the first one in place.
        self->firstXrunAt_.compare_exchange_strong(none, self->recPosition_.load());
    }
    return 0;
}

std::vector<std::string> connectionsOf(jack_client_t* client, const std::string& port) {
    std::vector<std::string> names;
    jack_port_t* p = jack_port_by_name(client, port.c_str());
    if (p == nullptr)
        return names;
    // JACK returns null, not an empty list, for a port without connections. The names are copied
    // because the list itself must go back through jack_free.
    const char** list = jack_port_get_all_connections(client, p);
    if (list == nullptr)
        return names;
    for (const char** n = list; *n != nullptr; ++n)
        names.emplace_back(*n);
    jack_free(list);
    return names;
}

uint32_t playbackLatencyOf(jack_client_t* client, const std::string& port) {
    jack_port_t* p = jack_port_by_name(client, port.c_str());
    if (p == nullptr)
        return 0;
    jack_latency_range_t range{};
    jack_port_get_latency_range(p, JackPlaybackLatency, &range);
    // The longest path counts when several lead to playback. An unknown port also yields 0, so 0
    // alone does not prove that the port exists.
    return range.max;
}

} // namespace livetest
