// vocal-enhancer live: the plug-in as a JACK client with two inputs and two
// outputs, for putting a microphone through the effect without a DAW, with
// its panel in a window of its own. It runs until Ctrl-C (exit 130),
// SIGTERM, the window's closing or the server's going away (exit 0); the
// program and values in use are then saved, and the next start begins with
// them.
#include "contract/engine_rate.h"
#include "host/commands.h"
#include "host/live_jack.h"
#include "host/live_state.h"
#include "host/session.h"

#if VE_HAVE_EDIT_WINDOW
#include "host/panel_window.h"
#endif

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace vehost {

namespace {

constexpr const char* kDefaultClientName = "vocal-enhancer";
// How often the main thread looks at the signals, the server and the
// latency when there is no panel to pace it (ms).
constexpr int kHeadlessPollMilliseconds = 15;

const char* const kLiveHelp =
    "Usage: vocal-enhancer live [OPTIONS]\n"
    "Runs the plug-in as a JACK client (jackd, or PipeWire's JACK layer) with two\n"
    "inputs and two outputs, so that a microphone can be heard through it without a\n"
    "DAW, and shows its panel in a window of its own when there is a display. It runs\n"
    "until Ctrl-C, SIGTERM, the window's closing or the server's going away; then the\n"
    "program and values in use are saved, and the next start begins with them.\n"
    "\n"
    "Live options:\n"
    "      --name CLIENT    the JACK client name (default: vocal-enhancer)\n"
    "      --connect IN_L,IN_R\n"
    "                       the ports that feed the inputs; one port feeds both\n"
    "                       (default: the system's first two capture ports)\n"
    "      --to OUT_L,OUT_R the ports the outputs go to; one port takes both\n"
    "                       (default: the system's first two playback ports)\n"
    "      --no-panel       no window, also when there is a display\n"
    "      --state FILE     where the program and values are kept between runs\n"
    "                       (default: ~/.config/vocal-enhancer/live.fxp); with\n"
    "                       --program or --preset the saved state is not restored\n"
    "\n"
    "The JACK server chooses the block size (its period) and the output latency,\n"
    "so --block and --latency do not apply.\n"
    "Exit status: 0 when stopped, 130 after Ctrl-C, 1 usage error, 2 runtime error.\n\n";

volatile std::sig_atomic_t gStopSignal = 0;
extern "C" void onLiveStopSignal(int signal) {
    gStopSignal = signal;
}

void installStopHandlers() {
    struct sigaction sa {};
    sa.sa_handler = onLiveStopSignal;
    // libjack's and Xlib's calls go on when a signal arrives.
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

void say(bool quiet, const std::string& line) {
    if (quiet)
        return;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// "a,b" → {a, b}; "a" → {a, a}: one port serves both channels.
std::vector<std::string> portPair(const ParsedArgs& args, const std::string& option) {
    const std::string text = args.value(option);
    const size_t comma = text.find(',');
    std::vector<std::string> ports;
    if (comma == std::string::npos) {
        ports = {text, text};
    } else {
        ports = {text.substr(0, comma), text.substr(comma + 1)};
        if (ports[1].find(',') != std::string::npos)
            usageError("invalid --" + option + " \"" + text + "\": expected one or two port names");
    }
    for (const std::string& port : ports)
        if (trim(port).empty())
            usageError("invalid --" + option + " \"" + text + "\": expected one or two port names");
    return ports;
}

void warnRate(uint32_t rate, bool quiet) {
    if (rate != kTunedSampleRate && !quiet)
        warn("the JACK server runs at " + std::to_string(rate) +
             " Hz; it is processed as it is, but the chain's time constants are tuned for 44100 Hz");
}

// The plug-in as the JACK callbacks drive it. Period and rate changes are
// passed on as a host does: processing suspended, the new value set,
// processing resumed; the main thread reports them.
class LiveAudio final : public JackAudio {
  public:
    explicit LiveAudio(Plugin& plugin) : plugin_(plugin) {}

    void process(float** inputs, float** outputs, uint32_t frames) override {
        plugin_.process(inputs, outputs, VstInt32(frames));
    }
    void bufferSizeChanged(uint32_t frames) override {
        if (VstInt32(frames) == plugin_.settings.blockSize)
            return;
        plugin_.suspend();
        plugin_.settings.blockSize = VstInt32(frames);
        plugin_.dispatch(effSetBlockSize, 0, VstIntPtr(frames));
        plugin_.resume();
        bufferSize_.store(frames);
    }
    void sampleRateChanged(uint32_t rate) override {
        if (float(rate) == plugin_.settings.sampleRate)
            return;
        plugin_.suspend();
        plugin_.settings.sampleRate = float(rate);
        plugin_.dispatch(effSetSampleRate, 0, 0, nullptr, float(rate));
        plugin_.resume();
        sampleRate_.store(rate);
    }

    // The latest changes, 0 when none since the last call.
    uint32_t takeBufferSize() { return bufferSize_.exchange(0); }
    uint32_t takeSampleRate() { return sampleRate_.exchange(0); }

  private:
    Plugin& plugin_;
    std::atomic<uint32_t> bufferSize_{0};
    std::atomic<uint32_t> sampleRate_{0};
};

// The inputs from `sources` (or the system's capture ports) and the outputs
// to `destinations` (or its playback ports); says what it connected.
void connectPorts(JackClient& jack, const ParsedArgs& args, bool quiet) {
    std::string error;
    const bool chosenSources = args.has("connect");
    const bool chosenDestinations = args.has("to");
    std::vector<std::string> sources =
        chosenSources ? portPair(args, "connect") : jack.physicalCapturePorts();
    std::vector<std::string> destinations =
        chosenDestinations ? portPair(args, "to") : jack.physicalPlaybackPorts();
    for (const std::string& port : chosenSources ? sources : std::vector<std::string>{})
        if (!jack.portExists(port))
            runtimeError("no JACK port \"" + port + "\" to connect the inputs to (jack_lsp lists the ports)");
    for (const std::string& port : chosenDestinations ? destinations : std::vector<std::string>{})
        if (!jack.portExists(port))
            runtimeError("no JACK port \"" + port +
                         "\" to connect the outputs to (jack_lsp lists the ports)");

    if (sources.empty()) {
        say(quiet, "no capture ports to connect: connect " + jack.inputName(0) + " and " + jack.inputName(1) +
                       " yourself (jack_connect, qjackctl)");
    } else {
        // A single source, a mono microphone, feeds both inputs.
        for (int c = 0; c < JackClient::kChannels; ++c) {
            const std::string& source = sources[std::min<size_t>(size_t(c), sources.size() - 1)];
            if (!jack.connect(source, jack.inputName(c), error))
                runtimeError(error);
            say(quiet, "connected " + source + " -> " + jack.inputName(c));
        }
    }
    if (destinations.empty()) {
        say(quiet, "no playback ports to connect: connect " + jack.outputName(0) + " and " +
                       jack.outputName(1) + " yourself (jack_connect, qjackctl)");
    } else {
        for (int c = 0; c < JackClient::kChannels; ++c) {
            const std::string& destination =
                destinations[std::min<size_t>(size_t(c), destinations.size() - 1)];
            if (!jack.connect(jack.outputName(c), destination, error))
                runtimeError(error);
            say(quiet, "connected " + jack.outputName(c) + " -> " + destination);
        }
    }
}

} // namespace

int cmdLive(int argc, char** argv) {
    const ParsedArgs args = parseCommand(argc, argv, 2,
                                         withCommon({{"name", 0, true},
                                                     {"connect", 0, true},
                                                     {"to", 0, true},
                                                     {"no-panel", 0, false},
                                                     {"state", 0, true}}));
    if (args.has("help")) {
        std::printf("%s%s", kLiveHelp, kCommonHelp);
        return 0;
    }
    if (!args.operands.empty())
        usageError("live takes no files (unexpected \"" + args.operands[0] + "\")");
    for (const char* option : {"block", "latency"})
        if (args.has(option))
            usageError(std::string("live takes --") + option + " from the JACK server; it cannot be set");
    if (args.has("connect"))
        portPair(args, "connect");
    if (args.has("to"))
        portPair(args, "to");
    const std::string clientName = args.value("name", kDefaultClientName);
    if (clientName.empty())
        usageError("invalid --name \"\": expected a JACK client name");
    const std::string statePath = args.has("state") ? args.value("state") : defaultLiveStatePath();
    if (statePath.empty())
        usageError("invalid --state \"\": expected a file name");

    // From here a stop signal is kept until the main loop can act on it, so
    // that even one sent while starting ends with the state saved.
    installStopHandlers();

    // Declared in this order so that they end in the reverse one, also when
    // a failure unwinds them: the JACK client (and with it the audio thread)
    // stops before the panel closes, and both before the callbacks'
    // receiver and the plug-in go.
    Session s;
    LiveAudio audio(s.plugin);
#if VE_HAVE_EDIT_WINDOW
    PanelWindow panel;
#endif
    JackClient jack;
    std::string error;
    if (!jack.open(clientName, error))
        runtimeError(error);
    const uint32_t rate = jack.sampleRate();

    loadPlugin(s, args, float(rate));
    Plugin& p = s.plugin;
    const bool quiet = s.quiet;
    // The chain at the server's rate (and at any rate it changes to), with
    // its times and frequencies kept; a plug-in that cannot gets the warning.
    const bool atServerRate = p.dispatch(effVendorSpecific, kVendorEngineRate, 1, nullptr) == 1;
    if (p.effect()->numInputs != 2 || p.effect()->numOutputs != 2)
        runtimeError(p.path() + " has " + std::to_string(p.effect()->numInputs) + " inputs and " +
                     std::to_string(p.effect()->numOutputs) +
                     " outputs; live drives two-in, two-out effects");
    p.settings.blockSize = VstInt32(jack.bufferSize());
    p.dispatch(effSetBlockSize, 0, p.settings.blockSize);

    bool restored = false;
    if (!args.has("program") && !args.has("preset") && !restoreLiveState(s, statePath, restored, error))
        warn("cannot restore the saved state: " + error + "; starting with program " +
             std::to_string(p.program()));
    applyState(s, args);

    say(quiet, "JACK client \"" + jack.name() + "\" at " + std::to_string(rate) + " Hz, " +
                   std::to_string(jack.bufferSize()) + " frames per period");
    if (!atServerRate)
        warnRate(rate, quiet);
    say(quiet, "program " + std::to_string(p.program()) + " \"" + p.text(effGetProgramName) + "\"" +
                   (restored ? " (restored from " + statePath + ")" : ""));

    uint32_t latency = jack.playbackLatency();
    p.setOutputLatency(VstIntPtr(latency));
    p.resume();
    if (!jack.activate(audio, error))
        runtimeError(error);
    connectPorts(jack, args, quiet);

    bool withPanel = false;
#if VE_HAVE_EDIT_WINDOW
    if (!args.has("no-panel") && PanelWindow::displayAvailable()) {
        if (panel.open(p, "Vocal Enhancer - live (" + jack.name() + ")", error))
            withPanel = true;
        else
            warn(error + "; running without a panel");
    }
#endif
    if (withPanel)
        say(quiet, "the panel is open; close its window or press Ctrl-C to stop");
    else
        say(quiet, "running without a panel; stop with Ctrl-C or 'kill " + std::to_string(::getpid()) + "'");

    // The main thread's loop: the panel's events and idle, and what the
    // server's threads have reported.
    uint64_t xrunsReported = 0;
    latency = ~uint32_t(0);
    bool windowClosed = false;
    while (gStopSignal == 0 && !jack.serverGone() && !windowClosed) {
#if VE_HAVE_EDIT_WINDOW
        if (withPanel && !panel.pump()) {
            windowClosed = true;
            break;
        }
#endif
        const uint32_t now = jack.playbackLatency();
        if (now != latency) {
            latency = now;
            p.setOutputLatency(VstIntPtr(latency));
            say(quiet, "output latency: " + std::to_string(latency) + " samples");
        }
        if (const uint32_t frames = audio.takeBufferSize(); frames != 0)
            say(quiet, "the JACK period is now " + std::to_string(frames) + " frames");
        if (const uint32_t newRate = audio.takeSampleRate(); newRate != 0) {
            say(quiet, "the JACK sample rate is now " + std::to_string(newRate) + " Hz");
            if (!atServerRate)
                warnRate(newRate, quiet);
        }
        if (const uint64_t xruns = jack.xruns(); xruns != xrunsReported) {
            xrunsReported = xruns;
            if (!quiet)
                warn("xrun: a period was late (" + std::to_string(xruns) + " so far)");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(withPanel ? PanelWindow::kIdleMilliseconds
                                                                        : kHeadlessPollMilliseconds));
    }

    const bool serverGone = jack.serverGone();
    const std::string reason = jack.shutdownReason();
    jack.close();
#if VE_HAVE_EDIT_WINDOW
    panel.close();
#endif
    p.suspend();
    if (serverGone)
        std::fprintf(stderr, "%s: the JACK server went away%s; stopping\n", kProgramName,
                     reason.empty() ? "" : (" (" + reason + ")").c_str());
    const bool saved = saveLiveState(p, statePath, error);
    if (!saved)
        warn("cannot save the state: " + error);
    reportHostCalls(s);
    const uint64_t xruns = jack.xruns();
    say(quiet, "stopped after " + std::to_string(xruns) + (xruns == 1 ? " xrun" : " xruns") +
                   (saved ? "; state saved to " + statePath : ""));
    return gStopSignal == SIGINT ? kExitInterrupted : 0;
}

} // namespace vehost
