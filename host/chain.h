// The processing loop of the offline commands: a source through the plug-in
// block by block, with optional silence after it. When the plug-in runs at
// another rate than the source (the chain is tuned for 44.1 kHz), the input
// is converted to the plug-in's rate and the output back to the source's
// with libsoxr at its very-high-quality setting; its linear-phase filters
// are delay-compensated, so the output lines up with the input sample for
// sample and has exactly as many frames.
#pragma once

#include "host/audio_io.h"
#include "host/session.h"

namespace vehost {

// One libsoxr stream of two interleaved channels at its very-high-quality
// setting (linear phase, its delay compensated).
class RateConverter {
  public:
    RateConverter(double from, double to);
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // Feeds `frames` frames (nullptr: the end of the input, flushing what is
    // held) and hands each piece of output to `emit(const float*, size_t)`;
    // `out` is the room for a piece (two floats a frame).
    template <typename Emit> void feed(const float* in, size_t frames, std::vector<float>& out, Emit emit) {
        const size_t capacity = out.size() / 2;
        size_t used = 0, made = 0;
        if (in == nullptr) {
            while (step(nullptr, 0, used, out.data(), capacity, made))
                emit(out.data(), made);
            return;
        }
        while (frames > 0) {
            step(in, frames, used, out.data(), capacity, made);
            if (made > 0)
                emit(out.data(), made);
            in += 2 * used;
            frames -= used;
        }
    }

  private:
    bool step(const float* in, size_t frames, size_t& used, float* out, size_t capacity, size_t& made);
    void* soxr_ = nullptr;
};

// What the loop hands out. Buffers are valid during the call only.
class ChainSink {
  public:
    virtual ~ChainSink() = default;
    // The input (two channels; mono is duplicated) at the source's rate,
    // before it reaches the plug-in, tail silence included.
    virtual void input(const float* left, const float* right, int frames) {
        (void)left, (void)right, (void)frames;
    }
    // Before each plug-in block: where it starts, in frames at the plug-in's rate.
    virtual void beforeBlock(sf_count_t position) { (void)position; }
    // After each plug-in block.
    virtual void afterBlock() {}
    // The output at the source's rate.
    virtual void output(const float* left, const float* right, int frames) = 0;
};

// Told the frames of the source consumed so far (polled once per block).
class ChainProgress {
  public:
    virtual ~ChainProgress() = default;
    virtual void advance(sf_count_t framesDone, sf_count_t framesTotal) = 0;
};

// Runs `source` and `tailFrames` of silence (at the source's rate) through
// the plug-in, which must be loaded and set up, between resume and suspend.
// An interrupt (see installSignalHandlers) ends it with interruptedError().
void runChain(Session& s, Source& source, sf_count_t tailFrames, ChainSink& sink, ChainProgress* progress);

// The rate the plug-in runs at for a source of `sourceRate`: the tuned rate,
// or the source's own with --native-rate.
int pluginRateFor(int sourceRate, bool nativeRate);

// The warning for a source processed at its own rate other than the tuned one.
void warnNativeRate(const Session& s, const Source& source);

// Converts a whole mono or stereo buffer (interleaved) from one rate to
// another with the same converter as runChain: as many frames as the input
// at the new rate, lined up with it.
std::vector<float> convertRate(const std::vector<float>& interleaved, int channels, int fromRate, int toRate);

} // namespace vehost
