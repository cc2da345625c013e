// The small live picture a host shows in its mixer strip (the inline-display
// extension Ardour defines for LV2): three bars, the input level, the
// compressor's gain reduction and the output level.
//
// Our own declarations of the extension, from its public description: the
// plug-in lists the host feature queue_draw as optional and answers the
// interface in extension_data; run() may call queue_draw (real-time safe) to
// ask for a new picture, and the host then calls render(w, max_h) on a thread
// of its own, only while the strip is shown. The picture is ARGB32
// (premultiplied, here always opaque), owned by the plug-in and valid until
// the next render or cleanup.
#pragma once

#include <lv2/core/lv2.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace lv2idisp {

inline constexpr char kInterfaceUri[] = "http://harrisonconsoles.com/lv2/inlinedisplay#interface";
inline constexpr char kQueueDrawUri[] = "http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw";

struct ImageSurface {
    unsigned char* data;
    int width;
    int height;
    int stride; // bytes from one row to the next
};

struct Interface {
    ImageSurface* (*render)(LV2_Handle instance, uint32_t width, uint32_t maxHeight);
};

// The host's feature data.
struct QueueDraw {
    void* handle;
    void (*queueDraw)(void* handle);
};

// What the bars show: linear peak levels (1.0 = full scale) and the gain the
// compressor applies (1.0 = no reduction).
struct Levels {
    float input = 0.0f;
    float gain = 1.0f;
    float output = 0.0f;
};

// The picture's height for a host width: a strip about three bars high,
// never more than the host allows.
uint32_t heightFor(uint32_t width, uint32_t maxHeight);

// Draws the three bars for `levels` into `pixels` (0xAARRGGBB rows of
// `strideInPixels`), width x height. Allocates nothing.
void drawLevels(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t strideInPixels,
                const Levels& levels);

// The bar length, 0..1, of a level: -60 dB .. 0 dB of peak level, and 0 .. 20
// dB of gain reduction.
float levelFraction(float peak);
float reductionFraction(float gain);

// The audio thread's side and the render side of one instance's display.
class Display {
  public:
    // `feature` is the host's queue_draw (null: the host shows no display).
    void setHost(const QueueDraw* feature, double sampleRate);
    // From run(): the block's input and output peaks and the compressor's
    // current gain. Holds each peak with a fall of 20 dB a second, and asks
    // the host for a picture at most 30 times a second while the bars move
    // and the host has taken the previous picture. No allocation, no lock.
    void update(float inputPeak, float outputPeak, float gain, uint32_t frames);
    // From the host's render(): the picture at `width`; the pixel buffer
    // grows (on this thread, not the audio thread) only for a larger size
    // than any asked for before.
    ImageSurface* render(uint32_t width, uint32_t maxHeight);

    Levels levels() const;
    uint64_t drawRequests() const { return requests.load(std::memory_order_relaxed); }

  private:
    const QueueDraw* host = nullptr;
    float fallPerFrame = 1.0f;
    float heldInput = 0.0f, heldOutput = 0.0f; // audio thread only
    uint32_t framesSinceRequest = 0;
    uint32_t framesPerRequest = 1470;
    Levels lastRequested;
    std::atomic<float> input{0.0f}, gain{1.0f}, output{0.0f};
    std::atomic<bool> pictureTaken{true}; // the host rendered since the last request
    std::atomic<uint64_t> requests{0};
    std::vector<uint32_t> pixels;
    ImageSurface surface{};
};

} // namespace lv2idisp
