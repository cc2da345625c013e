// Reporting a render: one file's levels as a table or JSON, a batch as a
// table of every file, the warnings, the failures.
#include "host/render.h"

#include "host/audio_format.h"
#include "host/session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vehost {

namespace {

// Turns finished render results into output for programs or for people. reportSingle and
// reportBatch choose between JSON, built as strings by reportJson and its helpers, and text
// tables; both work from the same RenderResult and change nothing in it. Numbers that JSON cannot
// express become null. A failed result carries little more than its names and its error, so ok has
// to be tested before the measured fields are used. The return values are meant as exit codes.
std::string jsonNumber(double v) {
    // JSON has no notation for infinity or NaN, and a loudness can be such a value when the signal
    // is too quiet to measure.
    if (!std::isfinite(v))
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        // Control characters may not stand raw in a JSON string and are left out. The cast matters
        // where char is signed: the bytes of a UTF-8 name would be negative there and be dropped
        // as well.
        if (static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    return out + "\"";
}

std::string levelsJson(const Levels& l, bool withClipping) {
    std::string s = "{\"peakDbfs\": " + jsonNumber(l.peakDb) +
                    ", \"truePeakDbtp\": " + jsonNumber(l.truePeakDb) +
                    ", \"loudnessLufs\": " + jsonNumber(l.loudness);
    if (withClipping)
        s += ", \"clippedSamples\": " + std::to_string(l.clipped);
    return s + "}";
}

} // namespace

std::string reportJson(const RenderResult& r) {
    std::string s = "{\"input\": " + jsonString(r.input) + ", \"output\": " + jsonString(r.output) +
                    ", \"ok\": " + (r.ok ? "true" : "false");
    // A failed render ends its object here, so a reader finds format, levels and warnings only
    // where ok is true.
    if (!r.ok)
        return s + ", \"error\": " + jsonString(r.error) + "}";
    s += ", \"format\": " + jsonString(describeFormat(r.format)) +
         ", \"channels\": " + std::to_string(r.channels) + ", \"sampleRate\": " + std::to_string(r.rate) +
         ", \"frames\": " + std::to_string(r.frames);
    s += ", \"inputLevels\": " + levelsJson(r.in, false) + ", \"outputLevels\": " + levelsJson(r.out, true);
    if (r.inputAdjusted)
        s += ", \"inputGainDb\": " + jsonNumber(r.inputGainDb);
    if (r.nonFinite > 0 || r.hot > 0)
        s += ", \"inputNonFiniteSamples\": " + std::to_string(r.nonFinite) +
             ", \"inputSamplesAbove6Dbfs\": " + std::to_string(r.hot);
    if (r.normalized)
        s += std::string(", \"normalizeGainDb\": ") + jsonNumber(r.gainDb) +
             ", \"gainLimitedByCeiling\": " + (r.gainLimited ? "true" : "false") +
             ", \"limiterMostReductionDb\": " + jsonNumber(r.limitedDb) +
             ", \"limiterActivePercent\": " + jsonNumber(r.limitedPercent);
    // The count of voiced blocks is the divisor, so a file without voice gets no figure. With 30
    // closed blocks of 120 the value is 25.00.
    if (r.gateWatched && r.voicedBlocks > 0)
        s += ", \"gateClosedOnVoicePercent\": " +
             jsonNumber(100.0 * double(r.closedBlocks) / double(r.voicedBlocks));
    // The array is written even when empty, so a successful result has the key in any case.
    s += ", \"warnings\": [";
    for (size_t i = 0; i < r.warnings.size(); ++i)
        s += (i ? ", " : "") + jsonString(r.warnings[i]);
    return s + "]}";
}

namespace {

void printReport(std::FILE* to, const RenderResult& r, bool measured) {
    std::fprintf(to, "wrote %s (%s, %d %s, %d Hz, %.2f s)\n",
                 r.output == "-" ? "standard output" : r.output.c_str(), describeFormat(r.format).c_str(),
                 r.channels, r.channels == 1 ? "channel" : "channels", r.rate, double(r.frames) / r.rate);
    // Normalization measures the output for its own needs, so its result is shown even with
    // --report none.
    if (!measured && !r.normalized)
        return;
    std::fprintf(to, "          peak dBFS  true peak dBTP  loudness LUFS  clipped samples\n");
    std::fprintf(to, "  input   %9s  %14s  %13s\n", decibelText(r.in.peakDb).c_str(),
                 decibelText(r.in.truePeakDb).c_str(), decibelText(r.in.loudness).c_str());
    std::fprintf(to, "  output  %9s  %14s  %13s  %15llu\n", decibelText(r.out.peakDb).c_str(),
                 decibelText(r.out.truePeakDb).c_str(), decibelText(r.out.loudness).c_str(),
                 static_cast<unsigned long long>(r.out.clipped));
    if (r.inputAdjusted)
        std::fprintf(to, "  input brought to its level with a gain of %s dB\n",
                     decibelText(r.inputGainDb).c_str());
    if (r.normalized)
        std::fprintf(to,
                     "  normalized with a gain of %s dB%s; the limiter took up to %s dB off the peaks "
                     "(%.1f%% of the time)\n",
                     decibelText(r.gainDb).c_str(), r.gainLimited ? " (held back by the ceiling)" : "",
                     decibelText(r.limitedDb).c_str(), r.limitedPercent);
}

} // namespace

int reportSingle(const RenderPlan& plan, const RenderResult& r) {
    const RenderOptions& o = plan.options;
    const bool quiet = o.quiet;
    // When the audio itself goes to standard output, the report must go elsewhere or it would end
    // up inside the audio data.
    std::FILE* reportTo = r.output == "-" ? stderr : stdout;
    // JSON is printed even with --quiet, as it was asked for by name; --quiet silences the text
    // report and the separate warnings.
    if (o.json) {
        std::fprintf(reportTo, "%s\n", reportJson(r).c_str());
    } else if (!quiet) {
        printReport(reportTo, r, o.measure);
        if (!o.dryPath.empty())
            std::fprintf(reportTo, "wrote %s (the unprocessed input)\n", o.dryPath.c_str());
    }
    if (!quiet)
        for (const std::string& w : r.warnings)
            warn(w);
    // There is no failure to report here: renderOne sets ok as its last step, and runPlan lets its
    // errors pass through for a single file.
    return 0;
}

int reportBatch(const RenderPlan& plan, const std::vector<RenderResult>& results) {
    const bool quiet = plan.options.quiet;
    int failed = 0;
    for (const RenderResult& r : results)
        failed += !r.ok;
    if (plan.options.json) {
        std::printf("[\n");
        // The comma goes after every entry but the last, since JSON allows no trailing one.
        for (size_t i = 0; i < results.size(); ++i)
            std::printf("  %s%s\n", reportJson(results[i]).c_str(), i + 1 < results.size() ? "," : "");
        std::printf("]\n");
    } else if (!quiet) {
        // The first column as wide as the longest name.
        int width = 32;
        // A refused folder or pattern has no output name, so its input stands in the first column.
        // The same choice is made for the rows below, which keeps the columns aligned.
        for (const RenderResult& r : results)
            width = std::max(width, int((r.output.empty() ? r.input : r.output).size()));
        std::printf("%-*s  %-6s  %9s  %9s  %9s  %s\n", width, "output", "status", "peak dBTP", "LUFS",
                    "clipped", "notes");
        for (const RenderResult& r : results) {
            if (!r.ok) {
                std::printf("%-*s  %-6s  %9s  %9s  %9s  %s\n", width,
                            (r.output.empty() ? r.input : r.output).c_str(), "failed", "", "", "",
                            r.error.c_str());
                continue;
            }
            const bool measured = plan.options.measure || r.normalized;
            // The strings made inside the call live until the whole printf expression ends, so
            // their c_str() pointers stay valid while it prints.
            std::printf(
                "%-*s  %-6s  %9s  %9s  %9s  %s\n", width, r.output.c_str(), "ok",
                measured ? decibelText(r.out.truePeakDb).c_str() : "-",
                measured ? decibelText(r.out.loudness).c_str() : "-",
                measured ? std::to_string(r.out.clipped).c_str() : "-",
                r.warnings.empty() ? "" : (std::to_string(r.warnings.size()) + " warning(s), below").c_str());
        }
        for (const RenderResult& r : results)
            for (const std::string& w : r.warnings)
                warn(r.output + ": " + w);
        std::printf("%zu of %zu files rendered\n", results.size() - size_t(failed), results.size());
    }
    // Failures go to standard error in every mode, JSON and quiet included, and so do not disturb
    // what is on standard output.
    for (const RenderResult& r : results)
        if (!r.ok)
            std::fprintf(stderr, "%s: %s: %s\n", kProgramName, r.input.c_str(), r.error.c_str());
    // One failure is enough for the runtime exit code; the separate codes kept in the results are
    // not looked at.
    return failed == 0 ? 0 : kExitRuntime;
}

} // namespace vehost
