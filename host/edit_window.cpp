#include "host/edit_window.h"

#include "host/demo_signal.h"
#include "host/options.h"
#include "host/plugin_host.h"

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros (None, Bool, Status) clash with C++ headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vehost {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kExitUsage = 1;
constexpr int kExitRuntime = 2;
constexpr int kBlockFrames = 512;
// The host's GUI loop calls the editor's idle this often (ms), as DAWs do.
constexpr int kIdleMilliseconds = 15;

const char* const kHelp =
    "Usage: vocal-enhancer edit [OPTIONS] [IN | --demo]\n"
    "Opens the plug-in's panel in a window of its own and keeps it running until the\n"
    "window is closed. With IN (any file libsndfile reads) or --demo the input is\n"
    "streamed through the plug-in in real time, over and over, so that the meters\n"
    "move; nothing is played.\n"
    "  --plugin PATH        the VST 2 plug-in to load (default: the Vocal Enhancer)\n"
    "  -p, --program N      start with program N (0-63)\n"
    "      --demo           stream the built-in demo signal\n"
    "      --seconds S      close the window after S seconds\n"
    "  -h, --help           this help\n";

volatile std::sig_atomic_t gStop = 0;
extern "C" void onStopSignal(int) { gStop = 1; }

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "vocal-enhancer: %s\n", message.c_str());
    return code;
}

// A stereo input held in memory: left and right sample by sample.
struct Input {
    std::vector<float> left;
    std::vector<float> right;
    double sampleRate = kDemoSampleRate;
    bool empty() const { return left.empty(); }
};

bool readInput(const std::string& path, Input& in, std::string& error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    std::vector<float> frames(size_t(info.channels) * kBlockFrames);
    for (;;) {
        const sf_count_t got = sf_readf_float(file, frames.data(), kBlockFrames);
        if (got <= 0)
            break;
        for (sf_count_t i = 0; i < got; ++i) {
            const float l = frames[size_t(i) * size_t(info.channels)];
            const float r = info.channels > 1 ? frames[size_t(i) * size_t(info.channels) + 1] : l;
            in.left.push_back(l);
            in.right.push_back(r);
        }
    }
    sf_close(file);
    in.sampleRate = info.samplerate > 0 ? info.samplerate : kDemoSampleRate;
    if (in.empty()) {
        error = path + " holds no audio";
        return false;
    }
    return true;
}

// The audio thread: the input block by block through the plug-in, paced by
// the clock so that a second of input takes a second.
void stream(Plugin& plugin, const Input& in, const std::atomic<bool>& stop) {
    std::vector<float> inL(kBlockFrames), inR(kBlockFrames), outL(kBlockFrames), outR(kBlockFrames);
    float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    size_t position = 0;
    uint64_t framesDone = 0;
    const auto start = Clock::now();
    while (!stop.load()) {
        for (int i = 0; i < kBlockFrames; ++i) {
            inL[size_t(i)] = in.left[position];
            inR[size_t(i)] = in.right[position];
            position = position + 1 < in.left.size() ? position + 1 : 0;
        }
        plugin.process(inputs, outputs, kBlockFrames);
        framesDone += kBlockFrames;
        std::this_thread::sleep_until(start + std::chrono::duration<double>(double(framesDone) / in.sampleRate));
    }
}

} // namespace

int runEditWindow(int argc, char** argv) {
    ParsedArgs args;
    std::string error;
    const std::vector<OptionInfo> optionTable = {
        {"help", 'h', false}, {"plugin", 0, true}, {"program", 'p', true}, {"demo", 0, false}, {"seconds", 0, true}};
    if (!parseArgs(argc, argv, 2, optionTable, args, error))
        return fail(kExitUsage, error);
    if (args.has("help")) {
        std::printf("%s", kHelp);
        return 0;
    }
    if (args.operands.size() > 1 || (args.has("demo") && !args.operands.empty()))
        return fail(kExitUsage, "edit takes at most one input file, or --demo");
    double seconds = 0.0;
    if (args.has("seconds")) {
        char* end = nullptr;
        const std::string text = args.value("seconds");
        seconds = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != 0 || !std::isfinite(seconds) || seconds <= 0.0)
            return fail(kExitUsage, "invalid --seconds \"" + text + "\": expected a positive number");
    }
    int program = -1;
    if (args.has("program")) {
        char* end = nullptr;
        const std::string text = args.value("program");
        const long p = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != 0 || p < 0 || p > 63)
            return fail(kExitUsage, "invalid --program \"" + text + "\": expected a number from 0 to 63");
        program = int(p);
    }

    Input input;
    if (args.has("demo")) {
        input.left = makeDemoSignal();
        input.right = input.left;
    } else if (!args.operands.empty() && !readInput(args.operands[0], input, error)) {
        return fail(kExitRuntime, error);
    }

    Plugin plugin;
    HostSettings settings;
    settings.sampleRate = float(input.sampleRate);
    settings.blockSize = kBlockFrames;
    const std::string path = args.has("plugin") ? args.value("plugin") : defaultPluginPath();
    if (!plugin.load(path, settings, error))
        return fail(kExitRuntime, error);
    AEffect* effect = plugin.effect();
    if (!(effect->flags & effFlagsHasEditor))
        return fail(kExitRuntime, path + " has no editor");
    if (!input.empty() && (effect->numInputs != 2 || effect->numOutputs != 2))
        return fail(kExitRuntime, path + " is not a two-in, two-out effect");
    if (program >= 0)
        plugin.setProgram(program);

    ERect* rect = nullptr;
    if (plugin.dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr || rect->right <= rect->left ||
        rect->bottom <= rect->top)
        return fail(kExitRuntime, path + " gives no editor size");
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return fail(kExitRuntime, "cannot open the X display (is DISPLAY set?)");
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, unsigned(width),
                                              unsigned(height), 0, BlackPixel(display, screen),
                                              BlackPixel(display, screen));
    XStoreName(display, window, "Vocal Enhancer");
    XClassHint classHint{const_cast<char*>("vocal-enhancer"), const_cast<char*>("VocalEnhancer")};
    XSetClassHint(display, window, &classHint);
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent e;;) {
        XNextEvent(display, &e);
        if (e.type == MapNotify)
            break;
    }

    if (plugin.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)) == 0) {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
        return fail(kExitRuntime, path + " could not open its editor");
    }

    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::atomic<bool> stopAudio{false};
    std::thread audio;
    if (!input.empty()) {
        plugin.resume();
        audio = std::thread([&] { stream(plugin, input, stopAudio); });
    }

    // The GUI loop: window events, then the editor's idle.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    bool open = true;
    while (open && !gStop && (seconds == 0.0 || Clock::now() < end)) {
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == ClientMessage && Atom(e.xclient.data.l[0]) == deleteWindow)
                open = false;
            if (e.type == DestroyNotify && e.xdestroywindow.window == window)
                open = false;
        }
        plugin.dispatch(effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMilliseconds));
    }

    stopAudio.store(true);
    if (audio.joinable())
        audio.join();
    plugin.dispatch(effEditClose);
    if (!input.empty())
        plugin.suspend();
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}

} // namespace vehost
