// Writes the Turtle files of the LV2 bundle from the parameter description,
// the meter table, the factory programs and the port layout:
//   make_lv2_ttl OUTDIR DSP_BINARY UI_BINARY VERSION LICENSE_URI
// gives OUTDIR/manifest.ttl, OUTDIR/vocal_enhancer.ttl (plug-in and UI) and
// OUTDIR/presets.ttl (the named factory programs).
#include "contract/meter_table.h"
#include "contract/parameters.h"
#include "formats/lv2/lv2_ports.h"
#include "plugin/programs.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const kPrefixes = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                              "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                              "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                              "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                              "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                              "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                              "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
                              "@prefix idpy: <http://harrisonconsoles.com/lv2/inlinedisplay#> .\n\n";

// A float written so that reading it back as a 32-bit float gives it exactly,
// always with a decimal point (a Turtle decimal).
std::string number(float value) {
    char text[32];
    // Nine significant digits are enough to tell any two 32-bit floats apart: 0.1f is written as
    // 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    std::string s = text;
    // A whole number such as 1 prints as "1" and becomes "1.0"; without the point Turtle would
    // read it as an integer.
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

// Turtle string contents: quotes and backslashes escaped.
std::string quoted(const char* text) {
    std::string s = "\"";
    for (const char* p = text; *p; ++p) {
        if (*p == '"' || *p == '\\')
            s += '\\';
        s += *p;
    }
    return s + "\"";
}

// A port symbol from a parameter's short name: trailing blanks dropped, lower
// case, anything but letters and digits as '_' ("EQ1Gain " -> "eq1gain").
std::string parameterSymbol(int index) {
    std::string name = kParamInfo[index].name;
    // The blanks have to go before the loop below, which would turn them into underscores. Blanks
    // inside the name do become underscores.
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    // The casts to unsigned char matter because the cctype functions are undefined for negative
    // char values.
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(static_cast<unsigned char>(c)))
                                                        : '_';
    return name;
}

// A meter port's symbol and name: the meter's, except where the port
// carries the reduction of a gain (lv2ports::meterPortValue).
std::string meterPortName(const MeterInfo& meter) {
    return meter.number == kMeterNumberGateGain ? "gateReduction" : meter.name;
}

// A meter output's symbol from its name: "compGainReduction" ->
// "comp_gain_reduction".
std::string meterSymbol(const MeterInfo& meter) {
    const std::string name = meterPortName(meter);
    std::string symbol;
    for (const char* p = name.c_str(); *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (std::isupper(c)) {
            symbol += '_';
            symbol += char(std::tolower(c));
        } else {
            symbol += char(c);
        }
    }
    return symbol;
}

// The display name: unlike parameterSymbol it keeps the case and the inner characters and drops
// just the trailing blanks.
std::string parameterName(int index) {
    std::string name = kParamInfo[index].name;
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

// The maintainer hosts show as the plug-in's author: the vendor the other
// formats name.
const char* const kMaintainer = "Vendor String";

// The value of position `k` of four-position parameter `index`: the value
// its default or a factory program uses for that position (so that a host's
// list of choices shows those values by name), or else the value the panel's
// switch sends for it.
float fourPositionPoint(int index, int k) {
    if (fourPositionOf(kParamInfo[index].defaultValue) == k)
        return kParamInfo[index].defaultValue;
    for (int p = 0; p < kNumFactoryPrograms; ++p) {
        const float value = factoryProgramRecord(p).values[index];
        if (fourPositionOf(value) == k)
            return value;
    }
    return fourPositionValue(k);
}

// The preset's URI: the prefix plus the name in lower case, with each run of other characters as
// one '-' and none at either end, so "Vocal (Soft) 2" would end in "vocal-soft-2". manifest and
// presets both call this, which keeps their subjects equal. Names that differ only in case or
// punctuation would share one URI.
std::string presetUri(int program) {
    std::string slug;
    for (const char* p = kFactoryPrograms[program].name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (std::isalnum(c))
            slug += char(std::tolower(c));
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    return std::string(lv2ports::kPresetUriPrefix) + slug;
}

// The factory programs that have names of their own (the rest are "Default").
bool isNamedProgram(int program) {
    return program >= 0 && program < kNumFactoryPrograms;
}

// Builds the index that an LV2 host reads first: one short entry for the plug-in, the UI and each
// preset, with rdfs:seeAlso naming the file that holds the details. Those file names must match
// the ones main writes.
std::string manifest(const char* dspBinary, const char* uiBinary) {
    std::string t = kPrefixes;
    t += "<" + std::string(lv2ports::kPluginUri) + ">\n    a lv2:Plugin ;\n    lv2:binary <" + dspBinary +
         "> ;\n    rdfs:seeAlso <vocal_enhancer.ttl> .\n\n";
    // An empty UI_BINARY leaves the UI out; main applies the same test when it calls description,
    // so both files agree.
    if (*uiBinary)
        t += "<" + std::string(lv2ports::kUiUri) + ">\n    a ui:X11UI ;\n    ui:binary <" + uiBinary +
             "> ;\n    rdfs:seeAlso <vocal_enhancer.ttl> .\n";
    for (int p = 0; p < kNumFactoryPrograms; ++p) {
        if (!isNamedProgram(p))
            continue;
        t += "\n<" + presetUri(p) + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + lv2ports::kPluginUri +
             "> ;\n    rdfs:label " + quoted(kFactoryPrograms[p].name) +
             " ;\n    rdfs:seeAlso <presets.ttl> .\n";
    }
    return t;
}

// Returns one port as a blank node without a separator; the caller puts " , " between ports. The
// symbol and name go in unescaped, so they must hold no quotes or backslashes.
std::string audioPort(uint32_t index, bool input, const char* symbol, const char* name) {
    return "[\n        a lv2:AudioPort , " + std::string(input ? "lv2:InputPort" : "lv2:OutputPort") +
           " ;\n        lv2:index " + std::to_string(index) + " ;\n        lv2:symbol \"" + symbol +
           "\" ;\n        lv2:name \"" + name + "\"\n    ]";
}

std::string description(const char* version, const char* license, bool withUi) {
    std::string t = kPrefixes;
    const std::string plugin = "<" + std::string(lv2ports::kPluginUri) + ">";
    t += plugin + "\n    a lv2:Plugin , lv2:CompressorPlugin , doap:Project ;\n";
    t += "    doap:name \"Vocal Enhancer\" ;\n";
    t += "    doap:license <" + std::string(license) + "> ;\n";
    t += "    doap:maintainer [ a foaf:Person ; foaf:name " + quoted(kMaintainer) + " ] ;\n";
    t += "    doap:release [ doap:revision \"" + std::string(version) + "\" ] ;\n";
    t += "    lv2:minorVersion 0 ;\n    lv2:microVersion 0 ;\n";
    t += "    lv2:project [ doap:name \"Vocal Enhancer\" ] ;\n";
    // The small live picture of a mixer strip (Ardour's inline display).
    t += "    lv2:optionalFeature lv2:hardRTCapable , idpy:queue_draw ;\n";
    t += "    lv2:extensionData idpy:interface ;\n";
    if (withUi)
        t += "    ui:ui <" + std::string(lv2ports::kUiUri) + "> ;\n";
    t += "    lv2:port " + audioPort(lv2ports::kAudioInLeft, true, "in_left", "In left");
    t += " , " + audioPort(lv2ports::kAudioInRight, true, "in_right", "In right");
    t += " , " + audioPort(lv2ports::kAudioOutLeft, false, "out_left", "Out left");
    t += " , " + audioPort(lv2ports::kAudioOutRight, false, "out_right", "Out right");
    for (int i = 0; i < kNumParams; ++i) {
        t += " , [\n        a lv2:InputPort , lv2:ControlPort ;\n";
        t += "        lv2:index " + std::to_string(lv2ports::kFirstParameter + uint32_t(i)) + " ;\n";
        t += "        lv2:symbol \"" + parameterSymbol(i) + "\" ;\n";
        t += "        lv2:name " + quoted(parameterName(i).c_str()) + " ;\n";
        t += "        lv2:default " + number(kParamInfo[i].defaultValue) + " ;\n";
        t += "        lv2:minimum 0.0 ;\n        lv2:maximum 1.0 ";
        if (!kParamInfo[i].automatable)
            t += ";\n        lv2:portProperty pprops:notAutomatic ";
        if (kParamInfo[i].kind == ParamKind::kOnOff) {
            t += ";\n        lv2:portProperty lv2:toggled ";
        } else if (kParamInfo[i].kind == ParamKind::kFourPosition) {
            // The values the panel's switch sends, one per position, labelled
            // with what each position does.
            t += ";\n        lv2:portProperty lv2:enumeration ";
            for (int k = 0; k < kFourPositions; ++k)
                t += ";\n        lv2:scalePoint [ rdfs:label \"" + std::string(kFourPositionLabels[k]) +
                     "\" ; rdf:value " + number(fourPositionPoint(i, k)) + " ] ";
        }
        t += "\n    ]";
    }
    // Meter ports rest at 0 (lv2ports::meterPortValue).
    for (const MeterInfo& meter : kMeterTable) {
        t += " , [\n        a lv2:OutputPort , lv2:ControlPort ;\n";
        t += "        lv2:index " + std::to_string(lv2ports::portOfMeterNumber(meter.number)) + " ;\n";
        t += "        lv2:symbol \"" + meterSymbol(meter) + "\" ;\n";
        t += "        lv2:name \"" + meterPortName(meter) + "\" ;\n";
        t += "        lv2:default " + number(lv2ports::meterPortValue(meter, meter.restingValue)) + " ;\n";
        t += "        lv2:minimum " + number(lv2ports::meterPortMinimum(meter)) + " ;\n        lv2:maximum " +
             number(lv2ports::meterPortMaximum(meter)) + "\n    ]";
    }
    t += " .\n";
    // The inline display's terms, typed for validators that know only the
    // vocabularies installed with LV2 (the extension ships no schema of its own).
    t += "\nidpy:queue_draw a lv2:Feature .\nidpy:interface a lv2:ExtensionData .\n";
    if (!withUi)
        return t;
    t += "\n<" + std::string(lv2ports::kUiUri) + ">\n    a ui:X11UI ;\n";
    t += "    lv2:requiredFeature ui:parent , ui:idleInterface ;\n";
    // The panel is a fixed bitmap: hosts should not offer to resize its window.
    // The host's scale for the panel comes as ui:scaleFactor, an option.
    t += "    lv2:optionalFeature ui:resize , ui:touch , ui:noUserResize , opts:options , urid:map ;\n";
    t += "    opts:supportedOption ui:scaleFactor ;\n";
    t += "    lv2:extensionData ui:idleInterface , opts:interface ;\n";
    t += "    ui:portNotification";
    for (const MeterInfo& meter : kMeterTable) {
        t += std::string(meter.number != kFirstMeterNumber ? " ," : "") + " [\n        ui:plugin " + plugin +
             " ;\n        lv2:symbol \"" + meterSymbol(meter) +
             "\" ;\n        ui:protocol ui:floatProtocol\n    ]";
    }
    t += " .\n";
    return t;
}

std::string presets() {
    std::string t = kPrefixes;
    for (int p = 0; p < kNumFactoryPrograms; ++p) {
        if (!isNamedProgram(p))
            continue;
        const ProgramRecord record = factoryProgramRecord(p);
        t += "<" + presetUri(p) + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + lv2ports::kPluginUri +
             "> ;\n    rdfs:label " + quoted(record.name) + " ;\n    lv2:port";
        // Every parameter is written, even one at its default, so a preset sets the complete
        // state. Hosts match the values to ports by symbol, which is why parameterSymbol is used
        // here as in description.
        for (int i = 0; i < kNumParams; ++i)
            t += std::string(i ? " ," : "") + " [\n        lv2:symbol \"" + parameterSymbol(i) +
                 "\" ;\n        pset:value " + number(record.values[i]) + "\n    ]";
        t += " .\n\n";
    }
    return t;
}

bool writeFile(const std::string& path, const std::string& text) {
    // Replaces an existing file. The directory must exist already, since nothing here creates it.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closing is part of the test: it runs even after a short write, and buffered text that cannot
    // be flushed is reported too.
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "%s: write failed\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // All five arguments are required; to build without a UI, pass UI_BINARY as an empty string.
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s OUTDIR DSP_BINARY UI_BINARY VERSION LICENSE_URI\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // The && chain stops at the first failure, and files written before it stay in place.
    const bool ok = writeFile(dir + "/manifest.ttl", manifest(argv[2], argv[3])) &&
                    writeFile(dir + "/vocal_enhancer.ttl", description(argv[4], argv[5], *argv[3] != 0)) &&
                    writeFile(dir + "/presets.ttl", presets());
    return ok ? 0 : 1;
}
