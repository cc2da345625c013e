/*
 * Drives the plug-in over a whole source, block by block, and hands a sink the input and the
 * processed result. One entry point resumes the plug-in and picks between a direct loop, for equal
 * rates, and a converted loop that nests two resamplers: each piece from the first is cut into
 * plug-in blocks, and each processed block is fed at once to the second. Both loops count up to
 * the source's frames plus the tail, which sets the length of the output. The whole-buffer
 * conversion at the end uses the same resampler without a plug-in.
 */
#include "host/chain.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace vehost {

RateConverter::RateConverter(double from, double to) {
    soxr_error_t error = nullptr;
    // Interleaved floats on both sides match the pointer steps of two floats a frame in feed.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    // The stream has two channels whatever the source, so callers copy a mono signal into both.
    soxr_ = soxr_create(from, to, 2, &error, &io, &quality, nullptr);
    if (soxr_ == nullptr)
        runtimeError(std::string("cannot convert the sample rate: ") + (error ? error : "libsoxr failed"));
}

RateConverter::~RateConverter() {
    soxr_delete(static_cast<soxr_t>(soxr_));
}

// One call of the resampler: `used` may be less than `frames` when `out` fills up, and feed then
// calls again with the rest. The answer matters while flushing, where false (nothing made) ends
// feed's loop; during normal feeding input may be taken before any output appears.
bool RateConverter::step(const float* in, size_t frames, size_t& used, float* out, size_t capacity,
                         size_t& made) {
    const soxr_error_t error =
        soxr_process(static_cast<soxr_t>(soxr_), in, frames, &used, out, capacity, &made);
    if (error != nullptr)
        runtimeError(std::string("sample rate conversion failed: ") + error);
    return made > 0;
}

namespace {

// Progress of the source frames read.
void tellProgress(ChainProgress* progress, sf_count_t done, sf_count_t total) {
    if (progress != nullptr)
        progress->advance(done, total);
}

// The plug-in at the source's rate: fixed blocks of the host's block size.
void runAtSourceRate(Session& s, Source& source, sf_count_t tailFrames, ChainSink& sink,
                     ChainProgress* progress) {
    Plugin& p = s.plugin;
    const int block = p.settings.blockSize;
    const int channels = source.channels();
    std::vector<float> interleaved(size_t(block) * size_t(channels));
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    BlockProcessor processor(p, block);

    const sf_count_t expected = source.frames();
    const sf_count_t total = expected + tailFrames;
    sf_count_t position = 0;
    while (position < total) {
        if (interrupted())
            interruptedError();
        int n = 0;
        if (position < expected) {
            const sf_count_t want = std::min<sf_count_t>(block, expected - position);
            n = int(source.read(interleaved.data(), want));
            for (int i = 0; i < n; ++i) {
                // For mono, channels - 1 is 0, so both sides read the same sample.
                left[size_t(i)] = interleaved[size_t(i) * size_t(channels)];
                right[size_t(i)] = interleaved[size_t(i) * size_t(channels) + size_t(channels - 1)];
            }
        }
        // The block in which the source ends is topped up with tail silence. With blocks of 512,
        // 1000 source frames and a tail of 100, the second block is 488 frames read plus 24 silent
        // ones, and the third is 76 silent ones, 1100 in all.
        if (n < block && position + n < total) {
            // Tail: silence after the input, in whole blocks where possible.
            const int silent = int(std::min<sf_count_t>(block - n, total - position - n));
            std::fill_n(left.data() + n, silent, 0.0f);
            std::fill_n(right.data() + n, silent, 0.0f);
            n += silent;
        }
        // The sink sees the input before the processing, because the same two buffers hold the
        // output afterwards.
        sink.input(left.data(), right.data(), n);
        sink.beforeBlock(position);
        processor.process(left.data(), right.data(), n);
        sink.afterBlock();
        sink.output(left.data(), right.data(), n);
        position += n;
        // Held at the source's length, so progress stays at its end during the tail.
        tellProgress(progress, std::min(position, expected), expected);
    }
}

// The plug-in at its own rate, the source converted to it and back.
void runConverted(Session& s, Source& source, sf_count_t tailFrames, ChainSink& sink,
                  ChainProgress* progress) {
    Plugin& p = s.plugin;
    const int block = p.settings.blockSize;
    const int channels = source.channels();
    const double sourceRate = source.sampleRate();
    const double pluginRate = p.settings.sampleRate;
    RateConverter up(sourceRate, pluginRate), down(pluginRate, sourceRate);

    // Buffers sized once: a block of input, its conversion (with room for
    // what the converter holds back and releases later) and back.
    const auto room = [](double frames) { return size_t(2 * (std::ceil(frames) + 4096)); };
    std::vector<float> interleaved(size_t(block) * size_t(channels));
    std::vector<float> stereo(size_t(block) * 2), left(static_cast<size_t>(block)),
        right(static_cast<size_t>(block));
    // For a block of 512 from 48000 to 44100 Hz, the 470.4 frames round up to 471, and the margin
    // makes room for 4567 frames, or 9134 floats.
    std::vector<float> upOut(room(block * pluginRate / sourceRate)), downIn(size_t(block) * 2);
    std::vector<float> downOut(room(block * sourceRate / pluginRate));
    std::vector<float> outLeft(downOut.size() / 2), outRight(downOut.size() / 2);
    BlockProcessor processor(p, block);

    const sf_count_t expected = source.frames();
    const sf_count_t total = expected + tailFrames;
    // Counted apart from the frames fed in, since the output lags behind the input while the
    // converters hold frames back.
    sf_count_t written = 0;
    sf_count_t pluginPosition = 0;

    const auto emitOutput = [&](const float* out, size_t frames) {
        // Cuts off anything the converters give beyond the total; once that is reached, n is 0 and
        // the sink is not called.
        const size_t n = size_t(std::min<sf_count_t>(sf_count_t(frames), total - written));
        for (size_t i = 0; i < n; ++i) {
            outLeft[i] = out[2 * i];
            outRight[i] = out[2 * i + 1];
        }
        if (n > 0)
            sink.output(outLeft.data(), outRight.data(), int(n));
        written += sf_count_t(n);
    };
    // A converted piece can be longer than a block, above all while flushing: 1200 frames go
    // through as 512, 512 and 176.
    const auto throughPlugin = [&](const float* in, size_t frames) {
        for (size_t start = 0; start < frames; start += size_t(block)) {
            const int n = int(std::min(frames - start, size_t(block)));
            for (int i = 0; i < n; ++i) {
                left[size_t(i)] = in[2 * (start + size_t(i))];
                right[size_t(i)] = in[2 * (start + size_t(i)) + 1];
            }
            sink.beforeBlock(pluginPosition);
            processor.process(left.data(), right.data(), n);
            sink.afterBlock();
            pluginPosition += n;
            for (int i = 0; i < n; ++i) {
                downIn[2 * size_t(i)] = left[size_t(i)];
                downIn[2 * size_t(i) + 1] = right[size_t(i)];
            }
            // Runs inside the callback of up.feed while `in` still points into upOut, so the way
            // back needs a buffer of its own.
            down.feed(downIn.data(), size_t(n), downOut, emitOutput);
        }
    };

    sf_count_t position = 0;
    while (position < total) {
        if (interrupted())
            interruptedError();
        const int n = int(std::min<sf_count_t>(block, total - position));
        // Past the source's end the difference is negative and the clamp gives 0, a block of pure
        // silence.
        const int fromSource = int(std::clamp<sf_count_t>(expected - position, 0, n));
        if (fromSource > 0)
            source.read(interleaved.data(), fromSource);
        for (int i = 0; i < n; ++i) {
            const bool in = i < fromSource;
            left[size_t(i)] = in ? interleaved[size_t(i) * size_t(channels)] : 0.0f;
            right[size_t(i)] = in ? interleaved[size_t(i) * size_t(channels) + size_t(channels - 1)] : 0.0f;
            stereo[2 * size_t(i)] = left[size_t(i)];
            stereo[2 * size_t(i) + 1] = right[size_t(i)];
        }
        // Must come before up.feed, whose callback reuses left and right for the plug-in's blocks.
        sink.input(left.data(), right.data(), n);
        up.feed(stereo.data(), size_t(n), upOut, throughPlugin);
        position += n;
        tellProgress(progress, std::min(position, expected), expected);
    }
    // The first converter is flushed first: its last frames still pass through the plug-in into
    // the second, which must not have been told yet that its input has ended.
    up.feed(nullptr, 0, upOut, throughPlugin);
    down.feed(nullptr, 0, downOut, emitOutput);
    // The converters give as many frames as went in, give or take one at
    // the end: silence makes up any shortfall.
    std::fill(outLeft.begin(), outLeft.end(), 0.0f);
    std::fill(outRight.begin(), outRight.end(), 0.0f);
    while (written < total) {
        const int n = int(std::min<sf_count_t>(sf_count_t(outLeft.size()), total - written));
        sink.output(outLeft.data(), outRight.data(), n);
        written += n;
    }
}

} // namespace

int pluginRateFor(int sourceRate, bool nativeRate) {
    return nativeRate ? sourceRate : kTunedSampleRate;
}

void warnNativeRate(const Session& s, const Source& source) {
    if (source.sampleRate() != kTunedSampleRate && !s.quiet)
        warn(source.name() + " is at " + std::to_string(source.sampleRate()) +
             " Hz; it is processed as it is (--native-rate), but the chain's time constants are tuned for "
             "44100 Hz");
}

void runChain(Session& s, Source& source, sf_count_t tailFrames, ChainSink& sink, ChainProgress* progress) {
    s.plugin.resume();
    // The plug-in's rate is cut to whole hertz to compare it with the source's integer rate.
    if (int(s.plugin.settings.sampleRate) == source.sampleRate())
        runAtSourceRate(s, source, tailFrames, sink, progress);
    else
        runConverted(s, source, tailFrames, sink, progress);
}

std::vector<float> convertRate(const std::vector<float>& interleaved, int channels, int fromRate,
                               int toRate) {
    if (fromRate == toRate)
        return interleaved;
    const size_t frames = interleaved.size() / size_t(channels);
    std::vector<float> stereo(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        stereo[2 * i] = interleaved[i * size_t(channels)];
        stereo[2 * i + 1] = interleaved[i * size_t(channels) + size_t(channels - 1)];
    }
    RateConverter converter(fromRate, toRate);
    std::vector<float> out(size_t(2 * (double(frames) * toRate / fromRate + 4096)));
    std::vector<float> result;
    // 1000 frames from 48000 to 44100 Hz make 918.75, so 919 are wanted.
    const size_t wanted = size_t(std::llround(double(frames) * toRate / fromRate));
    // Takes back the first `channels` of the two converted channels, which for mono drops the
    // duplicate.
    const auto keep = [&](const float* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                result.push_back(p[2 * i + size_t(c)]);
    };
    converter.feed(stereo.data(), frames, out, keep);
    // Without this flush the frames still held would be missing, and the resize below would put
    // zeros in their place.
    converter.feed(nullptr, 0, out, keep);
    // Trims or pads with silence to the exact length, as the converter's own count can differ from
    // the rounded one.
    result.resize(wanted * size_t(channels), 0.0f);
    return result;
}

} // namespace vehost
