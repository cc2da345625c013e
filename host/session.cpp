/*
 * Loads a VST 2 plug-in from parsed options, brings it to the wanted state, feeds it audio block
 * by block and checks and writes output files. loadPlugin comes first: it fills the Session and
 * decides whether the built-in parameter table applies, which later parameter lookups, messages
 * and value parsing depend on. applyState then layers bank, program choice, single preset and
 * individual settings, in that order. Bad arguments end in usageError and failed operations in
 * runtimeError; the code after such calls counts on them not returning.
 */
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

// The extra options come first and the common ones are appended behind them. The vector is taken
// by value, so the caller's own list is left as it was.
std::vector<OptionInfo> withCommon(std::vector<OptionInfo> extra) {
    extra.insert(extra.end(), kCommonOptions.begin(), kCommonOptions.end());
    return extra;
}

// ------------------------------------------------------------------ session

namespace {
// The plug-in is the one the parameter description describes when it has
// its parameters and answers each row: the name written whole, and whether
// the parameter can be automated.
bool answersDescription(Plugin& p) {
    // The count is compared before the loop because the loop indexes kParamInfo and asks the
    // plug-in for the same indexes; with another count the two would not line up row by row.
    if (p.numParams() != kNumParams)
        return false;
    for (VstInt32 i = 0; i < kNumParams; ++i) {
        const ParamInfo& row = kParamInfo[i];
        // The name must match exactly, with no trimming or case folding as in findParameter. The
        // dispatcher's answer is reduced to a bool first, so a nonzero reply other than 1 still
        // counts as automatable.
        if (p.parameterName(i) != std::string(row.name) ||
            (p.dispatch(effCanBeAutomated, i) != 0) != row.automatable)
            return false;
    }
    return true;
}

// The display text of a normalized value with its unit ("-12 dB"); the
// bottom of a threshold, which the panel shows as "-ce", as "-96 dB (shown as -ce)".
std::string shownWithUnit(VstInt32 index, float value) {
    char text[kValueTextCapacity];
    formatParameterValue(index, value, text, sizeof text);
    std::string shown = text;
    const ParamFormat& f = kParamInfo[index].format;
    // Only the start of the text is tested, so whatever follows "-ce" is dropped and the number is
    // rebuilt from the description. int() cuts the fraction off, which leaves a whole number of
    // units.
    if (shown.rfind("-ce", 0) == 0)
        return std::to_string(int(parameterDisplayValue(f, value))) + " " + f.unit + " (shown as -ce)";
    return shown;
}
} // namespace

void loadPlugin(Session& s, const ParsedArgs& args, float sampleRate) {
    HostSettings settings;
    settings.sampleRate = sampleRate;
    // The block size is held to 1..kMaxBlock and the latency to 0..100000000 before the plug-in is
    // loaded, because both go into the settings that load() takes.
    settings.blockSize = VstInt32(intOption(args, "block", 512, 1, kMaxBlock));
    settings.outputLatency = intOption(args, "latency", 0, 0, 100000000);
    s.verbose = args.has("verbose");
    s.quiet = args.has("quiet");
    const std::string path = args.has("plugin") ? args.value("plugin") : defaultPluginPath();
    std::string error;
    if (!s.plugin.load(path, settings, error))
        runtimeError(error);
    // This has to follow a successful load, since it questions the running plug-in. The flag is
    // what hasPanelParameters returns, so it decides whether values with units are accepted and
    // shown.
    s.plugin.described = answersDescription(s.plugin);
    AEffect* e = s.plugin.effect();
    // BlockProcessor keeps two channel pointers per direction and handles one or two channels, so
    // other layouts are refused here, before a block is processed.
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

namespace {
// A name's words in lower case, one space between them: "AUTO DE-ESSER"
// becomes "auto de esser".
std::string programWords(const std::string& name) {
    // A separator only sets a flag; the space is written when the next letter or digit arrives.
    // That folds runs of separators into one space and leaves none at either end: " De--Esser "
    // gives "de esser". A name without letters or digits gives an empty string. The casts to
    // unsigned char are needed because isalnum and tolower are undefined for negative char values.
    std::string words;
    bool gap = false;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !words.empty())
                words += ' ';
            words += char(std::tolower(static_cast<unsigned char>(c)));
            gap = false;
        } else {
            gap = true;
        }
    }
    return words;
}

// Levenshtein distance: insertions, deletions and substitutions.
size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the distance table is kept and overwritten for each character of a. Before the
    // first character, row[j] is j, the cost of inserting j characters of b.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // diagonal holds the previous row's value one column to the left. It must be saved through
        // up before row[j] is overwritten, or the substitution cost would be taken from the wrong
        // row.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}
} // namespace

// Tries the text as a number, then as a whole name, then as a run of words, and otherwise reports
// an error with a suggestion. Because numbers come first, a program whose name is itself a number
// cannot be chosen by that name. Where several programs share the whole name, the lowest index is
// taken.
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
    // By words: "de-esser" and "auto de esser" name "AUTO DE-ESSER"; the
    // words given must follow each other in the name.
    const std::string wanted = " " + programWords(text) + " ";
    std::vector<size_t> matches;
    // The spaces around both strings make only whole words match: "esser" is found in "auto de
    // esser", "ess" is not. Text without letters or digits leaves just the two padding spaces,
    // which the size test keeps from matching. Programs with identical names count once, under
    // their first index, so duplicates do not make the request ambiguous.
    for (size_t i = 0; i < names.size(); ++i)
        if (wanted.size() > 2 && (" " + programWords(names[i]) + " ").find(wanted) != std::string::npos &&
            std::none_of(matches.begin(), matches.end(), [&](size_t m) { return names[m] == names[i]; }))
            matches.push_back(i);
    if (matches.size() == 1)
        return VstInt32(matches[0]);
    if (matches.size() > 1) {
        std::string list;
        for (size_t m : matches)
            list += (list.empty() ? "" : ", ") + ("\"" + names[m] + "\"");
        usageError("\"" + text + "\" names several programs: " + list);
    }
    // Not found: the list with each name once, with the numbers it has, and
    // a suggestion,
    // the nearest by edits to any run of its words ("de eser" is one edit
    // from "de esser" in "auto de esser").
    const std::string given = programWords(text);
    // best stays npos if no program name has a word to compare with, and then no suggestion is
    // made.
    size_t nearest = 0, best = std::string::npos;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string words = programWords(names[i]);
        // Word boundaries are collected so that each run of words can be cut out as a substring.
        // "auto de esser" has starts 0, 5, 8 and ends 4, 7, 13, and the pairs with end beyond
        // start give six runs, from "auto" to the full name.
        std::vector<size_t> starts = {0}, ends;
        for (size_t k = 0; k < words.size(); ++k)
            if (words[k] == ' ') {
                ends.push_back(k);
                starts.push_back(k + 1);
            }
        ends.push_back(words.size());
        for (const size_t a : starts)
            for (const size_t b : ends)
                if (b > a) {
                    const size_t d = editDistance(given, words.substr(a, b - a));
                    // The strict comparison keeps the earliest program when several are equally
                    // near.
                    if (d < best) {
                        best = d;
                        nearest = i;
                    }
                }
    }
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        // A name that occurred at a lower index has been listed there already, together with its
        // later numbers.
        if (std::find(names.begin(), names.begin() + long(i), names[i]) != names.begin() + long(i))
            continue;
        size_t last = i;
        for (size_t k = i; k < names.size(); ++k)
            if (names[k] == names[i])
                last = k;
        // When the count equals the length of the span, the copies are consecutive and are written
        // with a dash: 5, 6 and 7 become "5-7". If other names lie between them, the first and
        // last are joined by "to", as in "5 to 9".
        const size_t count = size_t(std::count(names.begin(), names.end(), names[i]));
        list += (list.empty() ? "" : ", ") + std::to_string(i) +
                (count > 1 ? (count == last - i + 1 ? "-" : " to ") + std::to_string(last) : "") + " \"" +
                names[i] + "\"";
    }
    // Two edits are always tolerated, and longer text gets a third of its length: 12 characters
    // allow 4. Beyond that the nearest name is left out as too unlike what was typed.
    const bool close = best != std::string::npos && best <= std::max<size_t>(2, given.size() / 3);
    usageError("no program named \"" + text + "\"" +
               (close ? " (did you mean \"" + names[nearest] + "\"?)" : "") + "; the programs are " + list);
}

// As with programs, a number is taken as an index before names are tried. Names must match whole,
// apart from case and surrounding spaces; there is no search by words here, and the first match
// wins.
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
    return p.described;
}

// Builds the phrase that error messages use to tell what a parameter accepts. Without a matching
// description kParamInfo must not be consulted, since its rows may not belong to this plug-in's
// parameters, so only the normalized range is given.
std::string parameterRange(Plugin& p, VstInt32 index) {
    const std::string name = trim(p.parameterName(index));
    if (!hasPanelParameters(p))
        return name + " takes a value from 0 to 1";
    if (kParamInfo[index].kind == ParamKind::kOnOff)
        return name + " takes a value from 0 to 1, shown as off (0) or on";
    if (kParamInfo[index].kind == ParamKind::kFourPosition) {
        std::string positions;
        // Joins the names with commas and puts "or" before the last, each with its normalized
        // value. The four positions are spaced evenly at 0, 1/3, 2/3 and 1; these fractions are
        // written out here, so they have to change along with kFourPositions.
        for (int k = 0; k < kFourPositions; ++k)
            positions += std::string(k == 0                   ? ""
                                     : k + 1 < kFourPositions ? ", "
                                                              : " or ") +
                         kFourPositionNames[k] + " (" +
                         (k == 0   ? "0"
                          : k == 3 ? "1"
                          : k == 1 ? "1/3"
                                   : "2/3") +
                         ")";
        return name + " takes a value from 0 to 1, shown as " + positions;
    }
    return name + " takes a value from 0 to 1, shown as " + shownWithUnit(index, 0.0f) + " to " +
           shownWithUnit(index, 1.0f);
}

std::string readableRangeMessage(std::string message) {
    // Resuming one character further on is enough to end the loop: the inserted text contains
    // "-ce)" but not "-ce dB", so a replacement is not found again.
    for (size_t at = message.find("-ce dB"); at != std::string::npos; at = message.find("-ce dB", at + 1))
        message.replace(at, 6, "-96 dB (shown as -ce)");
    return message;
}

// For a described plug-in the text is made here from the current normalized value, so it agrees
// with what shownWithUnit prints; otherwise the plug-in's own display text is used.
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
    return kParamInfo[index].format.unit;
}

// Tells a normalized number from a panel value by its form. "0.5" is set directly, "-20dB" goes to
// the panel parser, and "panel:7" goes there as "7", which as a bare number would be refused for
// lying outside 0..1. The argument what names the setting in error messages.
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
        // strtod must have consumed the whole text, otherwise a unit follows and the text is read
        // as a panel value. errno was cleared beforehand because strtod sets it on a range error
        // but does not reset it on success.
        if (!valueText.empty() && *end == 0 && errno == 0) {
            // Written as a negated range test so that NaN, which strtod accepts as "nan" and which
            // fails both comparisons, is refused too.
            if (!(v >= 0.0 && v <= 1.0))
                usageError("invalid " + what + ": " + parameterRange(p, index) +
                           (hasPanelParameters(p) ? " (give a number from 0 to 1, or the value with its unit)"
                                                  : ""));
            p.setParameter(index, float(v));
            return;
        }
    }
    // Panel values can only be converted with the parameter table, so a plug-in that does not
    // match it takes bare numbers alone.
    if (!hasPanelParameters(p))
        usageError("invalid " + what + ": the value must be a normalized number from 0 to 1");
    float normalized = 0.0f;
    char error[kValueTextCapacity * 4];
    const std::string panelText = panelForm ? valueText.substr(panelPrefix.size()) : valueText;
    if (!parseParameterValue(index, panelText.c_str(), normalized, error, sizeof error))
        usageError("invalid " + what + ": " + readableRangeMessage(error));
    p.setParameter(index, normalized);
}

presets::PresetFile readPresetFile(Session& s, const std::string& path) {
    // One byte more than the largest bank that fits, so that a longer file
    // is reported as too long without reading all of it.
    const presets::Limits limits{s.plugin.numParams(), s.plugin.numPrograms()};
    // The size is that of a bank header plus one record per program. At least one program is
    // counted, so a plug-in that reports none still leaves room for a record.
    const size_t largest = presets::kBankHeaderSize + size_t(std::max(limits.maxPrograms, 1)) *
                                                          presets::programRecordSize(limits.numParams);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        runtimeError("cannot read " + path + ": " + std::strerror(errno));
    std::string data(largest + 1, '\0');
    in.read(data.data(), std::streamsize(data.size()));
    // Reaching the end of the file early is the normal case and sets only the eof and fail bits,
    // so bad() is tested for a real read error. gcount then gives the number of bytes to keep.
    if (in.bad())
        runtimeError("cannot read " + path);
    data.resize(size_t(in.gcount()));
    presets::PresetFile file;
    const std::string error =
        presets::parse(reinterpret_cast<const uint8_t*>(data.data()), data.size(), limits, file);
    if (!error.empty())
        runtimeError(path + ": " + error);
    // A value outside 0..1 would load as a setting no control can show.
    for (const presets::Program& program : file.programs)
        for (size_t i = 0; i < program.values.size(); ++i) {
            const float v = program.values[i];
            // The negated test also catches NaN. The check covers the whole file before it is
            // returned, so a bad value in a later program is reported before an earlier one has
            // been loaded.
            if (!(v >= 0.0f && v <= 1.0f)) {
                char value[32];
                std::snprintf(value, sizeof value, "%g", double(v));
                runtimeError(path + ": program \"" + program.name + "\" gives parameter " +
                             std::to_string(i) + " the value " + value + "; " +
                             parameterRange(s.plugin, VstInt32(i)));
            }
        }
    const VstInt32 id = s.plugin.effect()->uniqueID;
    // A foreign plug-in ID is only worth a warning, which --quiet suppresses; the file is used
    // either way.
    if (file.fxID != id && !s.quiet)
        warn(path + " was made for plug-in \"" + presets::fourCharText(file.fxID) + "\", this one is \"" +
             presets::fourCharText(id) + "\"; loading it anyway");
    return file;
}

// Writes into whichever program is current, so the caller must select the target first. The buffer
// starts zeroed and at most kNameSize - 1 characters are copied, which keeps the name terminated
// even when it is cut.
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
    // Each program has to be selected before its record is loaded, because the name and parameter
    // calls carry no program number. Programs beyond the end of the bank are not touched.
    for (size_t i = 0; i < bank.programs.size(); ++i) {
        p.setProgram(VstInt32(i));
        loadProgramInto(p, bank.programs[i]);
    }
    // The loop leaves the last loaded program selected, so the wanted one is set again. A negative
    // currentProgram means the bank names none.
    p.setProgram(bank.currentProgram >= 0 ? bank.currentProgram : 0);
}

// The reverse of loadProgramInto: takes a snapshot of the current program, with the name cut to
// the same kNameSize - 1 characters and the values in parameter order.
presets::Program currentProgram(Plugin& p) {
    presets::Program program;
    program.name = p.text(effGetProgramName);
    if (program.name.size() > presets::kNameSize - 1)
        program.name.resize(presets::kNameSize - 1);
    for (VstInt32 i = 0; i < p.numParams(); ++i)
        program.values.push_back(p.getParameter(i));
    return program;
}

// The order matters. A bank goes in before --program, since it replaces program names and changes
// the selection; a single program goes in after it, since it overwrites the program then current.
// The --set values come last so that a preset cannot undo them. The preset file is read and
// checked before the plug-in's state is changed.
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
        // The split is at the first '=', so a further one stays part of the value.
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
    // The values, peaks and everPresent arrays are reset only here. clear() touches just the marks
    // for what has arrived since its last call, so peaks build up over the life of the capture.
    std::fill(std::begin(values), std::end(values), 0.0f);
    std::fill(std::begin(peaks), std::end(peaks), 0.0f);
    std::fill(std::begin(everPresent), std::end(everPresent), false);
    clear();
}

// Runs as a plain callback, with the capture handed back through context. Numbers that are not
// meter numbers are ignored.
void MeterCapture::deliver(void* context, VstInt32 number, float value) {
    auto* self = static_cast<MeterCapture*>(context);
    if (!isMeterNumber(number))
        return;
    // Meter numbers are negative and count down from -1, so -1 becomes index 0 and -3 becomes
    // index 2.
    const int k = -number - 1;
    self->values[k] = value;
    self->present[k] = true;
    // The first value is taken as the peak whatever it is. Comparing it with the initial 0 would
    // hide a meter that stays negative: a first reading of -30 must give a peak of -30, not 0.
    if (!self->everPresent[k] || value > self->peaks[k])
        self->peaks[k] = value;
    self->everPresent[k] = true;
    self->any = true;
}

void MeterCapture::clear() {
    std::fill(std::begin(present), std::end(present), false);
    any = false;
}

// Connects the capture to the plug-in for the lifetime of this object. The plug-in is given a
// pointer to the capture, so the capture must outlive the scope. The listener struct itself exists
// only until the constructor ends, so its contents have to be taken during the dispatch call.
MeterListenerScope::MeterListenerScope(Plugin& plugin, MeterCapture& capture) : plugin_(plugin) {
    MeterListener listener{&MeterCapture::deliver, &capture};
    if (plugin.dispatch(effVendorSpecific, kVendorMeterListener, 0, &listener) != 1)
        runtimeError("the plug-in " + plugin.path() + " does not hand its meter values to a host");
}

// Sends a null listener to withdraw the one registered by the constructor. This goes through the
// stored reference, so the plug-in must still be loaded when the scope ends.
MeterListenerScope::~MeterListenerScope() {
    plugin_.dispatch(effVendorSpecific, kVendorMeterListener, 0, nullptr);
}

// ------------------------------------------------------------ interruption

namespace {
// A volatile sig_atomic_t is a type that a signal handler may write portably. The handler does
// nothing but set it; the actual stopping is left to code that polls interrupted(). The flag is
// not cleared again here.
volatile std::sig_atomic_t gInterrupted = 0;
extern "C" void onSignal(int) {
    gInterrupted = 1;
}
} // namespace

void installSignalHandlers() {
    // Value initialization leaves sa_flags at 0, so SA_RESTART is not set and a blocking system
    // call can return early with EINTR when one of these signals arrives.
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

// Works in place: left and right supply the input and receive the result. frames must not exceed
// the maxFrames given to the constructor, as each buffer holds two channels laid end to end, the
// second starting at maxFrames_.
void BlockProcessor::process(float* left, float* right, int frames) {
    float* inputs[2] = {in_.data(), in_.data() + maxFrames_};
    float* outputs[2] = {out_.data(), out_.data() + maxFrames_};
    if (plugin_.effect()->numInputs == 1) {
        // A mono plug-in gets the average of both channels, so samples of 0.8 and 0.4 become 0.6,
        // and two equal channels keep their level.
        for (int i = 0; i < frames; ++i)
            inputs[0][i] = 0.5f * (left[i] + right[i]);
    } else {
        std::copy_n(left, frames, inputs[0]);
        std::copy_n(right, frames, inputs[1]);
    }
    plugin_.process(inputs, outputs, frames);
    std::copy_n(outputs[0], frames, left);
    // With a single output the same channel is copied to both sides, so the caller gets stereo
    // whatever the plug-in's layout.
    std::copy_n(outputs[plugin_.effect()->numOutputs == 1 ? 0 : 1], frames, right);
}

} // namespace vehost

#include "host/output_file.h"

#include <sys/stat.h>

namespace vehost {

// Looks at the last path component only, so a dot in a directory name does not count. The result
// is in lower case and includes the dot: "take.WAV" gives ".wav". A name whose only dot is its
// first character, such as ".wav", has no extension.
std::string extensionOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "";
    return lower(base.substr(dot));
}

// The path "-" is exempt from the check. If stat fails, for instance because the file does not
// exist yet, the path passes and a real problem is left to show up when the file is created.
void checkNotDirectory(const std::string& path) {
    struct stat st {};
    if (path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        runtimeError("cannot write " + path + ": it is a directory (to write into it, name a file there" +
                     std::string(" or use render --out-dir)"));
}

// A name without an extension is accepted as it is; only a different extension is refused, for
// example when a file of one kind would be written under the name of another.
void checkOutputName(const std::string& path, const std::string& extension, const std::string& what) {
    checkNotDirectory(path);
    const std::string ext = extensionOf(path);
    if (!ext.empty() && ext != extension)
        usageError("refusing to write " + what + " as " + path + ": its name should end in " + extension);
}

void writeWholeFile(const std::string& path, const void* data, size_t size) {
    OutputFile out;
    std::string error;
    // The || chain stops at the first step that fails, so error holds that step's message and
    // commit is reached only once the whole content has been written.
    if (!out.create(path, error) || !out.write(data, size, error) || !out.commit(error))
        runtimeError(error);
}

} // namespace vehost
