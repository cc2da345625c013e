// Reporting a render: one file's levels as a table or JSON, a batch as a
// table of every file, the warnings, the failures.
#include "host/render.h"

#include "host/audio_format.h"
#include "host/session.h"

#include <cmath>
#include <cstdio>

namespace vehost {

namespace {

std::string jsonNumber(double v) {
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
    if (!r.ok)
        return s + ", \"error\": " + jsonString(r.error) + "}";
    s += ", \"format\": " + jsonString(describeFormat(r.format)) +
         ", \"channels\": " + std::to_string(r.channels) + ", \"sampleRate\": " + std::to_string(r.rate) +
         ", \"frames\": " + std::to_string(r.frames);
    s += ", \"inputLevels\": " + levelsJson(r.in, false) + ", \"outputLevels\": " + levelsJson(r.out, true);
    if (r.normalized)
        s += std::string(", \"normalizeGainDb\": ") + jsonNumber(r.gainDb) +
             ", \"gainLimitedByCeiling\": " + (r.gainLimited ? "true" : "false");
    if (r.gateWatched && r.voicedBlocks > 0)
        s += ", \"gateClosedOnVoicePercent\": " +
             jsonNumber(100.0 * double(r.closedBlocks) / double(r.voicedBlocks));
    s += ", \"warnings\": [";
    for (size_t i = 0; i < r.warnings.size(); ++i)
        s += (i ? ", " : "") + jsonString(r.warnings[i]);
    return s + "]}";
}

namespace {

void printReport(std::FILE* to, const RenderResult& r) {
    std::fprintf(to, "wrote %s (%s, %d %s, %d Hz, %.2f s)\n",
                 r.output == "-" ? "standard output" : r.output.c_str(), describeFormat(r.format).c_str(),
                 r.channels, r.channels == 1 ? "channel" : "channels", r.rate, double(r.frames) / r.rate);
    std::fprintf(to, "          peak dBFS  true peak dBTP  loudness LUFS  clipped samples\n");
    std::fprintf(to, "  input   %9s  %14s  %13s\n", decibelText(r.in.peakDb).c_str(),
                 decibelText(r.in.truePeakDb).c_str(), decibelText(r.in.loudness).c_str());
    std::fprintf(to, "  output  %9s  %14s  %13s  %15llu\n", decibelText(r.out.peakDb).c_str(),
                 decibelText(r.out.truePeakDb).c_str(), decibelText(r.out.loudness).c_str(),
                 static_cast<unsigned long long>(r.out.clipped));
    if (r.normalized)
        std::fprintf(to, "  normalized with a gain of %s dB%s\n", decibelText(r.gainDb).c_str(),
                     r.gainLimited ? " (lowered to fit the ceiling)" : "");
}

} // namespace

int reportSingle(const RenderPlan& plan, const RenderResult& r) {
    const RenderOptions& o = plan.options;
    const bool quiet = o.quiet;
    std::FILE* reportTo = r.output == "-" ? stderr : stdout;
    if (o.json) {
        std::fprintf(reportTo, "%s\n", reportJson(r).c_str());
    } else if (!quiet) {
        printReport(reportTo, r);
        if (!o.dryPath.empty())
            std::fprintf(reportTo, "wrote %s (the unprocessed input)\n", o.dryPath.c_str());
    }
    if (!quiet)
        for (const std::string& w : r.warnings)
            warn(w);
    return 0;
}

int reportBatch(const RenderPlan& plan, const std::vector<RenderResult>& results) {
    const bool quiet = plan.options.quiet;
    int failed = 0;
    for (const RenderResult& r : results)
        failed += !r.ok;
    if (plan.options.json) {
        std::printf("[\n");
        for (size_t i = 0; i < results.size(); ++i)
            std::printf("  %s%s\n", reportJson(results[i]).c_str(), i + 1 < results.size() ? "," : "");
        std::printf("]\n");
    } else if (!quiet) {
        std::printf("%-32s  %-6s  %9s  %9s  %9s  %s\n", "output", "status", "peak dBTP", "LUFS", "clipped",
                    "notes");
        for (const RenderResult& r : results) {
            if (!r.ok) {
                std::printf("%-32s  %-6s  %9s  %9s  %9s  %s\n",
                            (r.output.empty() ? r.input : r.output).c_str(), "failed", "", "", "",
                            r.error.c_str());
                continue;
            }
            std::printf(
                "%-32s  %-6s  %9s  %9s  %9llu  %s\n", r.output.c_str(), "ok",
                decibelText(r.out.truePeakDb).c_str(), decibelText(r.out.loudness).c_str(),
                static_cast<unsigned long long>(r.out.clipped),
                r.warnings.empty() ? "" : (std::to_string(r.warnings.size()) + " warning(s), below").c_str());
        }
        for (const RenderResult& r : results)
            for (const std::string& w : r.warnings)
                warn(r.output + ": " + w);
        std::printf("%zu of %zu files rendered\n", results.size() - size_t(failed), results.size());
    }
    for (const RenderResult& r : results)
        if (!r.ok)
            std::fprintf(stderr, "%s: %s: %s\n", kProgramName, r.input.c_str(), r.error.c_str());
    return failed == 0 ? 0 : kExitRuntime;
}

} // namespace vehost
