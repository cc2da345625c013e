// vocal-enhancer render in three parts: planning (the options, the inputs,
// the output names and the checks made before anything runs), running (each
// file through its own plug-in instance and the host's stages around it, many
// files on a pool of threads) and reporting (the table and the JSON).
#pragma once

#include "host/audio_io.h"
#include "host/chain.h"
#include "host/level_report.h"
#include "host/options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vehost {

// ------------------------------------------------------------------ planning

extern const char* const kRenderUsage;

struct RenderOptions {
    std::string formatName, bitDepth, dryPath;
    int channels = 0; // 0: as the input
    double tailSeconds = 0.0;
    bool native = false;
    bool engineNative = false; // --engine-rate native: the chain at the input's rate
    Dither dither = Dither::kAuto;
    bool normalize = false;
    double target = -16.0; // LUFS
    double ceiling = -1.0; // dBTP
    bool inputLevel = false;
    double inputTarget = -23.0; // LUFS, --input-level
    int outRate = 0;            // --rate; 0: the input's
    bool json = false;          // --report json
    bool measure = true;        // false: --report none
    std::string picture;        // --report-png FILE, or a folder ending in / for a batch
    bool quiet = false;
};

// What the picture of a render shows, collected while it runs: levels over
// time in windows of `window` seconds (RMS of the channels' mean, dBFS),
// the gate's gain and the compressor's gain reduction from the plug-in's
// meter values (dB, the lowest gain in each window), and the long-term
// power spectra of the input and the output (kSpectrumBins bins from 0 to
// half the rate, dB).
struct RenderTrace {
    static constexpr int kSpectrumSize = 4096;
    static constexpr double kWindow = 0.05;
    std::vector<float> inputDb, outputDb, gateDb, compressorDb;
    std::vector<float> inputSpectrum, outputSpectrum;
    int rate = 0, outRate = 0;
};

// One file to render: IN (or the demo) to OUT.
struct RenderJob {
    std::string input, output;
    bool demo = false;
    sf_count_t frames = 0; // of the input, for the progress; 0 when unknown
    int rate = 0;          // of the input; 0 when unknown
};

// What a render gives: its levels and warnings, or the error that ended it.
struct RenderResult {
    std::string input, output;
    bool ok = false;
    int code = 0;
    std::string error;
    int format = 0, channels = 0, rate = 0;
    sf_count_t frames = 0;
    Levels in, out;
    bool normalized = false;
    double gainDb = 0.0;
    bool gainLimited = false;
    double limitedDb = 0.0;      // the most the limiter took off
    double limitedPercent = 0.0; // of the time, more than 0.1 dB
    bool inputAdjusted = false;  // --input-level
    double inputGainDb = 0.0;
    uint64_t nonFinite = 0, hot = 0; // input samples: NaN or infinite; beyond +6 dBFS
    long voicedBlocks = 0, closedBlocks = 0;
    bool gateWatched = false;
    std::vector<std::string> warnings;
    RenderTrace trace; // with --report-png
};

struct RenderPlan {
    RenderOptions options;
    bool batch = false; // --out-dir: many files, a table
    std::vector<RenderJob> jobs;
    // Inputs refused while planning (a batch goes on without them).
    std::vector<RenderResult> refused;
    int threads = 1;
};

// The render options from the command line; a bad one is a usage error.
RenderOptions renderOptions(const ParsedArgs& args);
// IN OUT or --demo [OUT]: one job, every check made (usage errors thrown).
// Answers false after printing the usage when no operand is given.
bool planSingle(const ParsedArgs& args, const RenderOptions& options, RenderPlan& plan);
// IN... --out-dir DIR: the inputs expanded (folders, patterns), their
// output names, the files refused.
RenderPlan planBatch(const ParsedArgs& args, const RenderOptions& options);

// ------------------------------------------------------------------- running

// One render with its own plug-in instance. Throws Failure; warnings go into
// the result, not to the terminal.
RenderResult renderOne(const ParsedArgs& args, const RenderOptions& o, const RenderJob& job,
                       ChainProgress* progress);
// The plan's jobs, one at a time or on plan.threads threads, with a progress
// bar on a terminal; the results in the plan's order, refused inputs first.
// An interrupt ends it with interruptedError().
std::vector<RenderResult> runPlan(const ParsedArgs& args, const RenderPlan& plan);

// ----------------------------------------------------------------- reporting

// The picture of a render as a PNG (cairo): 1200 x 600.
void drawRenderPicture(const std::string& path, const RenderResult& r);

// One render's report as a JSON object.
std::string reportJson(const RenderResult& r);
// The report of one render as text, and its warnings; of a batch, the table,
// the warnings and the failures. Answers the exit status.
int reportSingle(const RenderPlan& plan, const RenderResult& r);
int reportBatch(const RenderPlan& plan, const std::vector<RenderResult>& results);

} // namespace vehost
