// Running a render: each file through its own plug-in instance between the
// host's stages (the dry copy, the meters, the normalization), many files on
// a pool of threads with one progress bar.
#include "host/render.h"

#include "contract/meter_listener.h"
#include "host/audio_format.h"
#include "host/progress.h"
#include "host/session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

namespace vehost {

namespace {

// A block counts as voice when its input level is within 20 dB of the
// loudest block's (and above -60 dBFS), as a pause otherwise; a gate gain
// below 0.1 (-20 dB) counts as closed.
constexpr float kVoicedBelowLoudest = 0.1f;
constexpr float kVoicedFloor = 0.001f;
constexpr float kGateClosed = 0.1f;
// The share of voiced blocks with the gate closed from which a render warns.
constexpr double kGateClosedWarning = 0.5;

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

} // namespace

RenderResult renderOne(const ParsedArgs& args, const RenderOptions& o, const RenderJob& job,
                       ChainProgress* progress) {
    const bool demo = job.demo;
    const std::string& inPath = job.input;
    const std::string& outPath = job.output;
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

namespace {

// One file, with a bar of its seconds for files of 5 s and longer.
RenderResult runSingle(const ParsedArgs& args, const RenderPlan& plan) {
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
    const RenderJob& job = plan.jobs.front();
    Bar bar(!plan.options.quiet);
    bar.rate = job.rate > 0 ? job.rate : 1 << 30; // unknown: no bar
    RenderResult r = renderOne(args, plan.options, job, &bar);
    bar.bar.finish();
    return r;
}

} // namespace

std::vector<RenderResult> runPlan(const ParsedArgs& args, const RenderPlan& plan) {
    installSignalHandlers();
    if (!plan.batch)
        return {runSingle(args, plan)};
    const std::vector<RenderJob>& work = plan.jobs;
    const int jobs = plan.threads;
    const bool quiet = plan.options.quiet;
    const RenderOptions& o = plan.options;
    std::vector<RenderResult> results = plan.refused;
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
                done[i] = renderOne(args, o, work[i], &counter);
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
    for (const RenderJob& j : work)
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
    return results;
}

} // namespace vehost
