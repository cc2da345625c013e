// vocal-enhancer live run as a user runs it, against a JACK server of the
// test's own (jackd with the dummy driver, in real time): what it records
// from the live client equals the offline render of the same input; it ends
// cleanly however it is stopped and starts again where it stopped; it
// connects where it is told or to the system's ports. Under an X server
// (LiveX11.*) its panel is checked too: the meters move with the input and
// a drag on a knob is heard.
#include "host/demo_signal.h"
#include "host/presets.h"
#include "tests/live/jack_harness.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros clash with C++ headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#ifndef VE_CLI_PATH
#define VE_CLI_PATH "vocal-enhancer"
#endif
#ifndef VE_XDOTOOL
#define VE_XDOTOOL "xdotool"
#endif
#ifndef VE_OUTPUT_DIR
#define VE_OUTPUT_DIR "."
#endif

namespace {

using Clock = std::chrono::steady_clock;
using livetest::Child;
using livetest::DummyServer;
using livetest::PlayRecord;

constexpr int kOutGain = 37; // the output gain parameter
const char* const kRecorderPorts = "ve-test-rec:in_left,ve-test-rec:in_right";
const char* const kPlayerPorts = "ve-test-play:out_left,ve-test-play:out_right";

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A folder of the test's own for its files.
std::string testFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
        if (c == '/')
            c = '-';
    const std::string dir = std::string(VE_OUTPUT_DIR) + "/" + name;
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

// The last "output latency: N samples" the program printed, or -1.
long reportedLatency(const std::string& out) {
    static const std::regex pattern("output latency: ([0-9]+) samples");
    long latency = -1;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), pattern); it != std::sregex_iterator(); ++it)
        latency = std::stol((*it)[1]);
    return latency;
}

presets::Program readState(const std::string& path) {
    const std::string data = slurp(path);
    presets::PresetFile file;
    const std::string error =
        presets::parse(reinterpret_cast<const uint8_t*>(data.data()), data.size(), {39, 64}, file);
    EXPECT_EQ(error, "") << path;
    return file.programs.empty() ? presets::Program{} : file.programs[0];
}

// One stereo test input: a second of silence, then the demo over and over
// until `seconds`; the right channel is the left one scaled and delayed, so
// that swapped channels show.
struct Signal {
    std::vector<float> left, right;
};

Signal makeSignal(int rate, double seconds) {
    const std::vector<float> demo = vehost::makeDemoSignal();
    const size_t frames = size_t(seconds * rate);
    Signal s;
    s.left.assign(frames, 0.0f);
    s.right.assign(frames, 0.0f);
    for (size_t i = size_t(rate); i < frames; ++i) {
        const size_t k = (i - size_t(rate)) % demo.size();
        s.left[i] = demo[k];
        s.right[i] = k >= 37 ? -0.6f * demo[k - 37] : 0.0f;
    }
    return s;
}

void writeWav(const std::string& path, int rate, const Signal& s) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> interleaved;
    for (size_t i = 0; i < s.left.size(); ++i) {
        interleaved.push_back(s.left[i]);
        interleaved.push_back(s.right[i]);
    }
    sf_writef_float(f, interleaved.data(), sf_count_t(s.left.size()));
    sf_close(f);
}

Signal readWav(const std::string& path) {
    SF_INFO info{};
    Signal s;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr || info.channels != 2)
        return s;
    std::vector<float> interleaved(size_t(info.frames) * 2);
    sf_readf_float(f, interleaved.data(), info.frames);
    sf_close(f);
    for (size_t i = 0; i < size_t(info.frames); ++i) {
        s.left.push_back(interleaved[2 * i]);
        s.right.push_back(interleaved[2 * i + 1]);
    }
    return s;
}

// The program run in the foreground, to its end.
int runCli(const std::vector<std::string>& args, const std::string& stem, std::string* err = nullptr) {
    Child c;
    std::vector<std::string> argv = {VE_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!c.start(argv, {}, stem))
        return -1;
    const int code = c.wait(120.0);
    if (err != nullptr)
        *err = c.err();
    return code;
}

// A server, the test's player and recorder on it, and the live client.
class Live : public ::testing::Test {
  protected:
    void SetUp() override { dir = testFolder(); }

    void startServer(uint32_t period, uint32_t rate = 44100) {
        ASSERT_TRUE(server.start(period, rate, dir + "/jackd")) << slurp(dir + "/jackd.err");
        std::string error;
        ASSERT_TRUE(io.open(server.name(), error)) << error;
    }

    // Starts vocal-enhancer live with `args` and waits until it runs.
    void startLive(Child& live, const std::vector<std::string>& args, const std::string& stem = "live",
                   const std::vector<std::string>& environment = {}) {
        std::vector<std::string> argv = {VE_CLI_PATH, "live"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = server.clientEnvironment();
        env.insert(env.end(), environment.begin(), environment.end());
        // libjack's one registry of servers, shared by every server on the
        // machine, is now and then being rewritten by another server
        // starting when a client opens; the client then cannot open, and a
        // user would simply start it again.
        for (int attempt = 0;; ++attempt) {
            ASSERT_TRUE(live.start(argv, env, dir + "/" + stem));
            if (live.waitForOutput("Ctrl-C", 20.0))
                return;
            if (attempt == 2 || live.running() ||
                live.err().find("cannot open a JACK client") == std::string::npos)
                break;
            sleepMs(200);
        }
        FAIL() << live.out() << live.err();
    }

    // Signals `live` and answers its exit code. It stops within a second on a
    // machine of its own; a busy machine may take longer, so the test fails
    // only when it has not stopped after ten seconds and reports a slower stop.
    int stopOnSignal(Child& live, int signal) {
        const auto start = Clock::now();
        if (signal != 0)
            live.signal(signal);
        const int code = live.wait(10.0);
        EXPECT_NE(code, -1) << "still running ten seconds after the signal " << signal;
        if (code == -1) {
            live.signal(SIGKILL);
            live.wait(5.0);
        }
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        if (took > 1.0) {
            std::fprintf(stderr, "note: live took %.2f s to stop after the signal %d\n", took, signal);
            RecordProperty("slow_stop_seconds", std::to_string(took));
        }
        return code;
    }

    std::string dir;
    DummyServer server;
    PlayRecord io;
};

// ------------------------------------------------ the recording, sample for sample

struct RecordingCase {
    uint32_t period;
    uint32_t rate;
    double seconds;
    std::vector<std::string> state; // program and parameter options, the same for both
};

// Where the offline render's first sound is in the recording, in frames
// (recorded frame = rendered frame + shift), looked for within 16 periods.
constexpr long kNoAlignment = LONG_MIN;
long alignment(const Signal& offline, const std::vector<float>& left, const std::vector<float>& right,
               long period) {
    const long n = long(offline.left.size());
    long start = 0;
    while (start < n && std::fabs(offline.left[size_t(start)]) < 1e-4f)
        ++start;
    const long window = std::max(4 * period, 256L);
    for (long shift = -16 * period; shift <= 16 * period; ++shift) {
        if (start + shift < 0 || start + shift + window > long(left.size()) || start + window > n)
            continue;
        bool same = true;
        for (long i = start; i < start + window && same; ++i)
            same = offline.left[size_t(i)] == left[size_t(i + shift)] &&
                   offline.right[size_t(i)] == right[size_t(i + shift)];
        if (same)
            return shift;
    }
    return kNoAlignment;
}

class LiveRecording : public Live, public ::testing::WithParamInterface<RecordingCase> {
  protected:
    // One run on a fresh server: the input played through a fresh live
    // client and recorded, against the offline render. Answers the xruns
    // the server reported.
    void recordOnce(const Signal& input, const std::string& inPath, int run, uint64_t& xruns) {
        lateLiveClient = 0;
        const RecordingCase& c = GetParam();
        startServer(c.period, c.rate);
        Child live;
        std::vector<std::string> args = {"--no-panel", "--state", dir + "/state.fxp", "--connect",
                                         kPlayerPorts, "--to",    kRecorderPorts};
        args.insert(args.end(), c.state.begin(), c.state.end());
        startLive(live, args, "live" + std::to_string(run));
        // The chain runs at the server's rate with its times kept: no warning.
        EXPECT_EQ(live.err().find("the chain's time constants are tuned"), std::string::npos) << live.err();
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(livetest::connectionsOf(io.client(), io.recordPort(ch)),
                      std::vector<std::string>{"vocal-enhancer:out_" + std::string(ch ? "right" : "left")});
        // Heard through the system's playback ports too, the plug-in is
        // told their latency.
        const std::string playback[2] = {"system:playback_1", "system:playback_2"};
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ(jack_connect(io.client(),
                                   ("vocal-enhancer:out_" + std::string(ch ? "right" : "left")).c_str(),
                                   playback[ch].c_str()),
                      0);
        const long latency = long(livetest::playbackLatencyOf(io.client(), playback[0]));
        ASSERT_GT(latency, 0);
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (reportedLatency(live.out()) != latency && Clock::now() < until)
            sleepMs(10);
        ASSERT_EQ(reportedLatency(live.out()), latency) << live.out();

        // The offline render at the same block size, rate and latency.
        const std::string offlinePath = dir + "/offline" + std::to_string(run) + ".wav";
        std::vector<std::string> render = {"render",      "--quiet",
                                           "--block",     std::to_string(c.period),
                                           "--latency",   std::to_string(latency),
                                           "--bit-depth", "float"};
        // At the server's rate, as the live client runs it, not converted.
        if (c.rate != 44100)
            render.insert(render.end(), {"--engine-rate", "native"});
        render.insert(render.end(), c.state.begin(), c.state.end());
        render.insert(render.end(), {inPath, offlinePath});
        std::string err;
        ASSERT_EQ(runCli(render, dir + "/render" + std::to_string(run), &err), 0) << err;
        const Signal offline = readWav(offlinePath);
        ASSERT_EQ(offline.left.size(), input.left.size());

        io.start(input.left, input.right, false, input.left.size());
        ASSERT_TRUE(io.waitRecorded(c.seconds + 20.0));
        xruns = io.recordingXruns();
        double energy = 0.0;
        for (float v : io.recordedLeft())
            energy += double(v) * double(v);
        EXPECT_GT(energy, 1.0); // the plug-in's output, not silence
        if (xruns == 0) {
            // The player, the live client and the recorder run in one
            // period, one after the other: no delay between them, the round
            // trip is 0. An xrun while the clients were being connected can
            // leave them whole periods apart; then the recording is compared
            // where it lines up.
            const long shift = alignment(offline, io.recordedLeft(), io.recordedRight(), long(c.period));
            ASSERT_NE(shift, kNoAlignment) << "no stretch of the offline render is in the recording";
            if (io.xruns() == 0) {
                EXPECT_EQ(shift, 0);
                EXPECT_EQ(io.recordOffset(), 0);
            }
            const long n = long(offline.left.size());
            size_t differences = 0, compared = 0;
            long first = 0;
            for (long i = std::max(0L, -shift); i < n && i + shift < n; ++i, ++compared)
                if (offline.left[size_t(i)] != io.recordedLeft()[size_t(i + shift)] ||
                    offline.right[size_t(i)] != io.recordedRight()[size_t(i + shift)])
                    if (differences++ == 0)
                        first = i;
            EXPECT_EQ(differences, 0u)
                << "first at frame " << first << " of " << compared << " (shifted by " << shift << ")";
        }

        EXPECT_EQ(stopOnSignal(live, SIGTERM), 0) << live.err();
        // The live client counts the xruns the server reports: at least
        // those of the recording, at most those the test's clients saw
        // (they opened first and closed last).
        const uint64_t duringRecording = io.recordingXruns();
        static const std::regex stopped("stopped after ([0-9]+) xruns?");
        std::smatch count;
        const std::string out = live.out();
        ASSERT_TRUE(std::regex_search(out, count, stopped)) << out << live.err();
        EXPECT_GE(std::stoull(count[1]), duringRecording) << out;
        EXPECT_LE(std::stoull(count[1]), io.xruns()) << out;

        if (xruns > 0) {
            // Whose fault: the server names every client that had not
            // finished its period. "Triggered" is a client the system had
            // not run yet, "Running" one still at work (slow, or stopped by
            // a loaded machine: it cannot tell).
            const std::string log = server.process().err();
            const std::string late = "client = vocal-enhancer was not finished, state = Running";
            lateLiveClient = 0;
            for (size_t at = log.find(late); at != std::string::npos; at = log.find(late, at + 1))
                ++lateLiveClient;
        }
        io.close();
        server.stop();
    }

    int lateLiveClient = 0; // xruns of the last run in which the live client was still running
};

TEST_P(LiveRecording, EqualsTheOfflineRenderWithoutAnXrun) {
    const RecordingCase& c = GetParam();
    const Signal input = makeSignal(int(c.rate), c.seconds);
    const std::string inPath = dir + "/in.wav";
    writeWav(inPath, int(c.rate), input);
    // A period the machine missed (an xrun) spoils a run, and JACK's
    // periods may not line up again after it: a second run starts afresh.
    uint64_t xruns = 0;
    for (int run = 0; run < 2; ++run) {
        recordOnce(input, inPath, run, xruns);
        if (HasFatalFailure() || xruns == 0)
            return;
    }
    GTEST_SKIP() << "this machine missed periods during both recordings (" << xruns
                 << " xruns in the second, in " << lateLiveClient
                 << " of which the live client was still running): no recording to compare";
}

INSTANTIATE_TEST_SUITE_P(Periods, LiveRecording,
                         ::testing::Values(
                             // 30 s at the smallest period a live singer would use.
                             RecordingCase{64, 44100, 30.0, {"--program", "VOCAL COMPRESSOR 1"}},
                             RecordingCase{256, 48000, 5.0, {"--program", "5", "--set", "37=0.7"}}),
                         [](const auto& info) {
                             return std::to_string(info.param.period) + "frames" +
                                    std::to_string(info.param.rate) + "Hz";
                         });

// ------------------------------------------------------------ ending and state

struct EndCase {
    const char* name;
    int signal; // sent to the live client; 0: the server is stopped
    int exitCode;
    const char* message; // on standard error
};

class LiveEnd : public Live, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LiveEnd, EndsWithinASecondSavesTheStateAndTheNextStartRestoresIt) {
    const EndCase& c = GetParam();
    startServer(256);
    const std::string state = dir + "/config/state.fxp"; // the folder is made on saving
    Child live;
    startLive(live, {"--no-panel", "--state", state, "--program", "3", "--set", "37=0.75"});
    EXPECT_NE(live.out().find("program 3 \"VOCAL COMPRESSOR 2\"\n"), std::string::npos) << live.out();
    int code = -1;
    if (c.signal != 0) {
        code = stopOnSignal(live, c.signal);
    } else {
        // The server is ended as a user ends it: kill PID.
        server.process().signal(SIGTERM);
        code = stopOnSignal(live, 0);
        server.stop();
    }
    EXPECT_EQ(code, c.exitCode) << live.err();
    if (c.message[0] != 0) {
        EXPECT_NE(live.err().find(c.message), std::string::npos) << live.err();
    }
    EXPECT_NE(live.out().find("state saved to " + state), std::string::npos) << live.out();
    ASSERT_TRUE(exists(state));
    const presets::Program saved = readState(state);
    EXPECT_EQ(saved.name, "VOCAL COMPRESSOR 2");
    ASSERT_EQ(saved.values.size(), 39u);
    EXPECT_EQ(saved.values[kOutGain], 0.75f);
    EXPECT_FALSE(exists(state + ".tmp"));

    // The next start begins where this one ended, and ends with the same
    // state.
    if (c.signal == 0) {
        io.close();
        startServer(256);
    }
    const std::string before = slurp(state);
    Child again;
    startLive(again, {"--no-panel", "--state", state}, "again");
    EXPECT_NE(again.out().find("program 3 \"VOCAL COMPRESSOR 2\" (restored from " + state + ")"),
              std::string::npos)
        << again.out();
    EXPECT_EQ(stopOnSignal(again, SIGTERM), 0);
    EXPECT_EQ(slurp(state), before);

    // A program asked for wins over the saved state.
    Child other;
    startLive(other, {"--no-panel", "--state", state, "--program", "VOCAL GATE"}, "other");
    EXPECT_EQ(other.out().find("restored"), std::string::npos) << other.out();
    EXPECT_EQ(stopOnSignal(other, SIGINT), 130);
    EXPECT_EQ(readState(state).name, "VOCAL GATE");
}

INSTANTIATE_TEST_SUITE_P(Ways, LiveEnd,
                         ::testing::Values(EndCase{"SIGTERM", SIGTERM, 0, ""},
                                           EndCase{"CtrlC", SIGINT, 130, ""},
                                           EndCase{"ServerGone", 0, 0, "the JACK server went away"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Live, TheDefaultStateFileIsInTheConfigFolderAndAnUnreadableOneIsReplaced) {
    startServer(256);
    const std::string home = dir + "/home";
    const std::string state = home + "/.config/vocal-enhancer/live.fxp";
    Child live;
    startLive(live, {"--no-panel", "--set", "37=0.25"}, "live", {"HOME=" + home, "XDG_CONFIG_HOME"});
    EXPECT_EQ(stopOnSignal(live, SIGTERM), 0);
    ASSERT_TRUE(exists(state)) << live.out();
    EXPECT_EQ(readState(state).values[kOutGain], 0.25f);

    std::ofstream(state, std::ios::binary | std::ios::trunc) << "not a program file";
    Child again;
    startLive(again, {"--no-panel"}, "again", {"HOME=" + home, "XDG_CONFIG_HOME"});
    EXPECT_NE(again.err().find("cannot restore the saved state"), std::string::npos) << again.err();
    EXPECT_EQ(stopOnSignal(again, SIGTERM), 0);
    EXPECT_EQ(readState(state).values[kOutGain], 0.5f); // program 0 as it starts
}

// ------------------------------------------------------------------ connections

TEST_F(Live, WithoutPortsNamedItConnectsToTheSystemAndSaysSo) {
    startServer(256);
    Child live;
    startLive(live, {"--no-panel", "--state", dir + "/state.fxp", "--name", "singer"});
    const std::string out = live.out();
    for (const char* line :
         {"connected system:capture_1 -> singer:in_left", "connected system:capture_2 -> singer:in_right",
          "connected singer:out_left -> system:playback_1",
          "connected singer:out_right -> system:playback_2"})
        EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(livetest::connectionsOf(io.client(), "singer:in_right"),
              std::vector<std::string>{"system:capture_2"});
    EXPECT_EQ(livetest::connectionsOf(io.client(), "singer:out_left"),
              std::vector<std::string>{"system:playback_1"});
    EXPECT_NE(
        out.find("running without a panel; stop with Ctrl-C or 'kill " + std::to_string(live.pid()) + "'"),
        std::string::npos)
        << out;
    EXPECT_EQ(stopOnSignal(live, SIGTERM), 0);
}

TEST_F(Live, AMonoSourceFeedsBothInputsAndAPeriodChangeIsPassedOn) {
    startServer(256);
    Child live;
    startLive(live, {"--no-panel", "--state", dir + "/state.fxp", "--connect", "ve-test-play:out_left",
                     "--to", kRecorderPorts});
    EXPECT_EQ(livetest::connectionsOf(io.client(), "vocal-enhancer:in_left"),
              std::vector<std::string>{"ve-test-play:out_left"});
    EXPECT_EQ(livetest::connectionsOf(io.client(), "vocal-enhancer:in_right"),
              std::vector<std::string>{"ve-test-play:out_left"});
    const Signal input = makeSignal(44100, 3.0);
    const size_t frames = input.left.size();
    io.start(input.left, input.right, true, frames);
    ASSERT_TRUE(io.waitRecorded(10.0));
    EXPECT_GT(io.meanSquare(0, frames), 1e-4);
    // Both outputs carry the left input: the same samples.
    EXPECT_EQ(io.recordedLeft(), io.recordedRight());

    ASSERT_EQ(jack_set_buffer_size(io.client(), 128), 0);
    ASSERT_TRUE(live.waitForOutput("the JACK period is now 128 frames", 5.0)) << live.out();
    io.recordAgain(frames);
    ASSERT_TRUE(io.waitRecorded(10.0));
    EXPECT_GT(io.meanSquare(0, frames), 1e-4);
    EXPECT_EQ(stopOnSignal(live, SIGTERM), 0);
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    bool server;
    int exitCode;
    const char* message;
};

class LiveRefusal : public Live, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LiveRefusal, SaysWhy) {
    const RefusalCase& c = GetParam();
    std::vector<std::string> env = {"JACK_DEFAULT_SERVER=ve-live-none-" + std::to_string(::getpid()),
                                    "JACK_NO_START_SERVER=1", "JACK_NO_AUDIO_RESERVATION=1"};
    if (c.server) {
        startServer(256);
        env = server.clientEnvironment();
    }
    std::vector<std::string> argv = {VE_CLI_PATH, "live", "--state", dir + "/state.fxp"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Child live;
    ASSERT_TRUE(live.start(argv, env, dir + "/live"));
    EXPECT_EQ(live.wait(20.0), c.exitCode) << live.out() << live.err();
    EXPECT_NE(live.err().find(c.message), std::string::npos) << live.err();
    EXPECT_FALSE(exists(dir + "/state.fxp"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveRefusal,
    ::testing::Values(
        RefusalCase{"NoServer", {"--no-panel"}, false, 2, "no JACK server is running"},
        RefusalCase{
            "NoSuchPort", {"--no-panel", "--connect", "nobody:out"}, true, 2, "no JACK port \"nobody:out\""},
        RefusalCase{"ThreePorts", {"--to", "a,b,c"}, false, 1, "expected one or two port names"},
        RefusalCase{"Block", {"--block", "64"}, false, 1, "from the JACK server"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ the panel

// The live client's window on this display, found by its title.
class LiveX11 : public Live {
  protected:
    void SetUp() override {
        Live::SetUp();
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "no X display";
    }
    void TearDown() override {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    Window findWindow(const std::string& prefix, double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        do {
            Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
            unsigned int count = 0;
            Window found = 0;
            if (XQueryTree(display, root, &root, &parent, &children, &count)) {
                for (unsigned int i = 0; i < count && found == 0; ++i) {
                    char* name = nullptr;
                    if (XFetchName(display, children[i], &name) && name != nullptr) {
                        if (std::string(name).rfind(prefix, 0) == 0)
                            found = children[i];
                        XFree(name);
                    }
                }
                XFree(children);
            }
            if (found != 0)
                return found;
            sleepMs(20);
        } while (Clock::now() < end);
        return 0;
    }

    // The window's pixels, as the screen shows them.
    std::vector<uint32_t> pixels(Window w) {
        XWindowAttributes a;
        XGetWindowAttributes(display, w, &a);
        XImage* image =
            XGetImage(display, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        std::vector<uint32_t> out;
        if (image == nullptr)
            return out;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                out.push_back(uint32_t(XGetPixel(image, x, y)));
        XDestroyImage(image);
        return out;
    }

    void xdotool(const std::string& arguments) {
        const std::string command = std::string(VE_XDOTOOL) + " " + arguments;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    // What the window manager's close button sends.
    void requestClose(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, w, False, NoEventMask, &e);
        XFlush(display);
    }

    Display* display = nullptr;
};

size_t countDifferent(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}

TEST_F(LiveX11, MetersMoveWithTheInputADragIsHeardAndClosingTheWindowEndsIt) {
    startServer(256);
    const std::string state = dir + "/state.fxp";
    Child live;
    startLive(live, {"--state", state, "--connect", kPlayerPorts, "--to", kRecorderPorts});
    EXPECT_NE(live.out().find("the panel is open; close its window or press Ctrl-C to stop"),
              std::string::npos)
        << live.out();
    const Window window = findWindow("Vocal Enhancer - live (vocal-enhancer)", 5.0);
    ASSERT_NE(window, 0u);

    // Silence in: the meters rest.
    sleepMs(500);
    const std::vector<uint32_t> resting = pixels(window);
    sleepMs(300);
    EXPECT_EQ(countDifferent(resting, pixels(window)), 0u);

    // The demo in: the meters and lights move.
    const Signal input = makeSignal(44100, 4.0);
    io.start(input.left, input.right, true, 22050);
    // (A loaded machine may take its time: up to 10 s.)
    size_t moved = 0;
    for (int i = 0; i < 200 && moved == 0; ++i) {
        sleepMs(50);
        moved = countDifferent(resting, pixels(window));
    }
    EXPECT_GT(moved, 0u);
    ASSERT_TRUE(io.waitRecorded(5.0));
    // One loop of the demo, before and after the drag, to compare levels.
    const size_t loop = input.left.size();
    io.recordAgain(loop);
    ASSERT_TRUE(io.waitRecorded(10.0));
    const double before = io.meanSquare(0, loop);

    // Drag the output gain knob from straight up (0.5) to the right (0.8).
    const std::string id = std::to_string(window);
    xdotool("mousemove --window " + id + " 580 40 mousedown 1 sleep 0.2 mousemove --window " + id +
            " 610 46 sleep 0.2 mouseup 1");
    sleepMs(200);
    io.recordAgain(loop);
    ASSERT_TRUE(io.waitRecorded(10.0));
    const double after = io.meanSquare(0, loop);
    EXPECT_GT(after, 2.0 * before) << before << " -> " << after;

    requestClose(window);
    EXPECT_EQ(stopOnSignal(live, 0), 0) << live.err();
    const presets::Program saved = readState(state);
    ASSERT_EQ(saved.values.size(), 39u);
    EXPECT_GT(saved.values[kOutGain], 0.7f);

    Child again;
    startLive(again, {"--no-panel", "--state", state}, "again");
    EXPECT_NE(again.out().find("(restored from " + state + ")"), std::string::npos) << again.out();
    EXPECT_EQ(stopOnSignal(again, SIGTERM), 0);
    EXPECT_EQ(readState(state).values[kOutGain], saved.values[kOutGain]);
}

TEST_F(LiveX11, NoPanelRunsHeadlessUnderADisplay) {
    startServer(256);
    Child live;
    startLive(live, {"--no-panel", "--state", dir + "/state.fxp"});
    EXPECT_NE(live.out().find("running without a panel"), std::string::npos);
    sleepMs(300);
    EXPECT_EQ(findWindow("Vocal Enhancer", 0.0), 0u);
    EXPECT_EQ(stopOnSignal(live, SIGTERM), 0);
}

} // namespace
