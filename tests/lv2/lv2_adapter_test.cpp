// The LV2 binaries loaded as a host loads them (dlopen, the descriptor
// functions, ports connected to the host's buffers): block-start parameter
// changes, the meter outputs following each block, their rest, blocks without audio buffers,
// and the UI's refusals.
#include "contract/meter_table.h"
#include "contract/parameters.h"
#include "formats/lv2/inline_display.h"
#include "formats/lv2/lv2_ports.h"

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr uint32_t kBlock = 512;

class Library {
  public:
    explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle)
            dlclose(handle);
    }
    template <typename F> F symbol(const char* name) const {
        return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
    }

  private:
    void* handle;
};

// One plug-in instance with host buffers on every port, the table's defaults
// on the controls and a two-voice signal on the inputs.
struct Instance {
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    float controls[kNumParams];
    float meters[kMeterCount];
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
    std::vector<float> outLeft = std::vector<float>(kBlock), outRight = std::vector<float>(kBlock);

    explicit Instance(const Library& library, const LV2_Feature* const* features = nullptr) {
        const auto entry = library.symbol<LV2_Descriptor_Function>("lv2_descriptor");
        descriptor = entry ? entry(0) : nullptr;
        if (descriptor == nullptr)
            return;
        handle = descriptor->instantiate(descriptor, 44100.0, VE_LV2_BUNDLE, features);
        for (int i = 0; i < kNumParams; ++i) {
            controls[i] = kParamInfo[i].defaultValue;
            descriptor->connect_port(handle, lv2ports::kFirstParameter + uint32_t(i), &controls[i]);
        }
        for (int m = 0; m < kMeterCount; ++m) {
            meters[m] = -1.0f;
            descriptor->connect_port(handle, lv2ports::kFirstMeter + uint32_t(m), &meters[m]);
        }
        for (uint32_t i = 0; i < kBlock; ++i) {
            left[i] = float(0.4 * std::sin(0.031 * i) + 0.1 * std::sin(0.77 * i));
            right[i] = float(0.4 * std::sin(0.029 * i + 1) + 0.1 * std::sin(0.61 * i));
        }
        connectAudio();
        descriptor->activate(handle);
    }
    ~Instance() {
        if (handle) {
            descriptor->deactivate(handle);
            descriptor->cleanup(handle);
        }
    }
    void connectAudio() {
        descriptor->connect_port(handle, lv2ports::kAudioInLeft, left.data());
        descriptor->connect_port(handle, lv2ports::kAudioInRight, right.data());
        descriptor->connect_port(handle, lv2ports::kAudioOutLeft, outLeft.data());
        descriptor->connect_port(handle, lv2ports::kAudioOutRight, outRight.data());
    }
    void run() { descriptor->run(handle, kBlock); }
    float meter(int32_t number) const {
        return meters[lv2ports::portOfMeterNumber(number) - lv2ports::kFirstMeter];
    }
};

bool sameSamples(const std::vector<float>& a, const std::vector<float>& b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class Lv2Plugin : public ::testing::Test {
  protected:
    Library library{VE_LV2_BINARY};
};

TEST_F(Lv2Plugin, OneDescriptorWithTheStableUri) {
    const auto entry = library.symbol<LV2_Descriptor_Function>("lv2_descriptor");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry(0), nullptr);
    EXPECT_STREQ(entry(0)->URI, lv2ports::kPluginUri);
    EXPECT_EQ(entry(1), nullptr);
}

// A control changed between two run() calls acts from the start of the next
// block, for the whole block: two instances agree up to it, and differ in it.
TEST_F(Lv2Plugin, AControlChangeActsFromTheNextBlockStart) {
    Instance a(library), b(library);
    ASSERT_NE(a.handle, nullptr);
    for (int block = 0; block < 3; ++block) {
        a.run();
        b.run();
        ASSERT_TRUE(sameSamples(a.outLeft, b.outLeft)) << block;
    }
    b.controls[kOutputGain] = 0.0f;
    a.run();
    b.run();
    EXPECT_NE(a.outLeft[0], b.outLeft[0]);
    EXPECT_LT(std::fabs(b.outLeft[kBlock - 1]), std::fabs(a.outLeft[kBlock - 1]));
}

// The meters follow the sound: an LV2 host reports no output latency, so a
// block's meter values are on the meter outputs when its run() returns. A
// step from silence to the signal shows in the block that has it, and the
// step back in the next.
TEST_F(Lv2Plugin, MeterOutputsFollowEachBlock) {
    Instance x(library);
    ASSERT_NE(x.handle, nullptr);
    const std::vector<float> signal = x.left;
    std::fill(x.left.begin(), x.left.end(), 0.0f);
    std::fill(x.right.begin(), x.right.end(), 0.0f);
    for (int block = 0; block < 3; ++block) {
        x.run();
        ASSERT_EQ(x.meter(kMeterNumberInputLevel), 0.0f) << block;
    }
    x.left = x.right = signal;
    x.run();
    EXPECT_GT(x.meter(kMeterNumberInputLevel), 0.1f);
    // The compressor works on this signal: its gain is below 1, its port above 0.
    EXPECT_GT(x.meter(kMeterNumberCompGainReduction), 0.0f);
    std::fill(x.left.begin(), x.left.end(), 0.0f);
    std::fill(x.right.begin(), x.right.end(), 0.0f);
    x.run();
    EXPECT_EQ(x.meter(kMeterNumberInputLevel), 0.0f);
    for (const MeterInfo& meter : kMeterTable) {
        SCOPED_TRACE(meter.name);
        EXPECT_EQ(lv2ports::meterPortValue(meter, meter.restingValue), 0.0f);
        EXPECT_EQ(lv2ports::meterValueOfPort(meter, 0.0f), meter.restingValue);
        EXPECT_LE(lv2ports::meterPortMinimum(meter), 0.0f);
        EXPECT_EQ(lv2ports::meterPortMaximum(meter) - lv2ports::meterPortMinimum(meter), 1.0f);
    }
}

// Control values a host should never write: NaN keeps the last value, any
// other value outside 0..1 acts as the nearer end. The output stays finite
// and equals an instance given the value it became.
TEST_F(Lv2Plugin, OutOfRangeControlsAreClampedAndNaNKeepsTheLastValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        float becomes; // NaN: the value before
    } cases[] = {{nan, nan},     {-nan, nan},     {inf, 1.0f},     {-inf, 0.0f},   {1e30f, 1.0f},
                 {-1e30f, 0.0f}, {3.0e38f, 1.0f}, {1.0001f, 1.0f}, {-0.001f, 0.0f}};
    for (int i = 0; i < kNumParams; ++i) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "parameter " << i << " value " << c.value);
            Instance wild(library), tame(library);
            ASSERT_NE(wild.handle, nullptr);
            wild.controls[i] = tame.controls[i] = 0.5f;
            wild.run();
            tame.run();
            wild.controls[i] = c.value;
            tame.controls[i] = std::isnan(c.becomes) ? 0.5f : c.becomes;
            for (int block = 0; block < 32; ++block) {
                wild.run();
                tame.run();
                ASSERT_TRUE(sameSamples(wild.outLeft, tame.outLeft)) << block;
                ASSERT_TRUE(sameSamples(wild.outRight, tame.outRight)) << block;
                for (uint32_t k = 0; k < kBlock; ++k)
                    ASSERT_TRUE(std::isfinite(wild.outLeft[k]) && std::isfinite(wild.outRight[k]));
                for (float m : wild.meters)
                    ASSERT_TRUE(std::isfinite(m));
            }
        }
    }
}

// A block whose audio ports are not connected is skipped; the instance goes
// on normally once they are.
TEST_F(Lv2Plugin, BlocksWithoutAudioBuffersAreSkipped) {
    Instance x(library), reference(library);
    ASSERT_NE(x.handle, nullptr);
    for (uint32_t port : {lv2ports::kAudioInLeft, lv2ports::kAudioOutRight})
        x.descriptor->connect_port(x.handle, port, nullptr);
    x.run();
    x.connectAudio();
    x.run();
    reference.run();
    EXPECT_TRUE(sameSamples(x.outLeft, reference.outLeft));
}

// ------------------------------------------------------------ inline display

// A host with the inline display: counts the plug-in's draw requests.
struct DisplayHost {
    int requests = 0;
    lv2idisp::QueueDraw feature{this, [](void* h) { ++static_cast<DisplayHost*>(h)->requests; }};
    LV2_Feature queueDraw{lv2idisp::kQueueDrawUri, &feature};
    const LV2_Feature* features[2] = {&queueDraw, nullptr};
};

// The lengths of the three bars of a rendered picture, in pixels of colour
// other than the track's and the ticks' (read along each bar's middle row).
struct Bars {
    int input = 0, reduction = 0, output = 0;
};

Bars barsOf(const lv2idisp::ImageSurface& s) {
    const int barHeight = (s.height - 4) / 3;
    auto lit = [&](int bar) {
        const int y = 1 + bar * (barHeight + 1) + barHeight / 2;
        const uint32_t* row = reinterpret_cast<const uint32_t*>(s.data + size_t(y) * s.stride);
        int n = 0;
        for (int x = 2; x < s.width - 2; ++x)
            n += row[x] != 0xFF2E323Cu && row[x] != 0xFF4A5060u;
        return n;
    };
    return {lit(0), lit(1), lit(2)};
}

// The picture follows the audio: empty bars at rest, the input and output
// levels of a loud voice and the compressor's reduction once it works, bars
// falling back in silence. Requests come at most 30 times a second and only
// after the host took the previous picture.
TEST_F(Lv2Plugin, InlineDisplayShowsTheLevelsAndTheReductionAsAudioFlows) {
    DisplayHost host;
    Instance x(library, host.features);
    ASSERT_NE(x.handle, nullptr);
    const auto* display =
        static_cast<const lv2idisp::Interface*>(x.descriptor->extension_data(lv2idisp::kInterfaceUri));
    ASSERT_NE(display, nullptr);
    ASSERT_NE(display->render, nullptr);
    EXPECT_EQ(x.descriptor->extension_data("urn:nothing"), nullptr);

    const std::vector<float> voice = x.left, voiceRight = x.right;
    std::fill(x.left.begin(), x.left.end(), 0.0f);
    std::fill(x.right.begin(), x.right.end(), 0.0f);
    x.run();
    Bars rest = barsOf(*display->render(x.handle, 120, 80));
    EXPECT_EQ(rest.input, 0);
    EXPECT_EQ(rest.reduction, 0);
    EXPECT_EQ(rest.output, 0);

    // A strong compression: the threshold at its bottom.
    x.controls[kCompOn] = 1.0f;
    x.controls[kCompThreshold] = 0.0f;
    const int blocksPerSecond = 44100 / int(kBlock);
    int before = host.requests;
    for (int b = 0; b < 2 * blocksPerSecond; ++b) {
        // Syllables: the level rises and falls from block to block.
        const float level = b % 8 < 5 ? 1.0f : 0.3f;
        for (uint32_t i = 0; i < kBlock; ++i) {
            x.left[i] = level * voice[i];
            x.right[i] = level * voiceRight[i];
        }
        x.run();
        if (host.requests != before) { // the host takes each picture it is asked for
            display->render(x.handle, 120, 80);
            before = host.requests;
        }
    }
    EXPECT_GE(host.requests, 2 * 20);
    EXPECT_LE(host.requests, 2 * 30 + 1);

    // Several strip widths: the same proportions at each.
    for (uint32_t width : {40u, 120u, 300u}) {
        SCOPED_TRACE(width);
        const lv2idisp::ImageSurface* s = display->render(x.handle, width, 100);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->width, int(width));
        EXPECT_EQ(uint32_t(s->height), lv2idisp::heightFor(width, 100));
        EXPECT_EQ(s->stride, int(width) * 4);
        const Bars bars = barsOf(*s);
        const int span = int(width) - 4;
        // The voice peaks near -8 dB at the input: most of the bar.
        EXPECT_NEAR(bars.input, lv2idisp::levelFraction(0.4f) * span, 0.1 * span);
        EXPECT_GT(bars.reduction, span / 10);
        EXPECT_GT(bars.output, span / 4);
        for (int y = 0; y < s->height; ++y) // opaque everywhere
            for (int px = 0; px < s->width; ++px)
                ASSERT_EQ(reinterpret_cast<const uint32_t*>(s->data + size_t(y) * s->stride)[px] >> 24,
                          0xFFu);
    }
    // A host that does not take the picture (a hidden strip) is not asked again.
    const int asked = host.requests;
    for (int b = 0; b < blocksPerSecond; ++b)
        x.run();
    EXPECT_LE(host.requests, asked + 1);

    // A short maximum height is kept.
    EXPECT_EQ(display->render(x.handle, 300, 10)->height, 10);

    // Silence: the levels fall by 20 dB a second.
    const Bars loud = barsOf(*display->render(x.handle, 300, 100));
    std::fill(x.left.begin(), x.left.end(), 0.0f);
    std::fill(x.right.begin(), x.right.end(), 0.0f);
    for (int b = 0; b < blocksPerSecond; ++b)
        x.run();
    const Bars falling = barsOf(*display->render(x.handle, 300, 100));
    const int span = 300 - 4;
    EXPECT_NEAR(loud.input - falling.input, span / 3, span / 20); // 20 of 60 dB
    EXPECT_LT(falling.output, loud.output);
}

// Without the host feature nothing asks for pictures, and a render still
// answers one.
TEST_F(Lv2Plugin, InlineDisplayWithoutTheHostFeatureStillRenders) {
    Instance x(library);
    ASSERT_NE(x.handle, nullptr);
    const auto* display =
        static_cast<const lv2idisp::Interface*>(x.descriptor->extension_data(lv2idisp::kInterfaceUri));
    ASSERT_NE(display, nullptr);
    x.run();
    const lv2idisp::ImageSurface* s = display->render(x.handle, 64, 64);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 64);
    EXPECT_EQ(s->height, int(lv2idisp::heightFor(64, 64)));
}

class Lv2Ui : public ::testing::Test {
  protected:
    Library library{VE_LV2_UI_BINARY};
    static void write(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}
};

// The panel needs the host's parent window and is only for this plug-in.
TEST_F(Lv2Ui, RefusesWithoutParentOrForAnotherPlugin) {
    const auto entry = library.symbol<LV2UI_DescriptorFunction>("lv2ui_descriptor");
    ASSERT_NE(entry, nullptr);
    const LV2UI_Descriptor* ui = entry(0);
    ASSERT_NE(ui, nullptr);
    EXPECT_STREQ(ui->URI, lv2ports::kUiUri);
    ASSERT_NE(ui->extension_data(LV2_UI__idleInterface), nullptr);
    LV2UI_Widget widget = nullptr;
    const LV2_Feature* none[] = {nullptr};
    EXPECT_EQ(ui->instantiate(ui, lv2ports::kPluginUri, VE_LV2_BUNDLE, write, nullptr, &widget, none),
              nullptr);
    EXPECT_EQ(ui->instantiate(ui, "urn:another:plugin", VE_LV2_BUNDLE, write, nullptr, &widget, none),
              nullptr);
    // Features with a null URI (or null data) are passed over, not read.
    const LV2_Feature noUri{nullptr, nullptr};
    const LV2_Feature noResize{LV2_UI__resize, nullptr};
    const LV2_Feature noTouch{LV2_UI__touch, nullptr};
    const LV2_Feature* broken[] = {&noUri, &noResize, &noTouch, nullptr};
    EXPECT_EQ(ui->instantiate(ui, lv2ports::kPluginUri, VE_LV2_BUNDLE, write, nullptr, &widget, broken),
              nullptr);
}

} // namespace
