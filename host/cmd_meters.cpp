// vocal-enhancer meters: the meter values the plug-in delivers to its panel
// during a render, one CSV row per delivery.
#include "host/chain.h"
#include "host/commands.h"
#include "host/progress.h"
#include "host/session.h"

#include <cmath>
#include <cstdio>

namespace vehost {

namespace {

// Runs the input or the demo signal through the plug-in and records as CSV the meter values that
// arrive meanwhile. A listener fills a capture shared with the sink; after a block the sink turns
// what has arrived into a row and empties the capture for the next one. Rows gather in memory and
// are written in larger pieces, to standard output or to an output file that is completed by a
// final commit.
class CsvSink : public ChainSink {
  public:
    // The file is created here, before the render, so an unusable path fails before time is spent
    // on processing. The header only enters the buffer and is written with the first flush.
    CsvSink(MeterCapture& capture, const std::string& path) : capture_(capture), path_(path) {
        if (path != "-") {
            std::string error;
            if (!out_.create(path, error))
                runtimeError(error);
        }
        // The header follows the order of kMeterTable while the rows count through the capture's
        // indices, so both must keep the same order for the columns to match.
        text_ = "samples";
        for (const MeterInfo& meter : kMeterTable)
            text_ += std::string(",") + meter.name;
        text_ += "\n";
    }
    // afterBlock is given no position, so the start of the block is remembered here for its row.
    void beforeBlock(sf_count_t position) override { blockStart_ = position; }
    void afterBlock() override {
        // A block without deliveries leaves no row, so the sample positions in the first column
        // may jump by more than one block.
        if (!capture_.any)
            return;
        char cell[32];
        text_ += std::to_string(blockStart_);
        for (int k = 0; k < kMeterCount; ++k) {
            // The comma is written whether or not the meter arrived, which keeps the number of
            // columns constant. If the first and third meters arrive as 0.5 and 0.25 in the block
            // at 512, the row starts 512,0.5,,0.25 and goes on with bare commas.
            text_ += ',';
            if (capture_.present[k]) {
                // Nine significant digits are enough to read the same float back.
                std::snprintf(cell, sizeof cell, "%.9g", double(capture_.values[k]));
                text_ += cell;
            }
        }
        text_ += '\n';
        ++rows_;
        // Without this the next block would repeat these values as if they had been delivered
        // again.
        capture_.clear();
        flush(false);
    }
    // The processed audio is dropped; the render is made for its meter values alone.
    void output(const float*, const float*, int) override {}
    // Must be called once the chain has ended: there is no destructor to write what is still
    // buffered, so the last rows would be lost without it.
    void commit() {
        flush(true);
        std::string error;
        if (path_ == "-")
            std::fflush(stdout);
        else if (!out_.commit(error))
            runtimeError(error);
    }
    size_t rows() const { return rows_; }

  private:
    // Unless forced, waits for 64 KiB of text: 65535 bytes stay in memory, 65536 are written.
    void flush(bool force) {
        if (!force && text_.size() < 65536)
            return;
        std::string error;
        if (path_ == "-") {
            // A short write counts as a failure, so a truncated table is not reported as a
            // success.
            if (std::fwrite(text_.data(), 1, text_.size(), stdout) != text_.size())
                runtimeError("cannot write to standard output");
        } else if (!out_.write(text_.data(), text_.size(), error)) {
            runtimeError(error);
        }
        text_.clear();
    }

    // Shared with the listener that fills it; held by reference, so it must outlive the sink.
    MeterCapture& capture_;
    std::string path_;
    OutputFile out_;
    std::string text_;
    size_t rows_ = 0;
    sf_count_t blockStart_ = 0;
};

class SecondsProgress : public ChainProgress {
  public:
    SecondsProgress(ProgressBar& bar, int rate) : bar_(bar), rate_(rate) {}
    // The counts are divided by the rate given to the constructor: at 44100, 66150 of 132300
    // frames show as "1.5 / 3.0 s" and half a bar. An empty input counts as complete, which avoids
    // dividing by zero.
    void advance(sf_count_t done, sf_count_t total) override {
        char detail[64];
        std::snprintf(detail, sizeof detail, "%.1f / %.1f s", double(done) / rate_, double(total) / rate_);
        bar_.update(total > 0 ? double(done) / double(total) : 1.0, detail);
    }

  private:
    ProgressBar& bar_;
    int rate_;
};

} // namespace

int cmdMeters(int argc, char** argv) {
    const ParsedArgs args = parseCommand(
        argc, argv, 2,
        withCommon({{"csv", 0, true}, {"demo", 0, false}, {"tail", 't', true}, {"native-rate", 0, false}}));
    if (args.has("help")) {
        std::printf("Usage: vocal-enhancer meters [OPTIONS] IN --csv OUT.csv\n"
                    "       vocal-enhancer meters [OPTIONS] --demo --csv OUT.csv\n"
                    "Processes IN (or the demo signal) and writes the meter values the plug-in\n"
                    "delivers to its panel: one row per delivery, with the time in samples at the\n"
                    "plug-in's rate (where the block whose processing delivered them starts) and the\n"
                    "17 meters -1 .. -17 (inputLevel .. levelChange); a meter not sent in that\n"
                    "delivery is left empty. OUT \"-\" is standard output.\n"
                    "  -t, --tail SECONDS   silence processed after the input (default 0)\n"
                    "      --native-rate    run the plug-in at the input's rate instead of 44100 Hz\n\n%s",
                    kCommonHelp);
        return 0;
    }
    const bool demo = args.has("demo");
    if (!args.has("csv"))
        usageError("meters needs --csv OUT");
    // The demo replaces the input file, so it allows no operand; otherwise exactly one is
    // required, and operands[0] is read below on that basis.
    if (demo ? !args.operands.empty() : args.operands.size() != 1)
        usageError(demo ? "meters --demo takes no input file" : "meters needs one input file (or --demo)");
    const std::string inPath = demo ? "" : args.operands[0];
    const std::string csvPath = args.value("csv");
    // The demo has no input to protect, and "-" names standard output rather than a file.
    if (!demo && csvPath != "-" && sameFile(inPath, csvPath))
        usageError("refusing to overwrite the input file " + inPath);
    checkNotDirectory(csvPath);
    const double tailSeconds = floatOption(args, "tail", 0.0, 0.0, 3600.0);

    Session s;
    // Opened before the plug-in is loaded, because the plug-in's rate is derived from the
    // source's.
    std::unique_ptr<Source> source = openSource(demo, inPath);
    const bool native = args.has("native-rate");
    loadPlugin(s, args, float(pluginRateFor(source->sampleRate(), native)));
    applyState(s, args);
    if (native)
        warnNativeRate(s, *source);

    // Declared before the listener and the sink, which both refer to it, so that it is destroyed
    // after them.
    MeterCapture capture;
    MeterListenerScope listening(s.plugin, capture);
    installSignalHandlers();
    CsvSink sink(capture, csvPath);
    // The bar appears for inputs of at least five seconds, 220500 frames at 44100 Hz, and not in
    // quiet mode.
    ProgressBar bar("metering", !s.quiet && source->frames() >= 5 * source->sampleRate());
    SecondsProgress progress(bar, source->sampleRate());
    // The tail is converted to frames at the source's rate and rounded to the nearest: 0.25 s at
    // 11025 Hz is 2756.25, so 2756.
    runChain(s, *source, sf_count_t(std::llround(tailSeconds * source->sampleRate())), sink, &progress);
    bar.finish();
    sink.commit();
    // With "-" the CSV itself goes to standard output, and this line would end up inside it.
    if (!s.quiet && csvPath != "-")
        std::printf("wrote %s (%zu deliveries)\n", csvPath.c_str(), sink.rows());
    return 0;
}

} // namespace vehost
