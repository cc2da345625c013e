// vocal-enhancer render: audio files (or the demo) through the plug-in,
// one file IN to OUT or many into --out-dir in parallel, each followed by a
// level report (peaks, loudness, clipping, the gate's hold on the voice),
// with an optional loudness normalization after the plug-in.
#include "contract/meter_listener.h"
#include "host/audio_format.h"
#include "host/chain.h"
#include "host/commands.h"
#include "host/level_report.h"
#include "host/progress.h"
#include "host/session.h"

#include <dirent.h>
#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace vehost {

namespace {

const char* const kRenderUsage = "Usage: vocal-enhancer render [OPTIONS] IN OUT\n"
                                 "       vocal-enhancer render [OPTIONS] IN... --out-dir DIR\n"
                                 "       vocal-enhancer render [OPTIONS] --demo [OUT]\n";

// A block counts as voice when its input level is within 20 dB of the
// loudest block's (and above -60 dBFS), as a pause otherwise; a gate gain
// below 0.1 (-20 dB) counts as closed.
constexpr float kVoicedBelowLoudest = 0.1f;
constexpr float kVoicedFloor = 0.001f;
constexpr float kGateClosed = 0.1f;
// The share of voiced blocks with the gate closed from which a render warns.
constexpr double kGateClosedWarning = 0.5;

struct RenderOptions {
    std::string formatName, bitDepth, dryPath;
    int channels = 0; // 0: as the input
    double tailSeconds = 0.0;
    bool native = false;
    Dither dither = Dither::kAuto;
    bool normalize = false;
    double target = -16.0; // LUFS
    double ceiling = -1.0; // dBTP
};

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
    long voicedBlocks = 0, closedBlocks = 0;
    bool gateWatched = false;
    std::vector<std::string> warnings;
};

// The render's sink: the dry copy, the input's levels, the gate's hold on
// the voice, and the output written or spooled for normalization.
class RenderSink : public ChainSink {
  public:
    // `blocks`: how many plug-in blocks the render will have, for the room
    // the gate's record takes.
    RenderSink(int inChannels, int block, size_t blocks, AudioWriter* out, AudioWriter* dry,
               LevelMeter& inMeter, LevelMeter& outMeter, std::FILE* spool, int outChannels,
               MeterCapture* meters)
        : inChannels_(inChannels), outChannels_(outChannels), out_(out), dry_(dry), inMeter_(inMeter),
          outMeter_(outMeter), spool_(spool), meters_(meters), buffer_(size_t(std::max(block, 1 << 14)) * 2) {
        if (meters_ != nullptr)
            gate_.reserve(blocks + 64);
    }
    void input(const float* left, const float* right, int n) override {
        if (dry_ != nullptr)
            dry_->write(left, right, n);
        measure(inMeter_, left, right, n, inChannels_);
    }
    void afterBlock() override {
        constexpr int kInput = -kMeterNumberInputLevel - 1, kGate = -kMeterNumberGateGain - 1;
        if (meters_ == nullptr || !meters_->present[kInput] || !meters_->present[kGate])
            return;
        if (gate_.size() < gate_.capacity())
            gate_.push_back({meters_->values[kInput], meters_->values[kGate]});
        meters_->clear();
    }
    void output(const float* left, const float* right, int n) override {
        if (spool_ != nullptr) {
            const float* samples = interleave(left, right, n, outChannels_);
            if (std::fwrite(samples, sizeof(float) * size_t(outChannels_), size_t(n), spool_) != size_t(n))
                runtimeError("cannot hold the output for normalization (temporary file)");
            outMeter_.add(samples, size_t(n));
            return;
        }
        out_->write(left, right, n);
        outMeter_.add(out_->lastSamples(), size_t(n));
    }

    // Blocks of voice, and of those the blocks with the gate closed.
    void gateHold(long& voiced, long& closed) const {
        float loudest = 0.0f;
        for (const GateBlock& b : gate_)
            loudest = std::max(loudest, b.input);
        const float voice = std::max(kVoicedFloor, loudest * kVoicedBelowLoudest);
        voiced = closed = 0;
        for (const GateBlock& b : gate_)
            if (b.input >= voice) {
                ++voiced;
                closed += b.gain < kGateClosed;
            }
    }

  private:
    struct GateBlock {
        float input, gain;
    };
    const float* interleave(const float* left, const float* right, int n, int channels) {
        for (int i = 0; i < n; ++i) {
            if (channels == 2) {
                buffer_[2 * size_t(i)] = left[i];
                buffer_[2 * size_t(i) + 1] = right[i];
            } else {
                buffer_[size_t(i)] = 0.5f * (left[i] + right[i]);
            }
        }
        return buffer_.data();
    }
    void measure(LevelMeter& meter, const float* left, const float* right, int n, int channels) {
        if (channels == 1) {
            meter.add(left, size_t(n));
            return;
        }
        meter.add(interleave(left, right, n, 2), size_t(n));
    }

    int inChannels_, outChannels_;
    AudioWriter* out_;
    AudioWriter* dry_;
    LevelMeter& inMeter_;
    LevelMeter& outMeter_;
    std::FILE* spool_;
    MeterCapture* meters_;
    std::vector<float> buffer_;
    std::vector<GateBlock> gate_;
};

// Frames of the source consumed, for a bar of one file or of a batch.
class FrameCounter : public ChainProgress {
  public:
    explicit FrameCounter(std::atomic<sf_count_t>& done) : done_(done) {}
    void advance(sf_count_t framesDone, sf_count_t) override {
        done_ += framesDone - last_;
        last_ = framesDone;
    }

  private:
    std::atomic<sf_count_t>& done_;
    sf_count_t last_ = 0;
};

std::string clipAdvice(const RenderResult& r) {
    return std::to_string(r.out.clipped) + " samples clip in the output (" + describeFormat(r.format) +
           "): lower the output gain (--set OutGain=-3dB), normalize under a ceiling (--normalize -16 "
           "--ceiling -1), or write floating point (--bit-depth float)";
}

// One render, IN (or the demo) to OUT, with its own plug-in instance.
// Throws Failure; warnings go into the result, not to the terminal.
RenderResult renderOne(const ParsedArgs& args, const RenderOptions& o, bool demo, const std::string& inPath,
                       const std::string& outPath, ChainProgress* progress) {
    RenderResult r;
    r.input = demo ? "the demo signal" : inPath;
    r.output = outPath;
    std::unique_ptr<Source> source = openSource(demo, inPath);
    r.channels = o.channels ? o.channels : source->channels();
    r.rate = source->sampleRate();
    std::string error;
    if (!chooseOutputFormat(outPath, o.formatName, o.bitDepth, source->format(), r.channels, r.rate, r.format,
                            error))
        usageError(error);

    Session s;
    loadPlugin(s, args, float(pluginRateFor(r.rate, o.native)));
    applyState(s, args);
    if (o.native && r.rate != kTunedSampleRate)
        r.warnings.push_back(source->name() + " is at " + std::to_string(r.rate) +
                             " Hz; it is processed as it is (--native-rate), but the chain's time constants "
                             "are tuned for 44100 Hz");

    // The meter values tell how long the gate held the voice back; a
    // plug-in without them is rendered all the same.
    MeterCapture capture;
    MeterListener listener{&MeterCapture::deliver, &capture};
    const bool listening = s.plugin.dispatch(effVendorSpecific, kVendorMeterListener, 0, &listener) == 1;
    struct Unregister {
        Plugin& p;
        bool active;
        ~Unregister() {
            if (active)
                p.dispatch(effVendorSpecific, kVendorMeterListener, 0, nullptr);
        }
    } unregister{s.plugin, listening};
    r.gateWatched = listening && hasPanelParameters(s.plugin) && s.plugin.getParameter(0) != 0.0f;

    const int block = s.plugin.settings.blockSize;
    const int writeBlock = std::max(block, 1 << 14);
    const bool integer = isIntegerEncoding(r.format);
    std::unique_ptr<AudioWriter> out;
    std::unique_ptr<AudioWriter> dry;
    // Spooled pre-gain output for normalization: a nameless temporary file.
    struct Spool {
        std::FILE* f = nullptr;
        ~Spool() {
            if (f != nullptr)
                std::fclose(f);
        }
    } spool;
    if (o.normalize) {
        spool.f = std::tmpfile();
        if (spool.f == nullptr)
            runtimeError("cannot make a temporary file for normalization");
    } else {
        out = std::make_unique<AudioWriter>(outPath, r.format, r.channels, r.rate, writeBlock, o.dither);
    }
    if (!o.dryPath.empty())
        dry = std::make_unique<AudioWriter>(o.dryPath, r.format, r.channels, r.rate, writeBlock, o.dither);
    LevelMeter inMeter(source->channels(), r.rate, false);
    LevelMeter firstMeter(r.channels, r.rate, integer && !o.normalize);
    const sf_count_t tailFrames = sf_count_t(std::llround(o.tailSeconds * r.rate));
    const double pluginFrames =
        double(source->frames() + tailFrames) * double(s.plugin.settings.sampleRate) / double(r.rate);
    RenderSink sink(source->channels(), block, size_t(pluginFrames / block) + 2, out.get(), dry.get(),
                    inMeter, firstMeter, spool.f, r.channels,
                    listening && r.gateWatched ? &capture : nullptr);
    runChain(s, *source, tailFrames, sink, progress);
    r.in = inMeter.levels();
    sink.gateHold(r.voicedBlocks, r.closedBlocks);

    if (o.normalize) {
        const Levels before = firstMeter.levels();
        if (!std::isfinite(before.loudness))
            runtimeError("cannot normalize " + r.input + ": the output is too quiet to measure its loudness");
        r.normalized = true;
        r.gainDb = o.target - before.loudness;
        if (before.truePeakDb + r.gainDb > o.ceiling) {
            r.gainDb = o.ceiling - before.truePeakDb;
            r.gainLimited = true;
        }
        const float gain = float(std::pow(10.0, r.gainDb / 20.0));
        out = std::make_unique<AudioWriter>(outPath, r.format, r.channels, r.rate, writeBlock, o.dither);
        LevelMeter finalMeter(r.channels, r.rate, integer);
        std::rewind(spool.f);
        std::vector<float> frames(size_t(writeBlock) * size_t(r.channels));
        std::vector<float> left(static_cast<size_t>(writeBlock)), right(static_cast<size_t>(writeBlock));
        for (;;) {
            if (interrupted())
                interruptedError();
            const size_t n =
                std::fread(frames.data(), sizeof(float) * size_t(r.channels), size_t(writeBlock), spool.f);
            if (n == 0)
                break;
            for (size_t i = 0; i < n; ++i) {
                left[i] = frames[i * size_t(r.channels)];
                right[i] = frames[i * size_t(r.channels) + size_t(r.channels - 1)];
            }
            out->write(left.data(), right.data(), int(n), gain);
            finalMeter.add(out->lastSamples(), n);
        }
        r.out = finalMeter.levels();
        if (r.gainLimited)
            r.warnings.push_back("the gain for " + decibelText(o.target) + " LUFS was lowered to " +
                                 decibelText(r.gainDb) + " dB to keep the true peak under the --ceiling of " +
                                 decibelText(o.ceiling) + " dBTP; the output is quieter than the target");
    } else {
        r.out = firstMeter.levels();
    }
    out->commit();
    if (dry)
        dry->commit();
    r.frames = out->frames();
    if (r.out.clipped > 0)
        r.warnings.push_back(clipAdvice(r));
    if (r.gateWatched && r.voicedBlocks > 0 &&
        double(r.closedBlocks) >= kGateClosedWarning * double(r.voicedBlocks))
        r.warnings.push_back("the gate kept " +
                             std::to_string(int(std::lround(100.0 * r.closedBlocks / r.voicedBlocks))) +
                             "% of the voiced input closed (the input peaks at " + decibelText(r.in.peakDb) +
                             " dBFS): lower its threshold below the voice's level (--set GteThres=-50dB), or "
                             "turn it off (--set GteONOFF=off)");
    reportHostCalls(s);
    r.ok = true;
    return r;
}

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

RenderOptions renderOptions(const ParsedArgs& args) {
    RenderOptions o;
    o.formatName = args.value("format");
    o.bitDepth = args.value("bit-depth");
    o.dryPath = args.value("dry");
    o.channels = int(intOption(args, "channels", 0, 1, 2));
    o.tailSeconds = floatOption(args, "tail", 0.0, 0.0, 3600.0);
    o.native = args.has("native-rate");
    o.normalize = args.has("normalize");
    o.target = floatOption(args, "normalize", -16.0, -70.0, 0.0);
    o.ceiling = floatOption(args, "ceiling", -1.0, -30.0, 0.0);
    if (args.has("ceiling") && !o.normalize)
        usageError("--ceiling goes with --normalize LUFS");
    const std::string dither = lower(args.value("dither", "auto"));
    if (dither == "tpdf")
        o.dither = Dither::kTpdf;
    else if (dither == "none")
        o.dither = Dither::kNone;
    else if (dither != "auto")
        usageError("invalid --dither \"" + args.value("dither") + "\": expected tpdf or none");
    const std::string report = args.value("report", "text");
    if (report != "text" && report != "json")
        usageError("invalid --report \"" + report + "\": expected text or json");
    return o;
}

// ------------------------------------------------------------------ batch

bool isAudioName(const std::string& name) {
    static const char* const kExtensions[] = {".wav", ".wave", ".aif", ".aiff", ".aifc", ".flac", ".ogg",
                                              ".oga", ".opus", ".caf", ".w64",  ".rf64", ".au",   ".snd",
                                              ".mp3", ".voc",  ".sd2", ".nist", ".sph",  ".paf",  ".iff"};
    const std::string ext = extensionOf(name);
    return std::find_if(std::begin(kExtensions), std::end(kExtensions),
                        [&](const char* e) { return ext == e; }) != std::end(kExtensions);
}

// The inputs the operands name: files as they are, the audio files of a
// folder (not its subfolders), the files a glob pattern matches.
std::vector<std::string> expandInputs(const std::vector<std::string>& operands,
                                      std::vector<RenderResult>& failures) {
    std::vector<std::string> inputs;
    for (const std::string& operand : operands) {
        struct stat st {};
        if (::stat(operand.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::vector<std::string> found;
            if (DIR* d = ::opendir(operand.c_str())) {
                while (dirent* e = ::readdir(d)) {
                    const std::string name = e->d_name;
                    const std::string full = operand + (operand.back() == '/' ? "" : "/") + name;
                    struct stat fs {};
                    if (name[0] != '.' && isAudioName(name) && ::stat(full.c_str(), &fs) == 0 &&
                        S_ISREG(fs.st_mode))
                        found.push_back(full);
                }
                ::closedir(d);
            }
            std::sort(found.begin(), found.end());
            if (found.empty()) {
                RenderResult r;
                r.input = operand;
                r.error = "no audio files in the folder " + operand;
                failures.push_back(r);
            }
            inputs.insert(inputs.end(), found.begin(), found.end());
            continue;
        }
        if (::stat(operand.c_str(), &st) != 0 && operand.find_first_of("*?[") != std::string::npos) {
            glob_t g{};
            const int result = ::glob(operand.c_str(), 0, nullptr, &g);
            size_t matched = 0;
            if (result == 0)
                for (size_t i = 0; i < g.gl_pathc; ++i) {
                    struct stat fs {};
                    if (::stat(g.gl_pathv[i], &fs) == 0 && S_ISREG(fs.st_mode)) {
                        inputs.push_back(g.gl_pathv[i]);
                        ++matched;
                    }
                }
            ::globfree(&g);
            if (matched == 0) {
                RenderResult r;
                r.input = operand;
                r.error = "no file matches " + operand;
                failures.push_back(r);
            }
            continue;
        }
        inputs.push_back(operand);
    }
    return inputs;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int renderBatch(const ParsedArgs& args, const RenderOptions& o) {
    const std::string outDir = args.value("out-dir");
    struct stat st {};
    if (::stat(outDir.c_str(), &st) != 0 && ::mkdir(outDir.c_str(), 0777) != 0)
        runtimeError("cannot make the folder " + outDir + ": " + std::strerror(errno));
    if (::stat(outDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        runtimeError("--out-dir " + outDir + " is not a folder");
    if (args.operands.empty())
        usageError("render --out-dir needs at least one input (files, folders or patterns)");
    if (args.has("demo") || args.has("dry"))
        usageError("--demo and --dry render one file; they do not go with --out-dir");
    const long cores = long(std::max(1u, std::thread::hardware_concurrency()));
    const int jobs = int(intOption(args, "jobs", cores, 1, 256));
    const std::string suffix = args.value("suffix");
    if (suffix.find('/') != std::string::npos)
        usageError("invalid --suffix \"" + suffix + "\": it is added to file names and cannot hold a /");
    const bool quiet = args.has("quiet");

    std::vector<RenderResult> results;
    const std::vector<std::string> inputs = expandInputs(args.operands, results);
    struct Job {
        std::string input, output;
        sf_count_t frames = 0;
    };
    std::vector<Job> work;
    for (const std::string& in : inputs) {
        if (in == "-") {
            RenderResult refused;
            refused.input = "standard input";
            refused.error = "standard input has no name to keep: render it alone, IN - OUT";
            results.push_back(refused);
            continue;
        }
        std::string base = baseName(in);
        const std::string ext = extensionOf(base);
        const std::string stem = ext.empty() ? base : base.substr(0, base.size() - ext.size());
        const std::string outExt = o.formatName.empty() ? ext : "." + lower(o.formatName);
        const std::string out = outDir + (outDir.back() == '/' ? "" : "/") + stem + suffix + outExt;
        RenderResult refused;
        refused.input = in;
        refused.output = out;
        if (in == out || sameFile(in, out))
            refused.error = "refusing to overwrite the input file (choose another --out-dir or a --suffix)";
        for (const Job& j : work)
            if (j.output == out)
                refused.error = "its output " + out + " is also the output of " + j.input;
        if (!refused.error.empty()) {
            results.push_back(refused);
            continue;
        }
        Job job{in, out, 0};
        SF_INFO info{};
        if (SNDFILE* f = sf_open(in.c_str(), SFM_READ, &info)) {
            job.frames = info.frames;
            sf_close(f);
        }
        work.push_back(job);
    }

    installSignalHandlers();
    std::vector<RenderResult> done(work.size());
    std::vector<std::atomic<sf_count_t>> progressFrames(work.size());
    std::atomic<size_t> next{0};
    std::atomic<int> finished{0};
    const auto worker = [&] {
        for (;;) {
            const size_t i = next++;
            if (i >= work.size())
                return;
            FrameCounter counter(progressFrames[i]);
            try {
                done[i] = renderOne(args, o, false, work[i].input, work[i].output, &counter);
            } catch (const Failure& f) {
                done[i].input = work[i].input;
                done[i].output = work[i].output;
                done[i].code = f.code;
                done[i].error = f.message;
            } catch (const std::exception& e) {
                done[i].input = work[i].input;
                done[i].output = work[i].output;
                done[i].code = kExitRuntime;
                done[i].error = e.what();
            }
            ++finished;
        }
    };
    sf_count_t totalFrames = 0;
    for (const Job& j : work)
        totalFrames += j.frames;
    {
        ProgressBar bar("rendering", !quiet);
        std::vector<std::thread> threads;
        for (int t = 0; t < std::min<int>(jobs, int(work.size())); ++t)
            threads.emplace_back(worker);
        while (finished.load() < int(work.size())) {
            sf_count_t sum = 0;
            for (auto& f : progressFrames)
                sum += f.load();
            char detail[64];
            std::snprintf(detail, sizeof detail, "%d of %zu files", finished.load(), work.size());
            bar.update(totalFrames > 0 ? double(sum) / double(totalFrames) : 0.0, detail);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (std::thread& t : threads)
            t.join();
        bar.finish();
    }
    if (interrupted())
        interruptedError();
    results.insert(results.end(), done.begin(), done.end());

    int failed = 0;
    for (const RenderResult& r : results)
        failed += !r.ok;
    if (args.value("report") == "json") {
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

} // namespace

int cmdRender(int argc, char** argv) {
    const ParsedArgs args = parseCommand(argc, argv, 2,
                                         withCommon({{"demo", 0, false},
                                                     {"format", 'f', true},
                                                     {"bit-depth", 'd', true},
                                                     {"channels", 'c', true},
                                                     {"tail", 't', true},
                                                     {"dry", 0, true},
                                                     {"native-rate", 0, false},
                                                     {"dither", 0, true},
                                                     {"normalize", 0, true},
                                                     {"ceiling", 0, true},
                                                     {"report", 0, true},
                                                     {"out-dir", 'o', true},
                                                     {"jobs", 'j', true},
                                                     {"suffix", 0, true}}));
    if (args.has("help")) {
        std::printf("%s"
                    "Processes IN through the plug-in into OUT, or each IN into the folder --out-dir\n"
                    "(IN may be a folder, for its audio files, or a pattern such as 'takes/*.wav');\n"
                    "--demo renders the built-in demo signal (default OUT demo-enhanced.wav).\n"
                    "OUT is written to a temporary file and renamed when complete; IN is never\n"
                    "overwritten; IN \"-\" reads standard input, OUT \"-\" writes standard output\n"
                    "(with --format). An OUT that is a device or FIFO is written in place (with\n"
                    "--format); an OUT that is a symbolic link is written through: its target\n"
                    "gets the result. A pipe is read to its end, whatever length its header gives.\n"
                    "Mono input feeds both plug-in inputs and is written as mono.\n"
                    "Input at another rate than 44100 Hz is converted to 44100 Hz for the plug-in\n"
                    "and back (libsoxr, very high quality, lined up with the input to the sample).\n"
                    "After each render a report gives the input's and output's peak, true peak,\n"
                    "loudness and the samples that clip in the output format.\n"
                    "\n"
                    "Output options:\n"
                    "  -f, --format NAME    output format (wav, aiff, flac, ogg, caf, w64, ...);\n"
                    "                       default: from OUT's extension\n"
                    "  -d, --bit-depth D    8, 16, 24, 32, float or double (default: the input's)\n"
                    "  -c, --channels N     1 or 2 output channels (default: the input's)\n"
                    "  -t, --tail SECONDS   silence processed after the input (default 0)\n"
                    "      --dither tpdf|none  for integer output: rounding to the nearest step after\n"
                    "                       triangular dither of one step, or without (default: tpdf\n"
                    "                       for 16 bits and fewer, none for 24 and 32)\n"
                    "      --native-rate    run the plug-in at the input's own rate (no conversion;\n"
                    "                       the chain then sounds different away from 44100 Hz)\n"
                    "      --normalize LUFS one gain after the plug-in to reach this integrated\n"
                    "                       loudness (EBU R128)\n"
                    "      --ceiling DBTP   with --normalize: the highest true peak allowed\n"
                    "                       (default -1); the gain is lowered to fit\n"
                    "      --report json    the report as JSON on standard output\n"
                    "      --demo           render the built-in demo signal\n"
                    "      --dry FILE       also write the unprocessed input to FILE, for comparison\n"
                    "\n"
                    "Many files:\n"
                    "  -o, --out-dir DIR    render every IN into DIR under its own name\n"
                    "  -j, --jobs N         files rendered at once (default: the number of cores)\n"
                    "      --suffix TEXT    added to each name before its extension (\"-enhanced\")\n"
                    "\n%s",
                    kRenderUsage, kCommonHelp);
        return 0;
    }
    const RenderOptions o = renderOptions(args);
    if (args.has("out-dir"))
        return renderBatch(args, o);
    if (args.has("jobs") || args.has("suffix"))
        usageError("--jobs and --suffix go with --out-dir DIR");

    const bool demo = args.has("demo");
    if (!demo && args.operands.empty()) {
        std::fprintf(stderr, "%sRun 'vocal-enhancer render --help' for the options.\n", kRenderUsage);
        return kExitUsage;
    }
    std::string inPath, outPath;
    if (demo) {
        if (args.operands.size() > 1)
            usageError("render --demo takes one file, OUT");
        outPath = args.operands.empty() ? "demo-enhanced.wav" : args.operands[0];
    } else {
        if (args.operands.size() > 2) {
            struct stat st {};
            if (::stat(args.operands.back().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                usageError("render takes one IN and one OUT; to render many files into the folder " +
                           args.operands.back() + " use --out-dir " + args.operands.back());
        }
        if (args.operands.size() != 2)
            usageError("render needs IN and OUT (to render the built-in demo use --demo OUT)");
        inPath = args.operands[0];
        outPath = args.operands[1];
        if (inPath != "-" && (inPath == outPath || sameFile(inPath, outPath)))
            usageError("refusing to overwrite the input file " + inPath + ": choose another OUT");
        if (args.has("dry") && sameFile(inPath, args.value("dry")))
            usageError("refusing to overwrite the input file " + inPath + ": choose another --dry FILE");
    }
    checkNotDirectory(outPath);
    if (outPath == "-" && o.formatName.empty())
        usageError("writing to standard output needs --format (wav, flac, aiff, ...)");
    if (args.value("dry") == "-")
        usageError("--dry must be a file");
    if (args.has("dry") && args.value("dry") == outPath)
        usageError("--dry and OUT name the same file");
    if (args.has("dry"))
        checkNotDirectory(args.value("dry"));

    installSignalHandlers();
    const bool quiet = args.has("quiet");
    struct Bar : ChainProgress {
        ProgressBar bar;
        int rate = 0;
        explicit Bar(bool enabled) : bar("rendering", enabled) {}
        void advance(sf_count_t done, sf_count_t total) override {
            if (total < 5 * sf_count_t(rate))
                return; // shorter files get no bar
            char detail[64];
            std::snprintf(detail, sizeof detail, "%.1f / %.1f s", double(done) / rate, double(total) / rate);
            bar.update(double(done) / double(total), detail);
        }
    };
    RenderResult r;
    {
        Bar bar(!quiet);
        if (demo) {
            bar.rate = 44100;
        } else if (inPath != "-") {
            SF_INFO info{};
            if (SNDFILE* f = sf_open(inPath.c_str(), SFM_READ, &info)) {
                bar.rate = info.samplerate;
                sf_close(f);
            }
        }
        if (bar.rate <= 0)
            bar.rate = 1 << 30; // unknown: no bar
        r = renderOne(args, o, demo, inPath, outPath, &bar);
        bar.bar.finish();
    }
    std::FILE* reportTo = outPath == "-" ? stderr : stdout;
    if (args.value("report") == "json") {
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

} // namespace vehost
