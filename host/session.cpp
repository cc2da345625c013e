#include "host/session.h"

#include "contract/meter_listener.h"
#include "contract/parameters.h"
#include "editor/value_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vehost {

void usageError(const std::string& message) {
    throw Failure{kExitUsage, message};
}
void runtimeError(const std::string& message) {
    throw Failure{kExitRuntime, message};
}
void interruptedError() {
    throw Failure{kExitInterrupted, "interrupted: no output written"};
}
void warn(const std::string& message) {
    std::fprintf(stderr, "%s: warning: %s\n", kProgramName, message.c_str());
}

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
        usageError("invalid --" + name + " \"" + text + "\": expected a whole number from " +
                   std::to_string(min) + " to " + std::to_string(max));
    return v;
}

double floatOption(const ParsedArgs& args, const std::string& name, double fallback, double min, double max) {
    if (!args.has(name))
        return fallback;
    const std::string text = args.value(name);
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || errno != 0 || *end != 0 || !std::isfinite(v) || v < min || v > max) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", min, max);
        usageError("invalid --" + name + " \"" + text + "\": expected a number from " + range);
    }
    return v;
}

// ------------------------------------------------------------------ options

const std::vector<OptionInfo> kCommonOptions = {
    {"help", 'h', false}, {"plugin", 0, true},   {"program", 'p', true},
    {"set", 's', true},   {"preset", 0, true},   {"block", 'b', true},
    {"latency", 0, true}, {"quiet", 'q', false}, {"verbose", 'v', false},
};

const char* const kCommonHelp =
    "Plug-in options:\n"
    "  --plugin PATH        the VST 2 plug-in to load (default: VocalEnhancer.so next to this\n"
    "                       program, or ../lib/vst/VocalEnhancer.so)\n"
    "  -p, --program N|NAME program by number (0-63) or name (case-insensitive)\n"
    "  -s, --set P=VALUE    set parameter P (index or name) to VALUE: a normalized number\n"
    "                       0..1, or a value as the panel shows it, with its unit:\n"
    "                       CmpThres=-20dB, EQ2Freq=2.7kHz, GteHoldT=150ms, CmpRatio=4:1,\n"
    "                       EQ1Mode=boost (lp, hp, boost, cut), GteONOFF=on; a number\n"
    "                       the panel shows without unit as panel:N (EQ1Q=panel:7);\n"
    "                       repeatable, applied after --program and --preset\n"
    "      --preset FILE    load a .fxp program (into the current program) or .fxb bank\n"
    "  -b, --block N        block size in samples (default 512)\n"
    "      --latency N      output latency the host reports, in samples (default 0)\n"
    "  -q, --quiet          no progress bar and no messages except errors\n"
    "  -v, --verbose        report the plug-in's calls to the host\n"
    "  -h, --help           this help\n";

std::vector<OptionInfo> withCommon(std::vector<OptionInfo> extra) {
    extra.insert(extra.end(), kCommonOptions.begin(), kCommonOptions.end());
    return extra;
}

ParsedArgs parseCommand(int argc, char** argv, int first, const std::vector<OptionInfo>& optionTable) {
    ParsedArgs args;
    std::string error;
    if (!parseArgs(argc, argv, first, optionTable, args, error))
        usageError(error);
    return args;
}

// ------------------------------------------------------------------ session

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
            usageError("no program " + text + ": the plug-in has programs 0 to " +
                       std::to_string(p.numPrograms() - 1));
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

bool hasPanelParameters(Plugin& p) {
    if (p.numParams() != kNumParams)
        return false;
    for (VstInt32 i = 0; i < kNumParams; ++i)
        if (trim(p.parameterName(i)) != trim(kParamInfo[i].name))
            return false;
    return true;
}

std::string parameterText(Plugin& p, VstInt32 index) {
    if (!hasPanelParameters(p))
        return p.parameterDisplay(index);
    char text[kValueTextCapacity];
    formatParameterValue(index, p.getParameter(index), text, sizeof text);
    return text;
}

std::string parameterUnit(Plugin& p, VstInt32 index) {
    if (!hasPanelParameters(p))
        return "";
    const char* unit = parameterUnitText(index);
    return unit != nullptr ? unit : "";
}

void setParameterFromText(Session& s, VstInt32 index, const std::string& text, const std::string& what) {
    Plugin& p = s.plugin;
    const std::string valueText = trim(text);
    const std::string panelPrefix = "panel:";
    const bool panelForm = lower(valueText).rfind(panelPrefix, 0) == 0;
    if (!panelForm) {
        // A bare number is a normalized value.
        errno = 0;
        char* end = nullptr;
        const double v = std::strtod(valueText.c_str(), &end);
        if (!valueText.empty() && *end == 0 && errno == 0) {
            if (!(v >= 0.0 && v <= 1.0))
                usageError("invalid " + what + ": a normalized value is a number from 0 to 1" +
                           (hasPanelParameters(p)
                                ? " (or give the value with its unit, as the panel shows it)"
                                : ""));
            p.setParameter(index, float(v));
            return;
        }
    }
    if (!hasPanelParameters(p))
        usageError("invalid " + what + ": the value must be a normalized number from 0 to 1");
    float normalized = 0.0f;
    char error[kValueTextCapacity * 4];
    const std::string panelText = panelForm ? valueText.substr(panelPrefix.size()) : valueText;
    if (!parseParameterValue(index, panelText.c_str(), normalized, error, sizeof error))
        usageError("invalid " + what + ": " + error);
    p.setParameter(index, normalized);
}

presets::PresetFile readPresetFile(Session& s, const std::string& path) {
    // One byte more than the largest bank that fits, so that a longer file
    // is reported as too long without reading all of it.
    const presets::Limits limits{s.plugin.numParams(), s.plugin.numPrograms()};
    const size_t largest = presets::kBankHeaderSize + size_t(std::max(limits.maxPrograms, 1)) *
                                                          presets::programRecordSize(limits.numParams);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        runtimeError("cannot read " + path + ": " + std::strerror(errno));
    std::string data(largest + 1, '\0');
    in.read(data.data(), std::streamsize(data.size()));
    if (in.bad())
        runtimeError("cannot read " + path);
    data.resize(size_t(in.gcount()));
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

presets::Program currentProgram(Plugin& p) {
    presets::Program program;
    program.name = p.text(effGetProgramName);
    if (program.name.size() > presets::kNameSize - 1)
        program.name.resize(presets::kNameSize - 1);
    for (VstInt32 i = 0; i < p.numParams(); ++i)
        program.values.push_back(p.getParameter(i));
    return program;
}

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
        setParameterFromText(s, index, set.substr(eq + 1), "--set \"" + set + "\"");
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

// ------------------------------------------------------------ meter values

MeterCapture::MeterCapture() {
    std::fill(std::begin(values), std::end(values), 0.0f);
    std::fill(std::begin(peaks), std::end(peaks), 0.0f);
    std::fill(std::begin(everPresent), std::end(everPresent), false);
    clear();
}

void MeterCapture::deliver(void* context, VstInt32 number, float value) {
    auto* self = static_cast<MeterCapture*>(context);
    if (!isMeterNumber(number))
        return;
    const int k = -number - 1;
    self->values[k] = value;
    self->present[k] = true;
    if (!self->everPresent[k] || value > self->peaks[k])
        self->peaks[k] = value;
    self->everPresent[k] = true;
    self->any = true;
}

void MeterCapture::clear() {
    std::fill(std::begin(present), std::end(present), false);
    any = false;
}

MeterListenerScope::MeterListenerScope(Plugin& plugin, MeterCapture& capture) : plugin_(plugin) {
    MeterListener listener{&MeterCapture::deliver, &capture};
    if (plugin.dispatch(effVendorSpecific, kVendorMeterListener, 0, &listener) != 1)
        runtimeError("the plug-in " + plugin.path() + " does not hand its meter values to a host");
}

MeterListenerScope::~MeterListenerScope() {
    plugin_.dispatch(effVendorSpecific, kVendorMeterListener, 0, nullptr);
}

// ------------------------------------------------------------ interruption

namespace {
volatile std::sig_atomic_t gInterrupted = 0;
extern "C" void onSignal(int) {
    gInterrupted = 1;
}
} // namespace

void installSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGQUIT, &sa, nullptr);
}

bool interrupted() {
    return gInterrupted != 0;
}

// ------------------------------------------------------- one block of audio

BlockProcessor::BlockProcessor(Plugin& plugin, int maxFrames)
    : plugin_(plugin), maxFrames_(maxFrames), in_(size_t(maxFrames) * 2), out_(size_t(maxFrames) * 2) {}

void BlockProcessor::process(float* left, float* right, int frames) {
    float* inputs[2] = {in_.data(), in_.data() + maxFrames_};
    float* outputs[2] = {out_.data(), out_.data() + maxFrames_};
    if (plugin_.effect()->numInputs == 1) {
        for (int i = 0; i < frames; ++i)
            inputs[0][i] = 0.5f * (left[i] + right[i]);
    } else {
        std::copy_n(left, frames, inputs[0]);
        std::copy_n(right, frames, inputs[1]);
    }
    plugin_.process(inputs, outputs, frames);
    std::copy_n(outputs[0], frames, left);
    std::copy_n(outputs[plugin_.effect()->numOutputs == 1 ? 0 : 1], frames, right);
}

} // namespace vehost

#include "host/output_file.h"

#include <sys/stat.h>

namespace vehost {

std::string extensionOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "";
    return lower(base.substr(dot));
}

void checkNotDirectory(const std::string& path) {
    struct stat st {};
    if (path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        runtimeError("cannot write " + path + ": it is a directory (to write into it, name a file there" +
                     std::string(" or use render --out-dir)"));
}

void checkOutputName(const std::string& path, const std::string& extension, const std::string& what) {
    checkNotDirectory(path);
    const std::string ext = extensionOf(path);
    if (!ext.empty() && ext != extension)
        usageError("refusing to write " + what + " as " + path + ": its name should end in " + extension);
}

void writeWholeFile(const std::string& path, const void* data, size_t size) {
    OutputFile out;
    std::string error;
    if (!out.create(path, error) || !out.write(data, size, error) || !out.commit(error))
        runtimeError(error);
}

} // namespace vehost
