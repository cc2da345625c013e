#include "formats/lv2/inline_display.h"

#include <algorithm>
#include <cmath>

namespace lv2idisp {

namespace {

constexpr uint32_t kBackground = 0xFF1B1D23;
constexpr uint32_t kTrack = 0xFF2E323C;
constexpr uint32_t kTick = 0xFF4A5060;
constexpr uint32_t kLevel = 0xFF54E868;
constexpr uint32_t kHot = 0xFFFACE3C;  // above -6 dB
constexpr uint32_t kClip = 0xFFFF3C2C; // above -1 dB
constexpr uint32_t kReduction = 0xFFFFB23C;

constexpr uint32_t kMaxWidth = 2048;
constexpr uint32_t kMaxHeight = 512;

void fill(uint32_t* pixels, uint32_t stride, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t c) {
    for (uint32_t y = y0; y < y1; ++y)
        std::fill(pixels + size_t(y) * stride + x0, pixels + size_t(y) * stride + x1, c);
}

} // namespace

float levelFraction(float peak) {
    if (!(peak > 0.001f)) // -60 dB, NaN included
        return 0.0f;
    const float db = 20.0f * std::log10(peak);
    return std::clamp((db + 60.0f) / 60.0f, 0.0f, 1.0f);
}

float reductionFraction(float gain) {
    if (!(gain < 1.0f)) // no reduction, NaN included
        return 0.0f;
    if (gain <= 0.1f) // 20 dB or more
        return 1.0f;
    return std::clamp(-std::log10(gain), 0.0f, 1.0f); // 20 log10(gain) over 20 dB
}

uint32_t heightFor(uint32_t width, uint32_t maxHeight) {
    const uint32_t wanted = std::clamp(width * 3 / 8, 18u, 60u);
    return std::min({wanted, maxHeight, kMaxHeight});
}

void drawLevels(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t stride, const Levels& levels) {
    fill(pixels, stride, 0, 0, width, height, kBackground);
    if (width < 8 || height < 6)
        return;
    // Three bars with a one-pixel gap above, between and below them, and two
    // pixels of margin at the sides.
    const uint32_t x0 = 2, x1 = width - 2, span = x1 - x0;
    const uint32_t barHeight = (height - 4) / 3;
    for (int bar = 0; bar < 3; ++bar) {
        const uint32_t top = 1 + uint32_t(bar) * (barHeight + 1), bottom = top + barHeight;
        fill(pixels, stride, x0, top, x1, bottom, kTrack);
        // Ticks every 12 dB on the level bars, every 5 dB on the reduction bar.
        const int ticks = bar == 1 ? 4 : 5;
        for (int t = 1; t < ticks; ++t) {
            const uint32_t x = x0 + span * uint32_t(t) / uint32_t(ticks);
            fill(pixels, stride, x, top, x + 1, bottom, kTick);
        }
        if (bar == 1) {
            // Gain reduction grows from the right end leftward.
            const uint32_t length = uint32_t(std::lround(reductionFraction(levels.gain) * float(span)));
            fill(pixels, stride, x1 - length, top, x1, bottom, kReduction);
            continue;
        }
        const float fraction = levelFraction(bar == 0 ? levels.input : levels.output);
        const uint32_t length = uint32_t(std::lround(fraction * float(span)));
        // Green to -6 dB, yellow to -1 dB, red above.
        const uint32_t hot = x0 + uint32_t(std::lround(float(span) * 54.0f / 60.0f));
        const uint32_t clip = x0 + uint32_t(std::lround(float(span) * 59.0f / 60.0f));
        for (uint32_t x = x0; x < x0 + length; ++x) {
            const uint32_t c = x >= clip ? kClip : x >= hot ? kHot : kLevel;
            fill(pixels, stride, x, top, x + 1, bottom, c);
        }
    }
}

void Display::setHost(const QueueDraw* feature, double sampleRate) {
    host = feature && feature->queueDraw ? feature : nullptr;
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    // 20 dB a second: a factor of 0.1 per second.
    fallPerFrame = float(std::pow(0.1, 1.0 / rate));
    framesPerRequest = uint32_t(rate / 30.0);
}

void Display::update(float inputPeak, float outputPeak, float compGain, uint32_t frames) {
    // Held peaks fall by the block's share of 20 dB a second. A non-finite
    // or negative peak counts as silence.
    const float fall = std::pow(fallPerFrame, float(frames));
    heldInput = std::max(inputPeak >= 0.0f && std::isfinite(inputPeak) ? inputPeak : 0.0f, heldInput * fall);
    heldOutput =
        std::max(outputPeak >= 0.0f && std::isfinite(outputPeak) ? outputPeak : 0.0f, heldOutput * fall);
    if (heldInput < 1e-6f)
        heldInput = 0.0f;
    if (heldOutput < 1e-6f)
        heldOutput = 0.0f;
    input.store(heldInput, std::memory_order_relaxed);
    output.store(heldOutput, std::memory_order_relaxed);
    gain.store(compGain, std::memory_order_relaxed);
    if (host == nullptr)
        return;
    framesSinceRequest += frames;
    if (framesSinceRequest < framesPerRequest)
        return;
    // Only when the picture would change, and not again before the host has
    // taken the last one (it takes none while the strip is hidden).
    const Levels now{heldInput, compGain, heldOutput};
    const bool moved = now.input != lastRequested.input || now.output != lastRequested.output ||
                       !(now.gain == lastRequested.gain);
    if (!moved || !pictureTaken.load(std::memory_order_acquire))
        return;
    framesSinceRequest = 0;
    lastRequested = now;
    pictureTaken.store(false, std::memory_order_relaxed);
    requests.fetch_add(1, std::memory_order_relaxed);
    host->queueDraw(host->handle);
}

Levels Display::levels() const {
    return {input.load(std::memory_order_relaxed), gain.load(std::memory_order_relaxed),
            output.load(std::memory_order_relaxed)};
}

ImageSurface* Display::render(uint32_t width, uint32_t maxHeight) {
    width = std::clamp(width, 1u, kMaxWidth);
    const uint32_t height = std::max(heightFor(width, maxHeight), 1u);
    const size_t needed = size_t(width) * height;
    if (pixels.size() < needed)
        pixels.resize(needed);
    drawLevels(pixels.data(), width, height, width, levels());
    surface = {reinterpret_cast<unsigned char*>(pixels.data()), int(width), int(height), int(width * 4)};
    pictureTaken.store(true, std::memory_order_release);
    return &surface;
}

} // namespace lv2idisp
