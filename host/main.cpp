// vocal-enhancer: a command-line VST 2 host. Loads the Vocal Enhancer plug-in
// (or any VST 2 effect) and renders audio files through it, lists its
// parameters and programs, imports and exports preset files and writes the
// meter values the plug-in delivers to its editor.
//
// Exit codes: 0 success, 1 usage error (one line naming the problem), 2
// runtime error (files, plug-in).

#include "host/audio_format.h"
#include "host/demo_signal.h"
#include "host/options.h"
#include "host/output_file.h"
#include "host/plugin_host.h"
#include "host/presets.h"
#include "contract/meter_listener.h"
#include "contract/meter_table.h"

#if VE_HAVE_PANEL_PICTURE
#include "editor/picture/panel_picture.h"
#endif
#if VE_HAVE_EDIT_WINDOW
#include "host/edit_window.h"
#endif

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace vehost;

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitRuntime = 2;
constexpr const char* kProgramName = "vocal-enhancer";
constexpr int kTunedSampleRate = 44100;
constexpr double kProgressMinSeconds = 5.0; // shorter files get no progress bar
constexpr int kMaxBlock = 1 << 16;

struct Failure {
    int code;
    std::string message;
};
[[noreturn]] void usageError(const std::string& message) { throw Failure{kExitUsage, message}; }
[[noreturn]] void runtimeError(const std::string& message) { throw Failure{kExitRuntime, message}; }

volatile std::sig_atomic_t gInterrupted = 0;
extern "C" void onSignal(int) { gInterrupted = 1; }

void warn(const std::string& message) { std::fprintf(stderr, "%s: warning: %s\n", kProgramName, message.c_str()); }

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

bool parseLong(const std::string& text, long& out) {
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == 0;
}

long intOption(const ParsedArgs& args, const std::string& name, long fallback, long min, long max) {
    if (!args.has(name))
        return fallback;
    long v = 0;
    const std::string text = args.value(name);
    if (!parseLong(text, v) || v < min || v > max)
        usageError("invalid --" + name + " \"" + text + "\": expected a whole number from " + std::to_string(min) +
                   " to " + std::to_string(max));
    return v;
}

double floatOption(const ParsedArgs& args, const std::string& name, double fallback, double min, double max) {
    if (!args.has(name))
        return fallback;
    const std::string text = args.value(name);
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || errno != 0 || *end != 0 || !std::isfinite(v) || v < min || v > max)
        usageError("invalid --" + name + " \"" + text + "\": expected a number from " + std::to_string(min) +
                   " to " + std::to_string(max));
    return v;
}

// Reads at most `limit` bytes of a file: a file longer than that is read
// only far enough to know it.
std::string readFile(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        runtimeError("cannot read " + path + ": " + std::strerror(errno));
    std::string data(limit, '\0');
    in.read(data.data(), std::streamsize(limit));
    if (in.bad())
        runtimeError("cannot read " + path);
    data.resize(size_t(in.gcount()));
    return data;
}

void writeWholeFile(const std::string& path, const void* data, size_t size) {
    OutputFile out;
    std::string error;
    if (!out.create(path, error) || !out.write(data, size, error) || !out.commit(error))
        runtimeError(error);
}

// ------------------------------------------------------------------ options

const std::vector<OptionInfo> kCommonOptions = {
    {"help", 'h', false},    {"plugin", 0, true}, {"program", 'p', true}, {"set", 's', true},
    {"preset", 0, true},     {"block", 'b', true}, {"latency", 0, true},  {"quiet", 'q', false},
    {"verbose", 'v', false},
};

std::vector<OptionInfo> withCommon(std::vector<OptionInfo> extra) {
    extra.insert(extra.end(), kCommonOptions.begin(), kCommonOptions.end());
    return extra;
}

const char* const kCommonHelp =
    "Plug-in options:\n"
    "  --plugin PATH        the VST 2 plug-in to load (default: VocalEnhancer.so next to this\n"
    "                       program, or ../lib/vst/VocalEnhancer.so)\n"
    "  -p, --program N|NAME program by number (0-63) or name (case-insensitive)\n"
    "  -s, --set P=VALUE    set parameter P (index or name) to a normalized VALUE 0..1;\n"
    "                       repeatable, applied after --program and --preset\n"
    "      --preset FILE    load a .fxp program (into the current program) or .fxb bank\n"
    "  -b, --block N        block size in samples (default 512)\n"
    "      --latency N      output latency the host reports, in samples (default 0)\n"
    "  -q, --quiet          no progress bar and no messages except errors\n"
    "  -v, --verbose        report the plug-in's calls to the host\n"
    "  -h, --help           this help\n";

const char* const kMainHelp =
    "Usage: vocal-enhancer COMMAND [OPTIONS] [ARGS]\n"
    "Renders audio through the Vocal Enhancer VST 2 plug-in (or another VST 2 effect).\n"
    "\n"
    "Commands:\n"
    "  render IN OUT         process an audio file (WAV, AIFF, FLAC, OGG, ... via libsndfile)\n"
    "  render [--demo OUT]   process the built-in demo signal (default OUT: demo-enhanced.wav)\n"
    "  info                  identity, parameters and programs of the plug-in\n"
    "  presets export-fxp OUT.fxp | export-fxb OUT.fxb | import FILE\n"
    "                        write or read standard VST preset and bank files\n"
    "  meters IN --csv OUT   the meter values the plug-in delivers to its panel, as CSV\n"
    "  panel OUT.png [IN]    a picture of the plug-in's panel (after rendering IN)\n"
    "  edit [IN | --demo]    the plug-in's panel in a window of its own (X11)\n"
    "\n"
    "Run 'vocal-enhancer COMMAND --help' for the options of a command.\n"
    "Exit status: 0 success, 1 usage error, 2 runtime error.\n";

// --------------------------------------------------------- plug-in session

struct Session {
    Plugin plugin;
    bool verbose = false;
    bool quiet = false;
};

void loadPlugin(Session& s, const ParsedArgs& args, float sampleRate) {
    HostSettings settings;
    settings.sampleRate = sampleRate;
    settings.blockSize = VstInt32(intOption(args, "block", 512, 1, kMaxBlock));
    settings.outputLatency = intOption(args, "latency", 0, 0, 100000000);
    s.verbose = args.has("verbose");
    s.quiet = args.has("quiet");
    const std::string path = args.has("plugin") ? args.value("plugin") : defaultPluginPath();
    std::string error;
    if (!s.plugin.load(path, settings, error))
        runtimeError(error);
    AEffect* e = s.plugin.effect();
    if (e->numInputs < 1 || e->numInputs > 2 || e->numOutputs < 1 || e->numOutputs > 2)
        runtimeError(path + " has " + std::to_string(e->numInputs) + " inputs and " +
                     std::to_string(e->numOutputs) + " outputs; this host drives 1 or 2 of each");
}

std::vector<std::string> programNames(Plugin& p) {
    std::vector<std::string> names;
    for (VstInt32 i = 0; i < p.numPrograms(); ++i)
        names.push_back(p.programName(i));
    return names;
}

VstInt32 findProgram(Plugin& p, const std::string& text) {
    long n = 0;
    if (parseLong(text, n)) {
        if (n < 0 || n >= p.numPrograms())
            usageError("no program " + text + ": the plug-in has programs 0 to " + std::to_string(p.numPrograms() - 1));
        return VstInt32(n);
    }
    const std::vector<std::string> names = programNames(p);
    for (size_t i = 0; i < names.size(); ++i)
        if (lower(trim(names[i])) == lower(trim(text)))
            return VstInt32(i);
    std::string list;
    std::vector<std::string> seen;
    for (const std::string& name : names) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            continue;
        seen.push_back(name);
        list += (list.empty() ? "" : ", ") + ("\"" + name + "\"");
    }
    usageError("no program named \"" + text + "\"; the programs are " + list);
}

VstInt32 findParameter(Plugin& p, const std::string& text) {
    long n = 0;
    if (parseLong(text, n)) {
        if (n < 0 || n >= p.numParams())
            usageError("no parameter " + text + ": the plug-in has parameters 0 to " +
                       std::to_string(p.numParams() - 1));
        return VstInt32(n);
    }
    for (VstInt32 i = 0; i < p.numParams(); ++i)
        if (lower(trim(p.parameterName(i))) == lower(trim(text)))
            return i;
    usageError("no parameter named \"" + text + "\" (see 'vocal-enhancer info' for the names)");
}

presets::Limits limitsOf(Plugin& p) { return {p.numParams(), p.numPrograms()}; }

presets::PresetFile readPresetFile(Session& s, const std::string& path) {
    // One byte more than the largest bank that fits, so that a longer file
    // is reported as too long without reading all of it.
    const presets::Limits limits = limitsOf(s.plugin);
    const size_t largest = presets::kBankHeaderSize + size_t(std::max(limits.maxPrograms, 1)) *
                                                          presets::programRecordSize(limits.numParams);
    const std::string data = readFile(path, largest + 1);
    presets::PresetFile file;
    const std::string error =
        presets::parse(reinterpret_cast<const uint8_t*>(data.data()), data.size(), limits, file);
    if (!error.empty())
        runtimeError(path + ": " + error);
    const VstInt32 id = s.plugin.effect()->uniqueID;
    if (file.fxID != id && !s.quiet)
        warn(path + " was made for plug-in \"" + presets::fourCharText(file.fxID) + "\", this one is \"" +
             presets::fourCharText(id) + "\"; loading it anyway");
    return file;
}

void loadProgramInto(Plugin& p, const presets::Program& program) {
    char name[presets::kNameSize] = {};
    std::memcpy(name, program.name.data(), std::min(program.name.size(), presets::kNameSize - 1));
    p.dispatch(effSetProgramName, 0, 0, name);
    for (size_t i = 0; i < program.values.size(); ++i)
        p.setParameter(VstInt32(i), program.values[i]);
}

// A bank fills the first programs; the current program is the bank's own
// (version 2) or program 0.
void loadBank(Plugin& p, const presets::PresetFile& bank) {
    for (size_t i = 0; i < bank.programs.size(); ++i) {
        p.setProgram(VstInt32(i));
        loadProgramInto(p, bank.programs[i]);
    }
    p.setProgram(bank.currentProgram >= 0 ? bank.currentProgram : 0);
}

// The plug-in's state from the options: a preset bank, then the program,
// then a program file into the current program, then each --set in order.
void applyState(Session& s, const ParsedArgs& args) {
    Plugin& p = s.plugin;
    presets::PresetFile preset;
    const bool hasPreset = args.has("preset");
    if (hasPreset)
        preset = readPresetFile(s, args.value("preset"));
    if (hasPreset && preset.isBank)
        loadBank(p, preset);
    if (args.has("program"))
        p.setProgram(findProgram(p, args.value("program")));
    if (hasPreset && !preset.isBank)
        loadProgramInto(p, preset.programs[0]);
    for (const std::string& set : args.values("set")) {
        const size_t eq = set.find('=');
        if (eq == std::string::npos)
            usageError("invalid --set \"" + set + "\": expected PARAMETER=VALUE");
        const VstInt32 index = findParameter(p, set.substr(0, eq));
        const std::string valueText = set.substr(eq + 1);
        errno = 0;
        char* end = nullptr;
        const double v = std::strtod(valueText.c_str(), &end);
        if (valueText.empty() || *end != 0 || errno != 0 || !(v >= 0.0 && v <= 1.0))
            usageError("invalid --set \"" + set + "\": the value must be a normalized number from 0 to 1");
        p.setParameter(index, float(v));
    }
}

void reportHostCalls(const Session& s) {
    if (!s.verbose)
        return;
    std::fprintf(stderr, "%s: the plug-in sent %zu automation changes, %d begin-edit and %d end-edit calls\n",
                 kProgramName, s.plugin.automation.size(), s.plugin.beginEdits, s.plugin.endEdits);
    for (const AutomationEvent& a : s.plugin.automation)
        std::fprintf(stderr, "  automate %d = %.6f\n", a.index, double(a.value));
}

// ------------------------------------------------------------ audio source

// Frames to process: a file read block by block, or the demo signal.
class Source {
public:
    virtual ~Source() = default;
    virtual int channels() const = 0;
    virtual int sampleRate() const = 0;
    virtual int format() const = 0; // libsndfile format of the input (demo: 24-bit WAV)
    virtual sf_count_t frames() const = 0;
    // Reads up to `count` interleaved frames; answers the number read.
    virtual sf_count_t read(float* interleaved, sf_count_t count) = 0;
    virtual std::string name() const = 0;
};

class DemoSource : public Source {
public:
    DemoSource() : samples_(makeDemoSignal()) {}
    int channels() const override { return 1; }
    int sampleRate() const override { return kDemoSampleRate; }
    int format() const override { return SF_FORMAT_WAV | SF_FORMAT_PCM_24; }
    sf_count_t frames() const override { return sf_count_t(samples_.size()); }
    sf_count_t read(float* out, sf_count_t count) override {
        const sf_count_t n = std::min<sf_count_t>(count, sf_count_t(samples_.size()) - position_);
        std::copy_n(samples_.data() + position_, n, out);
        position_ += n;
        return n;
    }
    std::string name() const override { return "the demo signal"; }

private:
    std::vector<float> samples_;
    sf_count_t position_ = 0;
};

class FileSource : public Source {
public:
    explicit FileSource(const std::string& path) : path_(path) {
        file_ = sf_open(path.c_str(), SFM_READ, &info_);
        if (file_ == nullptr)
            runtimeError("cannot read " + path + ": " + sf_strerror(nullptr));
        if (info_.channels < 1 || info_.channels > 2) {
            const int channels = info_.channels;
            sf_close(file_);
            file_ = nullptr;
            runtimeError(path + " has " + std::to_string(channels) +
                         " channels; only mono and stereo files can be processed");
        }
        if (const std::string e = truncation(); !e.empty()) {
            sf_close(file_);
            file_ = nullptr;
            runtimeError(path + " is truncated or damaged: " + e);
        }
        if (info_.frames <= 0) {
            sf_close(file_);
            file_ = nullptr;
            runtimeError(path + " holds no audio frames");
        }
    }
    ~FileSource() override {
        if (file_ != nullptr)
            sf_close(file_);
    }
    int channels() const override { return info_.channels; }
    int sampleRate() const override { return info_.samplerate; }
    int format() const override { return info_.format; }
    sf_count_t frames() const override { return info_.frames; }
    sf_count_t read(float* out, sf_count_t count) override {
        const sf_count_t n = sf_readf_float(file_, out, count);
        if (n < count && sf_error(file_) != SF_ERR_NO_ERROR)
            runtimeError("cannot read " + path_ + ": " + sf_strerror(file_));
        return n;
    }
    std::string name() const override { return path_; }

private:
    // libsndfile shortens a WAV or AIFF stream whose data chunk claims more
    // bytes than the file holds, and notes it in its log as
    // "data : CLAIMED (should be PRESENT)". Streaming writers leave 0 or
    // 0xFFFFFFFF as the claim; those are accepted.
    std::string truncation() {
        std::vector<char> log(16384, 0);
        sf_command(file_, SFC_GET_LOG_INFO, log.data(), int(log.size()) - 1);
        const std::string text(log.data());
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = trim(text.substr(start, end - start));
            start = end + 1;
            if (line.rfind("data :", 0) != 0 && line.rfind("SSND :", 0) != 0)
                continue;
            const size_t should = line.find("(should be ");
            if (should == std::string::npos)
                continue;
            const unsigned long long claimed = std::strtoull(line.c_str() + 6, nullptr, 10);
            const unsigned long long present = std::strtoull(line.c_str() + should + 11, nullptr, 10);
            if (claimed != 0 && claimed < 0xFFFFFF00ull && claimed > present)
                return "its header promises " + std::to_string(claimed) + " bytes of audio, the file holds " +
                       std::to_string(present);
        }
        return "";
    }

    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
};

std::unique_ptr<Source> openSource(bool demo, const std::string& path) {
    if (demo)
        return std::make_unique<DemoSource>();
    return std::make_unique<FileSource>(path);
}

// A progress bar on standard error, drawn when it is a terminal.
class Progress {
public:
    Progress(sf_count_t total, int rate, bool enabled)
        : total_(total), rate_(rate),
          enabled_(enabled && total > 0 && ::isatty(2) && double(total) / rate >= kProgressMinSeconds) {}
    void update(sf_count_t done) {
        if (!enabled_)
            return;
        const int percent = int(std::min<sf_count_t>(100, done * 100 / total_));
        if (percent == shown_)
            return;
        shown_ = percent;
        constexpr int kWidth = 30;
        char bar[kWidth + 1];
        for (int i = 0; i < kWidth; ++i)
            bar[i] = i < percent * kWidth / 100 ? '#' : '-';
        bar[kWidth] = 0;
        std::fprintf(stderr, "\rrendering [%s] %3d%%  %.1f / %.1f s", bar, percent, double(done) / rate_,
                     double(total_) / rate_);
        std::fflush(stderr);
    }
    void finish() {
        if (enabled_ && shown_ >= 0)
            std::fprintf(stderr, "\r\033[K");
    }

private:
    sf_count_t total_;
    int rate_;
    bool enabled_;
    int shown_ = -1;
};

// Runs the source and `tailFrames` of silence through the plug-in in blocks
// of the host's block size. Mono input feeds both plug-in inputs. `sink`
// gets each block's outputs; `beforeBlock` each block's position and inputs.
template <typename Sink, typename BeforeBlock>
void runChain(Session& s, Source& source, sf_count_t tailFrames, Sink sink, BeforeBlock beforeBlock) {
    Plugin& p = s.plugin;
    const int block = p.settings.blockSize;
    const int channels = source.channels();
    const int ins = p.effect()->numInputs;
    const int outs = p.effect()->numOutputs;
    std::vector<float> interleaved(size_t(block) * size_t(channels));
    std::vector<float> inBuffers(size_t(block) * 2), outBuffers(size_t(block) * 2);
    float* inputs[2] = {inBuffers.data(), inBuffers.data() + block};
    float* outputs[2] = {outBuffers.data(), outBuffers.data() + block};

    const sf_count_t expected = source.frames();
    const sf_count_t total = expected + tailFrames;
    Progress progress(total, source.sampleRate(), !s.quiet);
    sf_count_t position = 0;
    bool inputDone = false;
    p.resume();
    while (position < total) {
        if (gInterrupted)
            runtimeError("interrupted: no output written");
        int n = 0;
        if (!inputDone) {
            const sf_count_t want = std::min<sf_count_t>(block, expected - position);
            n = int(source.read(interleaved.data(), want));
            if (n < want) {
                // The header promised more frames than the file holds.
                runtimeError(source.name() + " is truncated: " + std::to_string(position + n) + " of " +
                             std::to_string(expected) + " frames could be read");
            }
            for (int i = 0; i < n; ++i) {
                inputs[0][i] = interleaved[size_t(i) * size_t(channels)];
                inputs[1][i] = interleaved[size_t(i) * size_t(channels) + size_t(channels - 1)];
            }
            inputDone = position + n >= expected;
        }
        if (n < block && position + n < total) {
            // Tail: silence after the input, in whole blocks where possible.
            const int silent = int(std::min<sf_count_t>(block - n, total - position - n));
            std::fill_n(inputs[0] + n, silent, 0.0f);
            std::fill_n(inputs[1] + n, silent, 0.0f);
            n += silent;
        }
        beforeBlock(position, inputs[0], inputs[1], n);
        if (ins == 1)
            for (int i = 0; i < n; ++i)
                inputs[0][i] = 0.5f * (inputs[0][i] + inputs[1][i]);
        p.process(inputs, outputs, n);
        if (outs == 1)
            std::copy_n(outputs[0], n, outputs[1]);
        sink(outputs[0], outputs[1], n);
        position += n;
        progress.update(position);
    }
    progress.finish();
}

void installSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

void warnSampleRate(const Session& s, const Source& source) {
    if (source.sampleRate() != kTunedSampleRate && !s.quiet)
        warn(source.name() + " is at " + std::to_string(source.sampleRate()) +
             " Hz; it is processed as it is, but the chain's time constants are tuned for 44100 Hz");
}

// An audio file written block by block from the plug-in's two channels
// (mono: their mean), through a temporary file renamed when complete.
class AudioWriter {
public:
    AudioWriter(const std::string& path, int format, int channels, int rate, int block)
        : path_(path), channels_(channels), interleaved_(size_t(block) * 2) {
        std::string error;
        if (!out_.create(path, error))
            runtimeError(error);
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        file_ = sf_open_fd(out_.fd(), SFM_WRITE, &info, SF_FALSE);
        if (file_ == nullptr)
            runtimeError("cannot write " + path + ": " + sf_strerror(nullptr));
        // Samples beyond full scale are clipped, not wrapped, in integer files.
        if (isIntegerEncoding(format))
            sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
    ~AudioWriter() {
        if (file_ != nullptr)
            sf_close(file_);
    }
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    void write(const float* left, const float* right, int n) {
        if (channels_ == 2) {
            for (int i = 0; i < n; ++i) {
                interleaved_[2 * size_t(i)] = left[i];
                interleaved_[2 * size_t(i) + 1] = right[i];
            }
        } else {
            for (int i = 0; i < n; ++i)
                interleaved_[size_t(i)] = 0.5f * (left[i] + right[i]);
        }
        if (sf_writef_float(file_, interleaved_.data(), n) != n)
            runtimeError("cannot write " + path_ + ": " + sf_strerror(file_));
        frames_ += n;
    }
    void commit() {
        const int result = sf_close(file_);
        file_ = nullptr;
        if (result != 0)
            runtimeError("cannot write " + path_ + ": " + sf_error_number(result));
        std::string error;
        if (!out_.commit(error))
            runtimeError(error);
    }
    const std::string& path() const { return path_; }
    sf_count_t frames() const { return frames_; }

private:
    std::string path_;
    int channels_;
    std::vector<float> interleaved_;
    OutputFile out_; // declared before file_: closed after it
    SNDFILE* file_ = nullptr;
    sf_count_t frames_ = 0;
};

// Input and output operands of render and meters: IN OUT, or the demo.
struct Operands {
    bool demo = false;
    std::string input;
};

// --------------------------------------------------------------- commands

int cmdRender(int argc, char** argv) {
    ParsedArgs args;
    std::string error;
    const auto optionTable = withCommon({{"demo", 0, false}, {"format", 'f', true}, {"bit-depth", 'd', true},
                                   {"channels", 'c', true}, {"tail", 't', true},
                                   {"dry", 0, true}});
    if (!parseArgs(argc, argv, 2, optionTable, args, error))
        usageError(error);
    if (args.has("help")) {
        std::printf("Usage: vocal-enhancer render [OPTIONS] IN OUT\n"
                    "       vocal-enhancer render [OPTIONS] [--demo OUT]\n"
                    "Processes IN through the plug-in into OUT; without IN, the built-in demo signal\n"
                    "(a few seconds of a voice-like test signal; default OUT demo-enhanced.wav).\n"
                    "OUT is written to a temporary file and renamed when complete; IN is never\n"
                    "overwritten; IN \"-\" reads standard input. Mono input feeds both plug-in\n"
                    "inputs and is written as mono.\n"
                    "\n"
                    "Output options:\n"
                    "  -f, --format NAME    output format (wav, aiff, flac, ogg, caf, w64, ...);\n"
                    "                       default: from OUT's extension\n"
                    "  -d, --bit-depth D    8, 16, 24, 32, float or double (default: the input's)\n"
                    "  -c, --channels N     1 or 2 output channels (default: the input's)\n"
                    "  -t, --tail SECONDS   silence processed after the input (default 0)\n"
                    "      --demo           render the built-in demo signal into OUT\n"
                    "      --dry FILE       also write the unprocessed input to FILE, for comparison\n"
                    "\n%s",
                    kCommonHelp);
        return 0;
    }
    const bool demo = args.has("demo") || args.operands.empty();
    std::string inPath, outPath;
    if (demo) {
        if (args.operands.size() > 1)
            usageError("render --demo takes one file, OUT");
        if (args.operands.size() == 1 && !args.has("demo"))
            usageError("render needs IN and OUT (to render the built-in demo use --demo OUT)");
        outPath = args.operands.empty() ? "demo-enhanced.wav" : args.operands[0];
    } else {
        if (args.operands.size() != 2)
            usageError("render needs IN and OUT (to render the built-in demo use --demo OUT)");
        inPath = args.operands[0];
        outPath = args.operands[1];
        if (outPath == "-")
            usageError("OUT must be a file: the output is written beside it and renamed into place");
        if (inPath == outPath || sameFile(inPath, outPath))
            usageError("refusing to overwrite the input file " + inPath + ": choose another OUT");
        if (args.has("dry") && sameFile(inPath, args.value("dry")))
            usageError("refusing to overwrite the input file " + inPath + ": choose another --dry FILE");
    }
    if (outPath == "-" || args.value("dry") == "-")
        usageError("OUT must be a file: the output is written beside it and renamed into place");
    if (args.has("dry") && args.value("dry") == outPath)
        usageError("--dry and OUT name the same file");
    const long outChannelsOption = intOption(args, "channels", 0, 1, 2);
    const double tailSeconds = floatOption(args, "tail", 0.0, 0.0, 3600.0);

    Session s;
    std::unique_ptr<Source> source = openSource(demo, inPath);
    const int outChannels = outChannelsOption ? int(outChannelsOption) : source->channels();
    int format = 0;
    if (!chooseOutputFormat(outPath, args.value("format"), args.value("bit-depth"), source->format(), outChannels,
                            source->sampleRate(), format, error))
        usageError(error);
    loadPlugin(s, args, float(source->sampleRate()));
    applyState(s, args);
    warnSampleRate(s, *source);

    const int rate = source->sampleRate();
    const int block = s.plugin.settings.blockSize;
    // From here an interrupt ends the render cleanly (temporary files removed).
    installSignalHandlers();
    AudioWriter out(outPath, format, outChannels, rate, block);
    std::unique_ptr<AudioWriter> dry;
    if (args.has("dry"))
        dry = std::make_unique<AudioWriter>(args.value("dry"), format, outChannels, rate, block);
    const sf_count_t tailFrames = sf_count_t(std::llround(tailSeconds * rate));
    runChain(
        s, *source, tailFrames, [&](const float* left, const float* right, int n) { out.write(left, right, n); },
        [&](sf_count_t, const float* left, const float* right, int n) {
            if (dry)
                dry->write(left, right, n);
        });
    out.commit();
    if (dry)
        dry->commit();
    reportHostCalls(s);
    if (!s.quiet) {
        for (const AudioWriter* w : {&out, dry.get()})
            if (w != nullptr)
                std::printf("wrote %s (%s, %d %s, %d Hz, %.2f s)\n", w->path().c_str(), describeFormat(format).c_str(),
                            outChannels, outChannels == 1 ? "channel" : "channels", rate, double(w->frames()) / rate);
    }
    return 0;
}

const char* flagName(int bit) {
    switch (1 << bit) {
    case effFlagsHasEditor: return "editor";
    case effFlagsCanMono: return "mono";
    case effFlagsCanReplacing: return "replacing";
    case effFlagsProgramChunks: return "chunks";
    case effFlagsIsSynth: return "synth";
    case effFlagsNoSoundInStop: return "no-sound-in-stop";
    case effFlagsCanDoubleReplacing: return "double-replacing";
    default: return nullptr;
    }
}

int cmdInfo(int argc, char** argv) {
    ParsedArgs args;
    std::string error;
    if (!parseArgs(argc, argv, 2, kCommonOptions, args, error))
        usageError(error);
    if (args.has("help")) {
        std::printf("Usage: vocal-enhancer info [OPTIONS]\n"
                    "Prints the plug-in's identity, flags, inputs and outputs, unique ID, every\n"
                    "parameter (index, name, default, current value, display text) and the program\n"
                    "names. The current values follow --program, --preset and --set.\n\n%s",
                    kCommonHelp);
        return 0;
    }
    if (!args.operands.empty())
        usageError("info takes no files (unexpected \"" + args.operands[0] + "\")");
    Session s;
    loadPlugin(s, args, float(kTunedSampleRate));
    Plugin& p = s.plugin;
    AEffect* e = p.effect();
    std::vector<float> defaults;
    for (VstInt32 i = 0; i < p.numParams(); ++i)
        defaults.push_back(p.getParameter(i));
    applyState(s, args);

    std::string flags;
    for (int bit = 0; bit < 32; ++bit)
        if (e->flags & (1 << bit)) {
            const char* name = flagName(bit);
            flags += (flags.empty() ? "" : " ") + (name ? std::string(name) : "bit" + std::to_string(bit));
        }
    std::printf("plug-in:       %s\n", p.path().c_str());
    std::printf("effect name:   %s\n", p.text(effGetEffectName).c_str());
    std::printf("vendor:        %s\n", p.text(effGetVendorString).c_str());
    std::printf("product:       %s\n", p.text(effGetProductString).c_str());
    std::printf("version:       %d (vendor version %ld)\n", e->version, long(p.dispatch(effGetVendorVersion)));
    std::printf("VST version:   %ld\n", long(p.dispatch(effGetVstVersion)));
    std::printf("unique ID:     \"%s\" (0x%08X)\n", presets::fourCharText(e->uniqueID).c_str(),
                unsigned(e->uniqueID));
    std::printf("category:      %ld\n", long(p.dispatch(effGetPlugCategory)));
    std::printf("flags:         0x%X (%s)\n", unsigned(e->flags), flags.c_str());
    std::printf("inputs:        %d\n", e->numInputs);
    std::printf("outputs:       %d\n", e->numOutputs);
    std::printf("latency:       %d samples\n", e->initialDelay);
    std::printf("\nparameters (%d):\n", p.numParams());
    std::printf("  %5s  %-16s %9s %9s  %s\n", "index", "name", "default", "current", "display");
    for (VstInt32 i = 0; i < p.numParams(); ++i)
        std::printf("  %5d  %-16s %9.5f %9.5f  %s\n", i, ("\"" + p.parameterName(i) + "\"").c_str(),
                    double(defaults[size_t(i)]), double(p.getParameter(i)), p.parameterDisplay(i).c_str());
    std::printf("\nprograms (%d, current %d):\n", p.numPrograms(), p.program());
    const std::vector<std::string> names = programNames(p);
    for (size_t i = 0; i < names.size(); ++i)
        std::printf("  %5zu  %s\n", i, names[i].c_str());
    reportHostCalls(s);
    return 0;
}

presets::Program currentProgram(Plugin& p) {
    presets::Program program;
    program.name = p.text(effGetProgramName);
    if (program.name.size() > presets::kNameSize - 1)
        program.name.resize(presets::kNameSize - 1);
    for (VstInt32 i = 0; i < p.numParams(); ++i)
        program.values.push_back(p.getParameter(i));
    return program;
}

void printProgram(Plugin& p, const presets::Program& program) {
    std::printf("program \"%s\" (%zu parameters)\n", program.name.c_str(), program.values.size());
    for (size_t i = 0; i < program.values.size(); ++i)
        std::printf("  %5zu  %-16s %9.7g\n", i, ("\"" + p.parameterName(VstInt32(i)) + "\"").c_str(),
                    double(program.values[i]));
}

int cmdPresets(int argc, char** argv) {
    ParsedArgs args;
    std::string error;
    if (!parseArgs(argc, argv, 2, kCommonOptions, args, error))
        usageError(error);
    if (args.has("help") || args.operands.empty()) {
        if (!args.has("help"))
            usageError("presets needs an action: export-fxp OUT, export-fxb OUT or import FILE");
        std::printf("Usage: vocal-enhancer presets export-fxp [OPTIONS] OUT.fxp\n"
                    "       vocal-enhancer presets export-fxb [OPTIONS] OUT.fxb\n"
                    "       vocal-enhancer presets import [OPTIONS] FILE\n"
                    "export-fxp writes the current program (after --program, --preset, --set) as a\n"
                    "VST program file; export-fxb writes all programs as a bank file; import checks\n"
                    "a program or bank file, loads it into the plug-in and prints what it holds.\n\n%s",
                    kCommonHelp);
        return 0;
    }
    const std::string action = args.operands[0];
    if (action != "export-fxp" && action != "export-fxb" && action != "import")
        usageError("unknown presets action \"" + action + "\" (export-fxp, export-fxb or import)");
    if (args.operands.size() != 2)
        usageError("presets " + action + " needs one file");
    const std::string path = args.operands[1];
    if (action != "import" && args.has("preset") && sameFile(path, args.value("preset")))
        usageError("refusing to overwrite the preset being read, " + path);

    Session s;
    loadPlugin(s, args, float(kTunedSampleRate));
    Plugin& p = s.plugin;
    applyState(s, args);
    AEffect* e = p.effect();

    if (action == "export-fxp") {
        const std::vector<uint8_t> bytes = presets::writeProgram(currentProgram(p), e->uniqueID, e->version);
        writeWholeFile(path, bytes.data(), bytes.size());
        if (!s.quiet)
            std::printf("wrote %s (program %d, \"%s\")\n", path.c_str(), p.program(),
                        p.text(effGetProgramName).c_str());
        return 0;
    }
    if (action == "export-fxb") {
        const VstInt32 current = p.program();
        std::vector<presets::Program> programs;
        for (VstInt32 i = 0; i < p.numPrograms(); ++i) {
            p.setProgram(i);
            programs.push_back(currentProgram(p));
        }
        p.setProgram(current);
        const std::vector<uint8_t> bytes = presets::writeBank(programs, e->uniqueID, e->version, current);
        writeWholeFile(path, bytes.data(), bytes.size());
        if (!s.quiet)
            std::printf("wrote %s (%zu programs, current %d)\n", path.c_str(), programs.size(), current);
        return 0;
    }
    const presets::PresetFile file = readPresetFile(s, path);
    if (file.isBank) {
        loadBank(p, file);
        std::printf("bank of %zu programs (current %d)\n", file.programs.size(), p.program());
        for (size_t i = 0; i < file.programs.size(); ++i)
            std::printf("  %5zu  %s\n", i, p.programName(VstInt32(i)).c_str());
    } else {
        loadProgramInto(p, file.programs[0]);
        printProgram(p, currentProgram(p));
    }
    return 0;
}

// Meter values as the editor receives them: collects one row per
// processing callback that delivered any; values[k] is meter number -(k + 1),
// the column of kMeterTable[k].
struct MeterCapture {
    float values[kMeterCount];
    bool present[kMeterCount];
    bool any = false;

    static void deliver(void* context, VstInt32 number, float value) {
        auto* self = static_cast<MeterCapture*>(context);
        if (!isMeterNumber(number))
            return;
        const int k = -number - 1;
        self->values[k] = value;
        self->present[k] = true;
        self->any = true;
    }
    void clear() {
        std::fill(std::begin(present), std::end(present), false);
        any = false;
    }
};

int cmdMeters(int argc, char** argv) {
    ParsedArgs args;
    std::string error;
    const auto optionTable = withCommon({{"csv", 0, true}, {"demo", 0, false}, {"tail", 't', true}});
    if (!parseArgs(argc, argv, 2, optionTable, args, error))
        usageError(error);
    if (args.has("help")) {
        std::printf("Usage: vocal-enhancer meters [OPTIONS] IN --csv OUT.csv\n"
                    "       vocal-enhancer meters [OPTIONS] --demo --csv OUT.csv\n"
                    "Processes IN (or the demo signal) and writes the meter values the plug-in\n"
                    "delivers to its panel: one row per delivery, with the time in samples (where\n"
                    "the block whose processing delivered them starts) and the 17 meters -1 .. -17\n"
                    "(inputLevel .. levelChange); a meter not sent in that delivery is left empty.\n"
                    "OUT \"-\" is standard output.\n"
                    "  -t, --tail SECONDS   silence processed after the input (default 0)\n\n%s",
                    kCommonHelp);
        return 0;
    }
    const bool demo = args.has("demo");
    if (!args.has("csv"))
        usageError("meters needs --csv OUT");
    if (demo ? !args.operands.empty() : args.operands.size() != 1)
        usageError(demo ? "meters --demo takes no input file" : "meters needs one input file (or --demo)");
    const std::string inPath = demo ? "" : args.operands[0];
    const std::string csvPath = args.value("csv");
    if (!demo && csvPath != "-" && sameFile(inPath, csvPath))
        usageError("refusing to overwrite the input file " + inPath);
    const double tailSeconds = floatOption(args, "tail", 0.0, 0.0, 3600.0);

    Session s;
    std::unique_ptr<Source> source = openSource(demo, inPath);
    loadPlugin(s, args, float(source->sampleRate()));
    applyState(s, args);
    warnSampleRate(s, *source);

    MeterCapture capture;
    capture.clear();
    MeterListener listener{&MeterCapture::deliver, &capture};
    if (s.plugin.dispatch(effVendorSpecific, kVendorMeterListener, 0, &listener) != 1)
        runtimeError("the plug-in " + s.plugin.path() + " does not hand its meter values to a host");
    // Removes the listener before `capture` goes, also when a render fails,
    // and before the resting values that suspend sends: they are no delivery
    // of the chain.
    struct Unregister {
        Plugin& p;
        ~Unregister() { p.dispatch(effVendorSpecific, kVendorMeterListener, 0, nullptr); }
    } unregister{s.plugin};

    installSignalHandlers();
    OutputFile out;
    const bool toStdout = csvPath == "-";
    if (!toStdout && !out.create(csvPath, error))
        runtimeError(error);
    std::string text = "samples";
    for (const MeterInfo& meter : kMeterTable)
        text += std::string(",") + meter.name;
    text += "\n";
    size_t rows = 0;
    auto flush = [&](bool force) {
        if (!force && text.size() < 65536)
            return;
        if (toStdout) {
            if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
                runtimeError("cannot write to standard output");
        } else if (!out.write(text.data(), text.size(), error)) {
            runtimeError(error);
        }
        text.clear();
    };
    sf_count_t blockStart = 0;
    runChain(
        s, *source, sf_count_t(std::llround(tailSeconds * source->sampleRate())),
        [&](const float*, const float*, int) {
            if (!capture.any)
                return;
            char cell[32];
            text += std::to_string(blockStart);
            for (int k = 0; k < kMeterCount; ++k) {
                text += ',';
                if (capture.present[k]) {
                    std::snprintf(cell, sizeof cell, "%.9g", double(capture.values[k]));
                    text += cell;
                }
            }
            text += '\n';
            ++rows;
            capture.clear();
            flush(false);
        },
        [&](sf_count_t position, const float*, const float*, int) { blockStart = position; });
    flush(true);
    if (toStdout)
        std::fflush(stdout);
    else if (!out.commit(error))
        runtimeError(error);
    if (!s.quiet && !toStdout)
        std::printf("wrote %s (%zu deliveries)\n", csvPath.c_str(), rows);
    return 0;
}

int cmdPanel(int argc, char** argv) {
    ParsedArgs args;
    std::string error;
    const auto optionTable = withCommon({{"demo", 0, false}, {"tail", 't', true}});
    if (!parseArgs(argc, argv, 2, optionTable, args, error))
        usageError(error);
    if (args.has("help")) {
        std::printf("Usage: vocal-enhancer panel [OPTIONS] OUT.png [IN | --demo]\n"
                    "Writes a picture of the plug-in's panel (PNG) with the parameter values that\n"
                    "--program, --preset and --set give. With IN (or --demo) the input is rendered\n"
                    "first and the meters and lights show the last values delivered to the panel;\n"
                    "otherwise they rest as when the panel opens.\n"
                    "  -t, --tail SECONDS   silence processed after the input (default 0)\n\n%s",
                    kCommonHelp);
        return 0;
    }
    const bool demo = args.has("demo");
    if (args.operands.empty() || args.operands.size() > (demo ? 1u : 2u))
        usageError(demo ? "panel --demo needs one file, OUT.png" : "panel needs OUT.png and at most one input file");
    const std::string outPath = args.operands[0];
    const bool render = demo || args.operands.size() == 2;
    const std::string inPath = args.operands.size() == 2 ? args.operands[1] : "";
    if (!inPath.empty() && sameFile(inPath, outPath))
        usageError("refusing to overwrite the input file " + inPath);
    const double tailSeconds = floatOption(args, "tail", 0.0, 0.0, 3600.0);
#if VE_HAVE_PANEL_PICTURE
    Session s;
    std::unique_ptr<Source> source;
    if (render)
        source = openSource(demo, inPath);
    loadPlugin(s, args, float(source ? source->sampleRate() : kTunedSampleRate));
    if (s.plugin.numParams() != kNumParams)
        runtimeError("the panel is the Vocal Enhancer's; " + s.plugin.path() + " has " +
                     std::to_string(s.plugin.numParams()) + " parameters, not " + std::to_string(kNumParams));
    applyState(s, args);
    PanelValues values = defaultPanelValues();
    if (source) {
        warnSampleRate(s, *source);
        MeterCapture capture;
        capture.clear();
        MeterListener listener{&MeterCapture::deliver, &capture};
        if (s.plugin.dispatch(effVendorSpecific, kVendorMeterListener, 0, &listener) != 1)
            runtimeError("the plug-in " + s.plugin.path() + " does not hand its meter values to a host");
        struct Unregister {
            Plugin& p;
            ~Unregister() { p.dispatch(effVendorSpecific, kVendorMeterListener, 0, nullptr); }
        } unregister{s.plugin};
        installSignalHandlers();
        runChain(
            s, *source, sf_count_t(std::llround(tailSeconds * source->sampleRate())),
            [&](const float*, const float*, int) {
                for (int k = 0; k < kMeterCount; ++k)
                    if (capture.present[k])
                        values.meters[k] = capture.values[k];
                capture.clear();
            },
            [](sf_count_t, const float*, const float*, int) {});
    }
    for (int i = 0; i < kNumParams; ++i)
        values.parameters[i] = s.plugin.getParameter(i);
    OutputFile out;
    if (!out.create(outPath, error))
        runtimeError(error);
    if (!writePanelPicture(out.temporaryPath().c_str(), values))
        runtimeError("cannot write " + outPath);
    if (!out.commit(error))
        runtimeError(error);
    if (!s.quiet)
        std::printf("wrote %s\n", outPath.c_str());
    return 0;
#else
    (void)render, (void)tailSeconds;
    runtimeError("panel: not available yet (this build has no panel picture)");
#endif
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 2) {
            std::fprintf(stderr, "%s", kMainHelp);
            return kExitUsage;
        }
        const std::string command = argv[1];
        if (command == "-h" || command == "--help" || command == "help") {
            std::printf("%s", kMainHelp);
            return 0;
        }
        if (command == "render")
            return cmdRender(argc, argv);
        if (command == "info")
            return cmdInfo(argc, argv);
        if (command == "presets")
            return cmdPresets(argc, argv);
        if (command == "meters")
            return cmdMeters(argc, argv);
        if (command == "panel")
            return cmdPanel(argc, argv);
#if VE_HAVE_EDIT_WINDOW
        if (command == "edit")
            return vehost::runEditWindow(argc, argv);
#endif
        usageError("unknown command \"" + command + "\" (render, info, presets, meters, panel, edit; see --help)");
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, f.message.c_str());
        return f.code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, e.what());
        return kExitRuntime;
    }
}
