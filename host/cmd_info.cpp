// vocal-enhancer info: the plug-in's identity, parameters (normalized and
// as the panel shows them) and programs, as text or JSON.
#include "host/commands.h"
#include "host/session.h"

#include <cstdio>
#include <string>
#include <vector>

namespace vehost {

namespace {

// Prints one report about the plug-in, as aligned text or as a single JSON object. The plug-in is
// loaded first and the parameter values it then holds are copied as the defaults; the program,
// preset and values from the options are applied after that, so default and current can differ.
// The flag list and the program names are prepared once, before the output splits into its two
// forms. Each form then reads the remaining details from the plug-in while printing.
const char* flagName(int bit) {
    // The argument is a bit number, not a mask: 4 becomes 0x10 and matches effFlagsCanReplacing. A
    // bit without a name gives null, which the caller must test before building a string from it.
    switch (1 << bit) {
    case effFlagsHasEditor:
        return "editor";
    case effFlagsCanMono:
        return "mono";
    case effFlagsCanReplacing:
        return "replacing";
    case effFlagsProgramChunks:
        return "chunks";
    case effFlagsIsSynth:
        return "synth";
    case effFlagsNoSoundInStop:
        return "no-sound-in-stop";
    case effFlagsCanDoubleReplacing:
        return "double-replacing";
    default:
        return nullptr;
    }
}

// Returns the text with its surrounding quotes, ready to stand as a JSON value. An empty string
// gives "" and a"b gives "a\"b".
std::string json(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(c));
            out += esc;
        } else {
            // Bytes from 0x80 up are copied unchanged, which keeps UTF-8 sequences whole. The cast
            // to unsigned char above matters for them: where char is signed they are negative and
            // would otherwise count as control characters.
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

int cmdInfo(int argc, char** argv) {
    const ParsedArgs args = parseCommand(argc, argv, 2, withCommon({{"json", 0, false}}));
    // Answered before the operand check and before loading, so the help text needs no plug-in.
    if (args.has("help")) {
        std::printf("Usage: vocal-enhancer info [OPTIONS]\n"
                    "Prints the plug-in's identity, flags, inputs and outputs, unique ID, every\n"
                    "parameter (index, name, default and current normalized value, and the current\n"
                    "value as the panel shows it, with its unit) and the program names. The current\n"
                    "values follow --program, --preset and --set.\n"
                    "      --json           the same as one JSON object\n\n%s",
                    kCommonHelp);
        return 0;
    }
    if (!args.operands.empty())
        usageError("info takes no files (unexpected \"" + args.operands[0] + "\")");
    Session s;
    loadPlugin(s, args, float(kTunedSampleRate));
    Plugin& p = s.plugin;
    AEffect* e = p.effect();
    // The defaults are simply what the plug-in reports right after loading. This copy has to be
    // taken before applyState, or --program, --preset and --set would show up in the default
    // column too.
    std::vector<float> defaults;
    for (VstInt32 i = 0; i < p.numParams(); ++i)
        defaults.push_back(p.getParameter(i));
    applyState(s, args);

    std::string flags;
    // Builds a space-separated list from the lowest bit up; a set bit that has no name is still
    // listed by number. Flags of 0x13 give "editor bit1 replacing".
    for (int bit = 0; bit < 32; ++bit)
        if (e->flags & (1 << bit)) {
            const char* name = flagName(bit);
            flags += (flags.empty() ? "" : " ") + (name ? std::string(name) : "bit" + std::to_string(bit));
        }
    const std::vector<std::string> names = programNames(p);

    if (args.has("json")) {
        std::printf("{\n  \"plugin\": %s,\n  \"effectName\": %s,\n  \"vendor\": %s,\n  \"product\": %s,\n",
                    json(p.path()).c_str(), json(p.text(effGetEffectName)).c_str(),
                    json(p.text(effGetVendorString)).c_str(), json(p.text(effGetProductString)).c_str());
        std::printf("  \"version\": %d,\n  \"vendorVersion\": %ld,\n  \"vstVersion\": %ld,\n", e->version,
                    long(p.dispatch(effGetVendorVersion)), long(p.dispatch(effGetVstVersion)));
        std::printf("  \"uniqueId\": %s,\n  \"category\": %ld,\n  \"flags\": %s,\n",
                    json(presets::fourCharText(e->uniqueID)).c_str(), long(p.dispatch(effGetPlugCategory)),
                    json(flags).c_str());
        std::printf("  \"inputs\": %d,\n  \"outputs\": %d,\n  \"latency\": %d,\n", e->numInputs,
                    e->numOutputs, e->initialDelay);
        std::printf("  \"parameters\": [\n");
        // Varargs take the floats as double. The comma follows every entry but the last, as JSON
        // allows no trailing one. Names are trimmed here, unlike in the text form, and the unit is
        // a field of its own.
        for (VstInt32 i = 0; i < p.numParams(); ++i)
            std::printf("    {\"index\": %d, \"name\": %s, \"default\": %.7g, \"value\": %.7g, \"text\": %s, "
                        "\"unit\": %s}%s\n",
                        i, json(trim(p.parameterName(i))).c_str(), double(defaults[size_t(i)]),
                        double(p.getParameter(i)), json(parameterText(p, i)).c_str(),
                        json(parameterUnit(p, i)).c_str(), i + 1 < p.numParams() ? "," : "");
        std::printf("  ],\n  \"currentProgram\": %d,\n  \"programs\": [", p.program());
        // The separator goes before every name except the first, so an empty list still gives a
        // valid [].
        for (size_t i = 0; i < names.size(); ++i)
            std::printf("%s%s", i ? ", " : "", json(names[i]).c_str());
        std::printf("]\n}\n");
        reportHostCalls(s);
        // Returning here keeps the text report from following the JSON object.
        return 0;
    }

    std::printf("plug-in:       %s\n", p.path().c_str());
    std::printf("effect name:   %s\n", p.text(effGetEffectName).c_str());
    std::printf("vendor:        %s\n", p.text(effGetVendorString).c_str());
    std::printf("product:       %s\n", p.text(effGetProductString).c_str());
    std::printf("version:       %d (vendor version %ld)\n", e->version,
                long(p.dispatch(effGetVendorVersion)));
    std::printf("VST version:   %ld\n", long(p.dispatch(effGetVstVersion)));
    // The same 32-bit number twice: as four characters and in hexadecimal.
    std::printf("unique ID:     \"%s\" (0x%08X)\n", presets::fourCharText(e->uniqueID).c_str(),
                unsigned(e->uniqueID));
    std::printf("category:      %ld\n", long(p.dispatch(effGetPlugCategory)));
    std::printf("flags:         0x%X (%s)\n", unsigned(e->flags), flags.c_str());
    std::printf("inputs:        %d\n", e->numInputs);
    std::printf("outputs:       %d\n", e->numOutputs);
    std::printf("latency:       %d samples\n", e->initialDelay);
    std::printf("\nparameters (%d):\n", p.numParams());
    std::printf("  %5s  %-16s %9s %9s  %s\n", "index", "name", "default", "current", "display");
    // The quotes are added before padding, so the column is filled after the closing quote and
    // blanks inside a name stay visible.
    for (VstInt32 i = 0; i < p.numParams(); ++i)
        std::printf("  %5d  %-16s %9.5f %9.5f  %s\n", i, ("\"" + p.parameterName(i) + "\"").c_str(),
                    double(defaults[size_t(i)]), double(p.getParameter(i)), parameterText(p, i).c_str());
    std::printf("\nprograms (%d, current %d):\n", p.numPrograms(), p.program());
    for (size_t i = 0; i < names.size(); ++i)
        std::printf("  %5zu  %s\n", i, names[i].c_str());
    reportHostCalls(s);
    return 0;
}

} // namespace vehost
