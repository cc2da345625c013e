// The built plug-ins at other sample rates, loaded as hosts load them: the
// VST 2 build computes at 48 kHz exactly as at 44.1; the CLAP and LV2 builds
// at 48 and 96 kHz sound as the VST 2 build at 44.1 (a voice take converted
// there and back with libsoxr); and their meters follow each block.
#include "clap_test_host.h"
#include "contract/meter_table.h"
#include "formats/clap/clap_params.h"
#include "formats/lv2/lv2_ports.h"
#include "rate_measure.h"
#include "tests/common/testhost.h"

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <dlfcn.h>

#include <cstdio>

namespace {

using namespace ratetest;
constexpr uint32_t kBlock = 512;

// The VST 2 build at `rate` (its setting as parameter values).
Stereo renderVst2(const Stereo& in, const float* values, float rate) {
    testhost::TestHost host;
    EXPECT_NE(host.open(), nullptr) << host.loadError();
    host.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    host.dispatch(effSetBlockSize, 0, kBlock);
    host.dispatch(effMainsChanged, 0, 1);
    for (int i = 0; i < kNumParams; ++i)
        host.setParameter(i, values[i]);
    Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    for (size_t at = 0; at < in.size(); at += kBlock) {
        const size_t n = std::min<size_t>(kBlock, in.size() - at);
        float* ins[2] = {const_cast<float*>(in.left.data() + at), const_cast<float*>(in.right.data() + at)};
        float* outs[2] = {out.left.data() + at, out.right.data() + at};
        host.processReplacing(ins, outs, static_cast<VstInt32>(n));
    }
    return out;
}

// The CLAP build activated at `rate`, the setting as parameter events at the
// first sample.
Stereo renderClap(const Stereo& in, const float* values, double rate) {
    claptest::ClapHost host;
    EXPECT_NE(host.create(), nullptr) << host.loadError();
    EXPECT_TRUE(host.activate(rate, kBlock));
    Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    claptest::EventList events;
    for (size_t at = 0; at < in.size(); at += kBlock) {
        events.clear();
        if (at == 0)
            for (int i = 0; i < kNumParams; ++i)
                events.addParamValue(0, clap_id(i), clapPlainValue(clap_id(i), values[i]));
        const size_t n = std::min<size_t>(kBlock, in.size() - at);
        const float* ins[2] = {in.left.data() + at, in.right.data() + at};
        float* outs[2] = {out.left.data() + at, out.right.data() + at};
        EXPECT_EQ(host.process(ins, outs, uint32_t(n), &events), CLAP_PROCESS_CONTINUE);
    }
    return out;
}

// The LV2 build instantiated at `rate`, its ports on our buffers.
struct Lv2Instance {
    void* library = dlopen(VE_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    float controls[kNumParams] = {};
    float meters[kMeterCount] = {};
    explicit Lv2Instance(double rate) {
        const auto entry =
            library ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor")) : nullptr;
        descriptor = entry ? entry(0) : nullptr;
        if (descriptor)
            handle = descriptor->instantiate(descriptor, rate, VE_LV2_BUNDLE, nullptr);
        if (!handle)
            return;
        for (int i = 0; i < kNumParams; ++i)
            descriptor->connect_port(handle, lv2ports::kFirstParameter + uint32_t(i), &controls[i]);
        for (int m = 0; m < kMeterCount; ++m)
            descriptor->connect_port(handle, lv2ports::kFirstMeter + uint32_t(m), &meters[m]);
        descriptor->activate(handle);
    }
    ~Lv2Instance() {
        if (handle) {
            descriptor->deactivate(handle);
            descriptor->cleanup(handle);
        }
        if (library)
            dlclose(library);
    }
    float meter(int32_t number) const {
        return meters[lv2ports::portOfMeterNumber(number) - lv2ports::kFirstMeter];
    }
    void run(const float* inL, const float* inR, float* outL, float* outR, uint32_t n) {
        descriptor->connect_port(handle, lv2ports::kAudioInLeft, const_cast<float*>(inL));
        descriptor->connect_port(handle, lv2ports::kAudioInRight, const_cast<float*>(inR));
        descriptor->connect_port(handle, lv2ports::kAudioOutLeft, outL);
        descriptor->connect_port(handle, lv2ports::kAudioOutRight, outR);
        descriptor->run(handle, n);
    }
};

Stereo renderLv2(const Stereo& in, const float* values, double rate) {
    Lv2Instance x(rate);
    EXPECT_NE(x.handle, nullptr);
    if (!x.handle)
        return in;
    std::memcpy(x.controls, values, sizeof x.controls);
    Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    for (size_t at = 0; at < in.size(); at += kBlock) {
        const uint32_t n = uint32_t(std::min<size_t>(kBlock, in.size() - at));
        x.run(in.left.data() + at, in.right.data() + at, out.left.data() + at, out.right.data() + at, n);
    }
    return out;
}

// The VST 2 build keeps its one chain at every host rate: at 48 kHz every
// sample is the one it computes at 44.1.
TEST(Vst2Rate, At48kHzEverySampleIsAsAt44100) {
    const Take take = voiceTake();
    for (const Setting& setting : settings()) {
        const Stereo a = renderVst2(take.signal, setting.values, 44100.0f);
        const Stereo b = renderVst2(take.signal, setting.values, 48000.0f);
        EXPECT_EQ(0, std::memcmp(a.left.data(), b.left.data(), a.size() * sizeof(float))) << setting.name;
        EXPECT_EQ(0, std::memcmp(a.right.data(), b.right.data(), a.size() * sizeof(float))) << setting.name;
    }
}

// The CLAP and LV2 builds at 44.1 kHz are the VST 2 build's samples, and at
// 48 and 96 kHz they meet the band, sibilant and envelope bounds against it
// (the engine's own test has every rate).
TEST(FormatRate, ClapAndLv2AtTheHostRateSoundAsVst2At44100) {
    const Take take = voiceTake();
    for (const Setting& setting : settings()) {
        const Stereo reference = renderVst2(take.signal, setting.values, 44100.0f);
        const Stereo clap44 = renderClap(take.signal, setting.values, 44100.0);
        const Stereo lv244 = renderLv2(take.signal, setting.values, 44100.0);
        EXPECT_EQ(0, std::memcmp(reference.left.data(), clap44.left.data(), reference.size() * sizeof(float)))
            << setting.name;
        EXPECT_EQ(0, std::memcmp(reference.left.data(), lv244.left.data(), reference.size() * sizeof(float)))
            << setting.name;
        for (double fs : {48000.0, 96000.0}) {
            const Stereo in = convert(take.signal, kBaseRate, fs);
            const Stereo clap = convert(renderClap(in, setting.values, fs), fs, kBaseRate);
            const Stereo lv2 = convert(renderLv2(in, setting.values, fs), fs, kBaseRate);
            for (const auto& [format, out] : {std::pair{"CLAP", &clap}, std::pair{"LV2", &lv2}}) {
                const Comparison c = compare(reference, *out, take.sibilants);
                std::printf("%-5s %-24s %6.0f Hz: %s\n", format, setting.name.c_str(), fs, c.text().c_str());
                EXPECT_LE(c.bandWorst, 0.5) << format << " " << setting.name << " " << fs;
                EXPECT_LE(std::fabs(c.sibilantDiff), 0.5) << format << " " << setting.name << " " << fs;
                EXPECT_GE(c.envelopeShare, 0.95) << format << " " << setting.name << " " << fs;
            }
        }
    }
}

// A step in the input shows in the meter values of the block that has it, at
// 48 kHz (not 15000 samples later). (The CLAP build's meters reach only its
// panel; they come from the same core path.)
TEST(FormatRate, Lv2MetersFollowEachBlock) {
    Stereo step{std::vector<float>(8 * kBlock, 0.0f), std::vector<float>(8 * kBlock, 0.0f)};
    for (size_t i = 4 * kBlock; i < step.size(); ++i)
        step.left[i] = step.right[i] = 0.5f;
    Lv2Instance x(48000.0);
    ASSERT_NE(x.handle, nullptr);
    defaultParameterValues(x.controls);
    std::vector<float> out(kBlock);
    for (int block = 0; block < 8; ++block) {
        x.run(&step.left[size_t(block) * kBlock], &step.right[size_t(block) * kBlock], out.data(), out.data(),
              kBlock);
        if (block == 3) {
            EXPECT_EQ(x.meter(kMeterNumberInputLevel), 0.0f);
        }
        if (block == 4) {
            EXPECT_GT(x.meter(kMeterNumberInputLevel), 0.4f);
        }
    }
}

} // namespace
