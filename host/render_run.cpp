// Running a render: each file through its own plug-in instance between the
// host's stages (the dry copy, the meters, the normalization), many files on
// a pool of threads with one progress bar.
#include "host/render.h"

#include "contract/engine_rate.h"
#include "contract/meter_listener.h"
#include "host/audio_format.h"
#include "host/limiter.h"
#include "host/loudness.h"
#include "host/output_file.h"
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
// The floor keeps the noise of a nearly silent file from counting as voice: with a loudest block
// of 0.005 the relative limit would be 0.0005, and the floor raises it to 0.001.
constexpr float kVoicedFloor = 0.001f;
constexpr float kGateClosed = 0.1f;
// The share of voiced blocks with the gate closed from which a render warns.
constexpr double kGateClosedWarning = 0.5;

// A mono mix's RMS level in windows, and its long-term power spectrum
// (Hann-windowed frames of RenderTrace::kSpectrumSize, averaged), for the
// picture.
class TraceCollector {
  public:
    // A window holds at least one sample, since a size of 0 would never be reached by the counter.
    // The spectrum may be null, in which case only the levels are collected; otherwise it starts
    // at zero because analyse adds to it.
    TraceCollector(int rate, std::vector<float>* levels, std::vector<float>* spectrum)
        : levels_(levels), spectrum_(spectrum), window_(size_t(std::max(1.0, RenderTrace::kWindow * rate))) {
        if (spectrum_ != nullptr)
            spectrum_->assign(RenderTrace::kSpectrumSize / 2, 0.0f);
    }
    // Energy, count and the partly filled frame carry over between calls, so the result does not
    // depend on how the signal is cut into blocks. A window or frame left incomplete at the end is
    // not used.
    void add(const float* interleaved, size_t frames, int channels) {
        for (size_t i = 0; i < frames; ++i) {
            float x = interleaved[i * size_t(channels)];
            if (channels == 2)
                x = 0.5f * (x + interleaved[i * 2 + 1]);
            if (!std::isfinite(x))
                x = 0.0f;
            energy_ += double(x) * x;
            if (++count_ == window_) {
                // The small addend keeps the logarithm finite and puts digital silence at -120 dB.
                levels_->push_back(float(10.0 * std::log10(energy_ / double(window_) + 1e-12)));
                energy_ = 0.0;
                count_ = 0;
            }
            if (spectrum_ != nullptr) {
                frame_.push_back(x);
                if (frame_.size() == size_t(RenderTrace::kSpectrumSize))
                    analyse();
            }
        }
    }
    // The spectrum as dB, once the signal has ended.
    void finish() {
        if (spectrum_ == nullptr)
            return;
        // Call this once: it replaces the summed power by decibels in place. The divisor is at
        // least 1 for signals shorter than one frame, and the addend gives empty bins -200 dB.
        for (float& p : *spectrum_)
            p = float(10.0 * std::log10(double(p) / std::max(1, frames_) + 1e-20));
    }

  private:
    void analyse();

    // Both vectors belong to the caller and must outlive the collector; renderOne passes those of
    // the result's trace.
    std::vector<float>* levels_;
    std::vector<float>* spectrum_;
    size_t window_, count_ = 0;
    double energy_ = 0.0;
    std::vector<float> frame_;
    int frames_ = 0;
};

// An in-place radix-2 FFT of n (a power of two) complex values.
void fft(std::vector<double>& re, std::vector<double>& im) {
    const size_t n = re.size();
    // Reorders the values by reversed index bits, with j counting in reversed binary beside i. For
    // n = 8, i = 1 gives j = 4 and i = 3 gives j = 6. Swapping only when i < j exchanges a pair
    // once; without the test a second swap would undo the first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    // Joins transforms of half the length into longer ones, doubling until the whole is covered.
    // This works in place because of the reordering above.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * M_PI / double(len);
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const double wr = std::cos(angle * double(k)), wi = std::sin(angle * double(k));
                const size_t a = i + k, b = i + k + len / 2;
                const double xr = re[b] * wr - im[b] * wi, xi = re[b] * wi + im[b] * wr;
                // The lower half is written first, from the old value of a; changing a before that
                // would spoil both results.
                re[b] = re[a] - xr;
                im[b] = im[a] - xi;
                re[a] += xr;
                im[a] += xi;
            }
    }
}

void TraceCollector::analyse() {
    const size_t n = frame_.size();
    std::vector<double> re(n), im(n, 0.0);
    double windowPower = 0.0;
    for (size_t i = 0; i < n; ++i) {
        // The Hann window fades the frame at its ends, which limits the leakage of a strong tone
        // into distant bins.
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n));
        re[i] = frame_[i] * w;
        windowPower += w * w;
    }
    fft(re, im);
    // The upper half of the spectrum mirrors the lower for real input, so it is not read, and the
    // factor 2 makes up for it. Dividing by the window's summed squares takes out the loss caused
    // by the window. The n / 2 bins match the size set in the constructor.
    for (size_t k = 0; k < n / 2; ++k)
        (*spectrum_)[k] += float((re[k] * re[k] + im[k] * im[k]) * 2.0 / windowPower);
    ++frames_;
    frame_.clear();
}

// The source as the plug-in gets it: measured as the file holds it (levels,
// samples that are not numbers or far beyond full scale, the picture's
// trace) and then scaled by the --input-level gain.
class InputStage : public Source {
  public:
    // The meter and the trace may be null and are then skipped. Nothing passed in is owned, so all
    // of it must outlive the stage.
    InputStage(Source& source, float gain, LevelMeter* meter, TraceCollector* trace)
        : source_(source), gain_(gain), meter_(meter), trace_(trace) {}
    int channels() const override { return source_.channels(); }
    int sampleRate() const override { return source_.sampleRate(); }
    int format() const override { return source_.format(); }
    sf_count_t frames() const override { return source_.frames(); }
    std::string name() const override { return source_.name(); }
    // The positions and counts belong to a single pass, so a second one is refused. The pass that
    // measures loudness runs on the wrapped source before this stage exists.
    bool rewind() override { return false; }
    // The order matters: samples are counted, metered and traced first and scaled last, so the
    // report shows the file as it is and not after --input-level.
    sf_count_t read(float* interleaved, sf_count_t count) override {
        const sf_count_t n = source_.read(interleaved, count);
        const size_t samples = size_t(n) * size_t(channels());
        bool clean = true;
        for (size_t i = 0; i < samples; ++i) {
            const float x = interleaved[i];
            if (!std::isfinite(x)) {
                // The sample index is divided by the channels to give a frame: in stereo, sample 5
                // of a block is in frame 2. position_ adds the frames of earlier reads.
                if (nonFinite_++ == 0)
                    firstNonFinite_ = position_ + sf_count_t(i) / channels();
                clean = false;
            } else if (std::fabs(x) > kHot) {
                if (hot_++ == 0)
                    firstHot_ = position_ + sf_count_t(i) / channels();
                hottest_ = std::max(hottest_, std::fabs(x));
            }
        }
        // Samples that are not numbers are measured as silence.
        const float* measured = interleaved;
        // The copy is made only for blocks that need it. One NaN would otherwise spread through
        // the meter's sums and spoil the figures of the whole file.
        if (!clean) {
            cleaned_.assign(interleaved, interleaved + samples);
            for (float& x : cleaned_)
                if (!std::isfinite(x))
                    x = 0.0f;
            measured = cleaned_.data();
        }
        if (meter_ != nullptr)
            meter_->add(measured, size_t(n));
        if (trace_ != nullptr)
            trace_->add(measured, size_t(n), channels());
        if (gain_ != 1.0f)
            for (size_t i = 0; i < samples; ++i)
                interleaved[i] *= gain_;
        position_ += n;
        return n;
    }

    // "3 samples that are not numbers (NaN or infinity), the first at 1.250 s"
    std::vector<std::string> warnings() const {
        // Meant for after the render, when the counts cover everything that was read. A first
        // frame of 110250 at 44100 Hz is printed as 2.500 s.
        std::vector<std::string> w;
        const double rate = sampleRate();
        char at[64];
        if (nonFinite_ > 0) {
            std::snprintf(at, sizeof at, "%.3f s", double(firstNonFinite_) / rate);
            w.push_back(name() + " holds " + std::to_string(nonFinite_) +
                        " samples that are not numbers (NaN or infinity), the first at " + at +
                        "; the report measures them as silence");
        }
        if (hot_ > 0) {
            std::snprintf(at, sizeof at, "%.3f s", double(firstHot_) / rate);
            w.push_back(name() + " holds " + std::to_string(hot_) + " samples above +6 dBFS (the highest +" +
                        decibelText(20.0 * std::log10(double(hottest_))) + " dBFS), the first at " + at +
                        ": lower the input (--input-level -23) before the plug-in");
        }
        return w;
    }
    uint64_t nonFinite() const { return nonFinite_; }
    uint64_t hot() const { return hot_; }

  private:
    // The factor is 10 to the power 6/20.
    static constexpr float kHot = 1.9952623f; // +6 dBFS

    Source& source_;
    float gain_;
    LevelMeter* meter_;
    TraceCollector* trace_;
    std::vector<float> cleaned_;
    sf_count_t position_ = 0, firstNonFinite_ = 0, firstHot_ = 0;
    uint64_t nonFinite_ = 0, hot_ = 0;
    float hottest_ = 0.0f;
};

// Where the plug-in's output goes: converted to --rate, then held for
// normalization or written, measured on the way.
class OutputStage {
  public:
    // Either out or spool is used: with a spool the writer may be null, as in a normalized render.
    // The expected length is the input's converted to the new rate, so 441000 frames at 44100 Hz
    // become 480000 at 48000 Hz. The converter and its buffers exist only when the rates differ.
    OutputStage(int channels, int rate, int outRate, sf_count_t frames, AudioWriter* out, LevelMeter* meter,
                std::FILE* spool, TraceCollector* trace)
        : channels_(channels), out_(out), meter_(meter), spool_(spool), trace_(trace),
          expected_(rate == outRate ? frames : sf_count_t(std::llround(double(frames) * outRate / rate))),
          buffer_(size_t(1 << 15) * 2), left_(size_t(1 << 15)), right_(size_t(1 << 15)) {
        if (rate != outRate) {
            converter_ = std::make_unique<RateConverter>(rate, outRate);
            converted_.resize(size_t(1 << 15) * 2);
            stereo_.resize(size_t(1 << 15) * 2);
        }
    }
    void add(const float* left, const float* right, int n) {
        if (!converter_) {
            deliver(left, right, size_t(n));
            return;
        }
        // Blocks larger than the interleaving buffer are fed in pieces, so no limit is placed on
        // n.
        for (int at = 0; at < n;) {
            const int m = std::min(n - at, int(stereo_.size() / 2));
            for (int i = 0; i < m; ++i) {
                stereo_[2 * size_t(i)] = left[at + i];
                stereo_[2 * size_t(i) + 1] = right[at + i];
            }
            // The converter hands back its frames through the callback, and their number need not
            // match the number fed.
            converter_->feed(stereo_.data(), size_t(m), converted_,
                             [&](const float* p, size_t k) { deliverInterleaved(p, k); });
            at += m;
        }
    }
    // The converter's last frames; as many frames as the input at the new
    // rate (silence makes up a shortfall of the converter at the end).
    void finish() {
        // Feeding no frames tells the converter that the input has ended, so that it gives out
        // what it still holds.
        if (converter_)
            converter_->feed(nullptr, 0, converted_,
                             [&](const float* p, size_t k) { deliverInterleaved(p, k); });
        // These buffers still hold the last converted audio and have to be cleared before they
        // serve as silence.
        std::fill(left_.begin(), left_.end(), 0.0f);
        std::fill(right_.begin(), right_.end(), 0.0f);
        while (delivered_ < expected_)
            deliver(left_.data(), right_.data(),
                    size_t(std::min<sf_count_t>(sf_count_t(left_.size()), expected_ - delivered_)));
    }

  private:
    void deliverInterleaved(const float* p, size_t k) {
        for (size_t at = 0; at < k;) {
            const size_t m = std::min(k - at, left_.size());
            for (size_t i = 0; i < m; ++i) {
                left_[i] = p[2 * (at + i)];
                right_[i] = p[2 * (at + i) + 1];
            }
            deliver(left_.data(), right_.data(), m);
            at += m;
        }
    }
    void deliver(const float* left, const float* right, size_t n) {
        // Anything beyond the expected length is cut off here, so the converter's surplus never
        // reaches the file. Together with the filling in finish this gives the exact length.
        n = size_t(std::min<sf_count_t>(sf_count_t(n), expected_ - delivered_));
        if (n == 0)
            return;
        delivered_ += sf_count_t(n);
        if (spool_ != nullptr) {
            // The spool holds interleaved floats with the output's channel count, the layout that
            // limitedPass reads back. Mono is the mean of both sides: 0.4 and 0.2 give 0.3.
            float* samples = buffer_.data();
            for (size_t i = 0; i < n; ++i) {
                if (channels_ == 2) {
                    samples[2 * i] = left[i];
                    samples[2 * i + 1] = right[i];
                } else {
                    samples[i] = 0.5f * (left[i] + right[i]);
                }
            }
            if (std::fwrite(samples, sizeof(float) * size_t(channels_), n, spool_) != n)
                runtimeError("cannot hold the output for normalization (temporary file)");
            if (meter_ != nullptr)
                meter_->add(samples, n);
            // The trace is not fed from the spool path; renderOne traces the output later, in the
            // pass that writes it with the final gain.
            return;
        }
        out_->write(left, right, int(n));
        // The meter and the trace get the writer's samples, not the plug-in's, so they describe
        // what it wrote.
        if (meter_ != nullptr)
            meter_->add(out_->lastSamples(), n);
        if (trace_ != nullptr)
            trace_->add(out_->lastSamples(), n, channels_);
    }

    int channels_;
    AudioWriter* out_;
    LevelMeter* meter_;
    std::FILE* spool_;
    TraceCollector* trace_;
    sf_count_t expected_, delivered_ = 0;
    std::unique_ptr<RateConverter> converter_;
    std::vector<float> buffer_, left_, right_, converted_, stereo_;
};

// The render's sink: the dry copy, the gate's hold on the voice and the
// meters over time from the plug-in's meter values, the output on to its
// stage.
class RenderSink : public ChainSink {
  public:
    // `blocks`: how many plug-in blocks the render will have, for the room
    // the gate's record takes.
    RenderSink(size_t blocks, AudioWriter* dry, OutputStage& out, MeterCapture* meters, RenderTrace* trace,
               double pluginRate)
        : dry_(dry), out_(out), meters_(meters), trace_(trace), pluginRate_(pluginRate) {
        // The room is taken once, and afterBlock stops recording when it is full, so the record
        // never has to grow while rendering.
        if (meters_ != nullptr)
            gate_.reserve(blocks + 64);
    }
    void input(const float* left, const float* right, int n) override {
        if (dry_ != nullptr)
            dry_->write(left, right, n);
    }
    void beforeBlock(sf_count_t position) override { position_ = position; }
    void afterBlock() override {
        // The meter numbers are negative and count down, while the capture is indexed from 0:
        // number -1 becomes index 0, -2 becomes 1.
        constexpr int kInput = -kMeterNumberInputLevel - 1, kGate = -kMeterNumberGateGain - 1;
        constexpr int kReduction = -kMeterNumberCompGainReduction - 1;
        if (meters_ == nullptr)
            return;
        // A block is recorded only when both values came for it, because gateHold compares the
        // gain with the level of the same block.
        if (meters_->present[kInput] && meters_->present[kGate] && gate_.size() < gate_.capacity())
            gate_.push_back({meters_->values[kInput], meters_->values[kGate]});
        if (trace_ != nullptr) {
            // The block's start in plug-in frames becomes seconds and then a window index. The
            // plug-in's own rate has to be used, as it can differ from the file's.
            const size_t w = size_t(double(position_) / pluginRate_ / RenderTrace::kWindow);
            const auto lowest = [&](std::vector<float>& v, int k) {
                if (!meters_->present[k])
                    return;
                // Windows skipped over are filled with 0 dB, which reads as no reduction.
                if (v.size() <= w)
                    v.resize(w + 1, 0.0f);
                // The value is held at 1e-5 or more, so a fully closed gate shows as -100 dB and
                // not as minus infinity. The smaller value wins, so a window shows its deepest
                // reduction.
                const float db = float(20.0 * std::log10(std::max(1e-5, double(meters_->values[k]))));
                v[w] = std::min(v[w], db);
            };
            lowest(trace_->gateDb, kGate);
            lowest(trace_->compressorDb, kReduction);
        }
        // Clearing makes the present flags speak for the next block alone; otherwise a value not
        // sent again would be counted twice.
        meters_->clear();
    }
    void output(const float* left, const float* right, int n) override { out_.add(left, right, n); }

    // Blocks of voice, and of those the blocks with the gate closed.
    void gateHold(long& voiced, long& closed) const {
        // Two passes are needed, since the limit depends on the loudest block of the whole file.
        // With a loudest of 0.5 the limit is 0.05: a block at 0.06 is voice, one at 0.04 is a
        // pause. An empty record gives 0 for both counts.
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

    AudioWriter* dry_;
    OutputStage& out_;
    MeterCapture* meters_;
    RenderTrace* trace_;
    double pluginRate_;
    sf_count_t position_ = 0;
    std::vector<GateBlock> gate_;
};

// Frames of the source consumed, for a bar of one file or of a batch.
class FrameCounter : public ChainProgress {
  public:
    explicit FrameCounter(std::atomic<sf_count_t>& done) : done_(done) {}
    void advance(sf_count_t framesDone, sf_count_t) override {
        // The calls bring a running total, so only the growth is added: 1000 and then 2500 adds
        // 1000 and then 1500.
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

// The picture's file: --report-png FILE, or in the folder DIR/ the output's
// name with .png for its extension.
std::string picturePathFor(const std::string& picture, const std::string& output) {
    // Without a trailing slash the name is used as given, and an empty one stays empty. For the
    // folder pics/ the output out/a.wav gives pics/a.png.
    if (picture.empty() || picture.back() != '/')
        return picture;
    std::string base = output.substr(output.rfind('/') == std::string::npos ? 0 : output.rfind('/') + 1);
    const std::string ext = extensionOf(base);
    return picture + base.substr(0, base.size() - ext.size()) + ".png";
}

// The integrated loudness of the whole source, in a first pass (NaN and
// infinity as silence); the source is rewound for the render.
double sourceLoudness(Source& source) {
    LevelMeter meter(source.channels(), source.sampleRate(), false);
    std::vector<float> block(size_t(1 << 14) * size_t(source.channels()));
    for (sf_count_t done = 0; done < source.frames();) {
        if (interrupted())
            interruptedError();
        const sf_count_t n = source.read(block.data(), std::min<sf_count_t>(1 << 14, source.frames() - done));
        // A single NaN would make the measured loudness useless, and with it the gain for the
        // whole file.
        for (size_t i = 0; i < size_t(n) * size_t(source.channels()); ++i)
            if (!std::isfinite(block[i]))
                block[i] = 0.0f;
        meter.add(block.data(), size_t(n));
        done += n;
    }
    // The render reads from the same source object, so it has to stand at the start again. A
    // source that cannot go back cannot be used with --input-level.
    if (!source.rewind())
        runtimeError("cannot read " + source.name() + " a second time for --input-level");
    return meter.levels().loudness;
}

// The most the limiter may take off the peaks to reach a loudness target.
constexpr double kMostLimitingDb = 12.0;
// The limiter works to a ceiling this far under the one asked for, so that
// the written true peak stays under it.
constexpr double kCeilingMarginDb = 0.1;

// A pass of the held output through a gain and the limiter: `write`
// receives each limited block (to measure or write it); the limiter's
// figures go into `stats`.
template <typename Write>
void limitedPass(std::FILE* spool, int channels, int rate, double gainDb, double ceilingDb,
                 LimiterStats& stats, Write write) {
    // The limiter takes a linear ceiling: -1 dBTP less the margin is -1.1 dB, or about 0.881.
    TruePeakLimiter limiter(channels, rate, std::pow(10.0, (ceilingDb - kCeilingMarginDb) / 20.0));
    const float gain = float(std::pow(10.0, gainDb / 20.0));
    // Every pass reads the spool from its start. The reposition is also required by C between
    // writing to a stream and reading from it.
    std::rewind(spool);
    constexpr size_t kBlock = 1 << 14;
    std::vector<float> frames(kBlock * size_t(channels)), limited;
    limited.reserve(frames.size() + size_t(channels) * 1024);
    // Collects what the limiter gives out during one call, so that write gets it as one block and
    // not once per callback.
    const auto take = [&](const float* p, size_t n) {
        limited.insert(limited.end(), p, p + n * size_t(channels));
    };
    const auto hand = [&] {
        // The limiter may hold frames back, so a call can leave nothing to hand on.
        if (limited.empty())
            return;
        const size_t n = limited.size() / size_t(channels);
        write(limited.data(), n);
        limited.clear();
    };
    for (;;) {
        if (interrupted())
            interruptedError();
        const size_t n = std::fread(frames.data(), sizeof(float) * size_t(channels), kBlock, spool);
        if (n == 0)
            break;
        limiter.process(frames.data(), n, gain, take);
        hand();
    }
    // Gets the frames still inside the limiter; without this the end of the signal would be
    // missing from the measurement and the file. The figures are taken after it so that they
    // include these frames.
    limiter.finish(take);
    hand();
    stats = limiter.stats();
}

} // namespace

// Renders one job from opening the source to committing the files. Problems leave through
// usageError, runtimeError or an exception and not through r.ok, which the worker in runPlan
// relies on. The session, writers and meters are local to the call, so threads can run it side by
// side.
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
    const int inRate = source->sampleRate();
    r.rate = o.outRate > 0 ? o.outRate : inRate;
    std::string error;
    // The rate and channel count must be settled before this point, as the choice of format takes
    // them into account. The format found here also decides about dither, clipping and the text of
    // the report.
    if (!chooseOutputFormat(outPath, o.formatName, o.bitDepth, source->format(), r.channels, r.rate, r.format,
                            error))
        usageError(error);
    if ((r.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS && r.rate != 8000 && r.rate != 12000 &&
        r.rate != 16000 && r.rate != 24000 && r.rate != 48000)
        usageError("Opus holds 8000, 12000, 16000, 24000 or 48000 Hz, not " + std::to_string(r.rate) +
                   " Hz: convert the output with --rate 48000");

    Session s;
    loadPlugin(s, args, float(pluginRateFor(inRate, o.native || o.engineNative)));
    // The plug-in has to answer 1 to confirm. Going on without that would run the chain at a rate
    // other than the one asked for.
    if (o.engineNative && s.plugin.dispatch(effVendorSpecific, kVendorEngineRate, 1, nullptr) != 1)
        runtimeError(s.plugin.path() + " cannot run its chain at the input's rate (--engine-rate native)");
    applyState(s, args);
    if (o.native && !o.engineNative && inRate != kTunedSampleRate)
        r.warnings.push_back(source->name() + " is at " + std::to_string(inRate) +
                             " Hz; it is processed as it is (--native-rate), but the chain's time constants "
                             "are tuned for 44100 Hz");

    // --input-level: one gain before the plug-in, from a first pass.
    float inputGain = 1.0f;
    if (o.inputLevel) {
        const double loudness = sourceLoudness(*source);
        // A loudness that is not finite would make the gain infinite or NaN, so the render stops
        // instead.
        if (!std::isfinite(loudness))
            runtimeError("cannot bring " + r.input + " to " + decibelText(o.inputTarget) +
                         " LUFS: it is too quiet to measure its loudness");
        r.inputAdjusted = true;
        // A loudness of -30 with a target of -23 gives +7 dB, a factor of about 2.24.
        r.inputGainDb = o.inputTarget - loudness;
        inputGain = float(std::pow(10.0, r.inputGainDb / 20.0));
    }

    // The meter values tell how long the gate held the voice back; a
    // plug-in without them is rendered all the same.
    MeterCapture capture;
    MeterListener listener{&MeterCapture::deliver, &capture};
    const bool listening = s.plugin.dispatch(effVendorSpecific, kVendorMeterListener, 0, &listener) == 1;
    // The plug-in holds a pointer to a listener on this stack. The destructor withdraws it on
    // errors as well, and as it is declared after the capture, the listener and the session, it
    // runs before any of them is gone.
    struct Unregister {
        Plugin& p;
        bool active;
        ~Unregister() {
            if (active)
                p.dispatch(effVendorSpecific, kVendorMeterListener, 0, nullptr);
        }
    } unregister{s.plugin, listening};
    // The order of the tests counts: parameter 0 has its known meaning only when the panel's
    // parameters are there. At 0 the gate is taken as off, and its hold on the voice is not
    // watched.
    r.gateWatched = listening && hasPanelParameters(s.plugin) && s.plugin.getParameter(0) != 0.0f;
    const bool picture = !o.picture.empty();

    const int block = s.plugin.settings.blockSize;
    const int writeBlock = std::max(block, 1 << 14);
    const bool integer = isIntegerEncoding(r.format);
    const Tags tags = source->tags();
    std::unique_ptr<AudioWriter> out;
    std::unique_ptr<AudioWriter> dry;
    // Spooled pre-gain output for normalization: a nameless temporary file.
    struct Spool {
        // The system deletes a tmpfile when it is closed, and the destructor closes it on errors
        // too, so nothing is left behind.
        std::FILE* f = nullptr;
        ~Spool() {
            if (f != nullptr)
                std::fclose(f);
        }
    } spool;
    // A normalized render gets its writer only after the gain is known, since the samples are held
    // in the spool until then.
    if (o.normalize) {
        spool.f = std::tmpfile();
        if (spool.f == nullptr)
            runtimeError("cannot make a temporary file for normalization");
    } else {
        out = std::make_unique<AudioWriter>(outPath, r.format, r.channels, r.rate, writeBlock, o.dither);
        out->setTags(tags);
    }
    if (!o.dryPath.empty()) {
        int dryFormat = 0;
        // The dry copy keeps the input's rate even with --rate, so its format is chosen again with
        // that rate.
        if (!chooseOutputFormat(o.dryPath, o.formatName, o.bitDepth, source->format(), r.channels, inRate,
                                dryFormat, error))
            usageError(error);
        dry = std::make_unique<AudioWriter>(o.dryPath, dryFormat, r.channels, inRate, writeBlock, o.dither);
        dry->setTags(tags);
    }
    const bool measure = o.measure || o.normalize;
    std::unique_ptr<LevelMeter> inMeter, firstMeter;
    if (o.measure)
        inMeter = std::make_unique<LevelMeter>(source->channels(), inRate, false);
    // When normalizing, this meter sees levels before the final gain, where clipping says nothing
    // about the file, so the last argument is false. The meter of the writing pass gets the real
    // value.
    if (measure)
        firstMeter = std::make_unique<LevelMeter>(r.channels, r.rate, integer && !o.normalize);
    std::unique_ptr<TraceCollector> inTrace, outTrace;
    if (picture) {
        r.trace.rate = inRate;
        r.trace.outRate = r.rate;
        inTrace = std::make_unique<TraceCollector>(inRate, &r.trace.inputDb, &r.trace.inputSpectrum);
        if (!o.normalize)
            outTrace = std::make_unique<TraceCollector>(r.rate, &r.trace.outputDb, &r.trace.outputSpectrum);
    }
    // A tail of 2.5 s at 44100 Hz is 110250 frames. It is counted at the input's rate, like the
    // frames of the source it is added to.
    const sf_count_t tailFrames = sf_count_t(std::llround(o.tailSeconds * inRate));
    const double pluginFrames =
        double(source->frames() + tailFrames) * double(s.plugin.settings.sampleRate) / double(inRate);
    InputStage input(*source, inputGain, inMeter.get(), inTrace.get());
    OutputStage output(r.channels, inRate, r.rate, source->frames() + tailFrames, out.get(), firstMeter.get(),
                       spool.f, outTrace.get());
    // The block estimate is made at the plug-in's rate, with 2 added for rounding and a last
    // partial block. The capture is left out when neither the gate warning nor the picture needs
    // it.
    RenderSink sink(size_t(pluginFrames / block) + 2, dry.get(), output,
                    listening && (r.gateWatched || picture) ? &capture : nullptr,
                    picture ? &r.trace : nullptr, double(s.plugin.settings.sampleRate));
    runChain(s, input, tailFrames, sink, progress);
    // Has to come before any level is read, because the converter's last frames and the silence at
    // the end are measured too.
    output.finish();
    if (inMeter)
        r.in = inMeter->levels();
    if (inTrace)
        inTrace->finish();
    sink.gateHold(r.voicedBlocks, r.closedBlocks);
    r.nonFinite = input.nonFinite();
    r.hot = input.hot();
    for (const std::string& w : input.warnings())
        r.warnings.push_back(w);

    if (o.normalize) {
        const Levels before = firstMeter->levels();
        if (!std::isfinite(before.loudness))
            runtimeError("cannot normalize " + r.input + ": the output is too quiet to measure its loudness");
        r.normalized = true;
        // The gain for the target, with the limiter keeping the true peak
        // under the ceiling; the limiter lowers the loudness a little, so
        // the gain is raised until the target is met (a few passes that
        // only measure), but never so far that the limiter takes more than
        // kMostLimitingDb off the peaks.
        const double most = o.ceiling - before.truePeakDb + kMostLimitingDb;
        double gainDb = o.target - before.loudness;
        LimiterStats stats;
        // The passes that only measure need the loudness alone.
        const auto measured = [&](double g) {
            LoudnessMeter loudness(r.channels, r.rate);
            limitedPass(spool.f, r.channels, r.rate, g, o.ceiling, stats,
                        [&](const float* p, size_t n) { loudness.add(p, n); });
            return loudness.integrated();
        };
        // The first guess may already be too high for a signal with strong peaks.
        if (gainDb > most) {
            gainDb = most;
            r.gainLimited = true;
        }
        // Each pass raises the gain by the miss over how much the loudness
        // moved per dB of gain in the last step (limiting makes that less
        // than 1), so that two or three passes meet the target.
        double slope = 1.0, lastGain = 0.0, lastMiss = 0.0;
        for (int pass = 0; pass < 6; ++pass) {
            const double miss = o.target - measured(gainDb);
            // A miss below 0.05 dB is close enough. A miss that is not finite gives nothing to
            // correct by, so the gain stays.
            if (!std::isfinite(miss) || std::fabs(miss) < 0.05)
                break;
            // If 8 dB misses by 0.6, the next gain is 8.6; if that misses by 0.2, the slope is 0.4
            // / 0.6 = 0.67 and the next step 0.3 dB. The clamp prevents a tiny slope from causing
            // a huge step, and the test prevents a division by zero.
            if (pass > 0 && gainDb != lastGain)
                slope = std::clamp((lastMiss - miss) / (gainDb - lastGain), 0.2, 1.0);
            lastGain = gainDb;
            lastMiss = miss;
            const double next = gainDb + miss / slope;
            if (next > most) {
                // A gain already at the limit cannot be raised, so the search ends. Otherwise the
                // limit itself is tried once and measured.
                if (gainDb >= most)
                    break;
                gainDb = most;
                r.gainLimited = true;
                continue;
            }
            gainDb = next;
        }
        r.gainDb = gainDb;
        out = std::make_unique<AudioWriter>(outPath, r.format, r.channels, r.rate, writeBlock, o.dither);
        out->setTags(tags);
        std::vector<float> left(size_t(1 << 15)), right(size_t(1 << 15));
        if (picture)
            outTrace = std::make_unique<TraceCollector>(r.rate, &r.trace.outputDb, &r.trace.outputSpectrum);
        LevelMeter meter(r.channels, r.rate, integer);
        const auto write = [&](const float* p, size_t n) {
            for (size_t at = 0; at < n;) {
                const size_t m = std::min(n - at, left.size());
                for (size_t i = 0; i < m; ++i) {
                    // In mono the second index equals the first, so both sides get the same
                    // sample; in stereo it is the right channel.
                    left[i] = p[(at + i) * size_t(r.channels)];
                    right[i] = p[(at + i) * size_t(r.channels) + size_t(r.channels - 1)];
                }
                out->write(left.data(), right.data(), int(m));
                meter.add(out->lastSamples(), m);
                if (outTrace)
                    outTrace->add(out->lastSamples(), m, r.channels);
                at += m;
            }
        };
        // This last pass overwrites the limiter's figures of the measuring passes, so the report
        // describes the pass that was written.
        limitedPass(spool.f, r.channels, r.rate, gainDb, o.ceiling, stats, write);
        r.out = meter.levels();
        r.limitedDb = stats.maxReductionDb;
        r.limitedPercent = stats.frames ? 100.0 * double(stats.limitedFrames) / double(stats.frames) : 0.0;
        // Having touched the limit does not matter when the result is within 0.5 dB of the target;
        // the flag is then taken back so that the report does not speak of a ceiling that cost
        // nothing.
        if (r.gainLimited && r.out.loudness < o.target - 0.5)
            r.warnings.push_back("the output reaches " + decibelText(r.out.loudness) + " LUFS, not " +
                                 decibelText(o.target) + ": under the --ceiling of " +
                                 decibelText(o.ceiling) + " dBTP the limiter would have to take more than " +
                                 decibelText(kMostLimitingDb) + " dB off the peaks");
        else
            r.gainLimited = false;
    } else if (firstMeter) {
        r.out = firstMeter->levels();
    }
    // Turns the summed spectrum into decibels, which has to be done before the picture is drawn
    // from it.
    if (outTrace)
        outTrace->finish();
    // The files are committed after the rendering and measuring have succeeded, so an error before
    // this point leaves both writers uncommitted.
    out->commit();
    if (dry)
        dry->commit();
    r.frames = out->frames();
    if (r.out.clipped > 0)
        r.warnings.push_back(clipAdvice(r));
    if (r.gateWatched && r.voicedBlocks > 0 &&
        double(r.closedBlocks) >= kGateClosedWarning * double(r.voicedBlocks))
        r.warnings.push_back(
            "the gate kept " + std::to_string(int(std::lround(100.0 * r.closedBlocks / r.voicedBlocks))) +
            "% of the voiced input closed (the input peaks at " + decibelText(r.in.peakDb) +
            " dBFS): bring the take to the level the programs expect (--input-level -20), lower the gate's "
            "threshold below the voice's level (--set GteThres=-50dB), or turn it off (--set GteONOFF=off)");
    // Drawn near the end because the picture is made from the result itself, with its levels and
    // traces complete.
    if (picture)
        drawRenderPicture(picturePathFor(o.picture, r.output), r);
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
    // An unknown rate is replaced by a huge one, so that 5 seconds of it, over 5 billion frames,
    // is more than practical files hold and advance draws nothing. The cast there keeps that
    // product from overflowing an int.
    bar.rate = job.rate > 0 ? job.rate : 1 << 30; // unknown: no bar
    RenderResult r = renderOne(args, plan.options, job, &bar);
    bar.bar.finish();
    return r;
}

} // namespace

std::vector<RenderResult> runPlan(const ParsedArgs& args, const RenderPlan& plan) {
    installSignalHandlers();
    // A single file is rendered on the calling thread, and its errors pass to the caller instead
    // of becoming a failed result.
    if (!plan.batch)
        return {runSingle(args, plan)};
    const std::vector<RenderJob>& work = plan.jobs;
    const int jobs = plan.threads;
    const bool quiet = plan.options.quiet;
    const RenderOptions& o = plan.options;
    std::vector<RenderResult> results = plan.refused;
    // The slots exist before the threads start, and a worker writes only to the slot whose index
    // it drew. So no lock is needed, and the results keep the order of the jobs whatever finishes
    // first.
    std::vector<RenderResult> done(work.size());
    std::vector<std::atomic<sf_count_t>> progressFrames(work.size());
    std::atomic<size_t> next{0};
    std::atomic<int> finished{0};
    const auto worker = [&] {
        for (;;) {
            // The atomic increment gives out each index once; a worker that draws one past the end
            // is done.
            const size_t i = next++;
            if (i >= work.size())
                return;
            FrameCounter counter(progressFrames[i]);
            // An exception that left a thread's function would end the whole program. Caught here,
            // it costs one file, and the names are filled in again because the result of renderOne
            // was never assigned.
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
            // Failed files are counted too; otherwise the loop that waits below would never end.
            ++finished;
        }
    };
    sf_count_t totalFrames = 0;
    for (const RenderJob& j : work)
        totalFrames += j.frames;
    {
        ProgressBar bar("rendering", !quiet);
        std::vector<std::thread> threads;
        // More threads than files would have nothing to do. With no files no thread starts, and
        // the wait ends at once.
        for (int t = 0; t < std::min<int>(jobs, int(work.size())); ++t)
            threads.emplace_back(worker);
        while (finished.load() < int(work.size())) {
            sf_count_t sum = 0;
            for (auto& f : progressFrames)
                sum += f.load();
            char detail[64];
            std::snprintf(detail, sizeof detail, "%d of %zu files", finished.load(), work.size());
            // The total comes from planning and is 0 when no length could be found, so the
            // division is avoided.
            bar.update(totalFrames > 0 ? double(sum) / double(totalFrames) : 0.0, detail);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The workers use local variables of this function by reference, so they must have ended
        // before it goes on.
        for (std::thread& t : threads)
            t.join();
        bar.finish();
    }
    // Checked after the joins, when no worker runs any more. An interrupted batch hands back no
    // results.
    if (interrupted())
        interruptedError();
    // The inputs refused in planning come first, followed by the rendered ones in job order.
    results.insert(results.end(), done.begin(), done.end());
    return results;
}

} // namespace vehost
