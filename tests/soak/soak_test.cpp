// Soak: a long offline run of the effect, linked in-process, on program-like
// stereo material at 44.1 kHz with random automation every block, random
// program changes and changing block sizes. Checked throughout: every output
// sample is finite, no heap allocation happens inside the audio callbacks or
// the parameter and program calls (a replaced global operator new counts
// them), and the meter queue stays within what the host's latency implies.
//
//   VE_SOAK_SECONDS   seconds of audio (default 60; the full soak is 3600)
//   VE_SOAK_SEED      random seed (default 1)
#include "formats/vst2/vst2_effect.h"
#include "tests/common/allocation_counter.h"
#include "tests/common/inprocess_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

// --------------------------------------------------------------------- soak

namespace {

constexpr double kSampleRate = 44100.0;
constexpr int kMaxBlock = 2048;
constexpr int kMinBlock = 32;
constexpr int kDefaultLatency = 15000; // what the effect waits when the host answers 0

// Stands in for the panel: counts the meter deliveries (a delivery sends
// meter numbers -1..-17, starting with -1).
class MeterCounter : public AEffEditor {
  public:
    explicit MeterCounter(AudioEffect* effect) : AEffEditor(effect) {}
    void setParameter(VstInt32 index, float value) override {
        if (index == -1)
            ++deliveries;
        if (index < 0 && !std::isfinite(value))
            ++nonFiniteMeterValues;
    }
    uint64_t deliveries = 0;
    uint64_t nonFiniteMeterValues = 0;
};

uint64_t envNumber(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// Program-like stereo material: a few drifting partials, a vowel-like
// pulse train and noise, with phrase-long swells and pauses.
class Material {
  public:
    explicit Material(uint32_t seed) : rng_(seed) {}
    void fill(float* left, float* right, int frames) {
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int i = 0; i < frames; ++i, ++t_) {
            if (t_ % 22050 == 0) { // a new phrase every half second
                std::uniform_real_distribution<double> pick(0.0, 1.0);
                target_ = pick(rng_) < 0.15 ? 0.0 : 0.05 + 0.95 * pick(rng_);
                pitch_ = 80.0 + 400.0 * pick(rng_);
            }
            level_ += (target_ - level_) * 0.0005;
            phase_ += pitch_ / kSampleRate;
            phase_ -= std::floor(phase_);
            const double voice = std::sin(2 * M_PI * phase_) + 0.5 * std::sin(6 * M_PI * phase_) +
                                 0.25 * std::sin(10 * M_PI * phase_) + (phase_ < 0.05 ? 0.8 : 0.0);
            const double common = level_ * 0.45 * voice;
            left[i] = static_cast<float>(common + 0.03 * level_ * noise(rng_));
            right[i] = static_cast<float>(0.9 * common + 0.03 * level_ * noise(rng_));
        }
    }

  private:
    std::mt19937 rng_;
    uint64_t t_ = 0;
    double level_ = 0, target_ = 0, pitch_ = 220, phase_ = 0;
};

bool isSwitch(int index) {
    switch (index) {
    case kGateOn:
    case kEq1On:
    case kCompOn:
    case kCompAuto:
    case kSidechainOn:
    case kSidechainMonitor:
    case kSidechainAuto:
    case kEq2On:
    case kDriveOn:
    case kRefreshOn:
    case kInputOn:
        return true;
    default:
        return false;
    }
}

} // namespace

TEST(Soak, LongRunStaysFiniteAllocationFreeAndBounded) {
    const uint64_t seconds = envNumber("VE_SOAK_SECONDS", 60);
    const uint32_t seed = static_cast<uint32_t>(envNumber("VE_SOAK_SEED", 1));
    const uint64_t totalFrames = static_cast<uint64_t>(seconds * kSampleRate);

    Vst2Effect effect(testhost::latencyHostCallback); // the host reports no latency
    auto* meters = new MeterCounter(&effect);
    effect.setEditor(meters);
    AEffect* e = effect.getAeffect();
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kSampleRate));
    e->dispatcher(e, effSetBlockSize, 0, 512, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);

    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> anyParameter(0, kNumParams - 1);
    std::uniform_int_distribution<int> anyProgram(0, kNumPrograms - 1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int blockSizes[] = {kMinBlock, 64, 128, 256, 441, 512, 512, 512, 1024, kMaxBlock};
    std::uniform_int_distribution<size_t> anyBlockSize(0, std::size(blockSizes) - 1);
    Material material(seed);

    std::vector<float> inL(kMaxBlock), inR(kMaxBlock), outL(kMaxBlock), outR(kMaxBlock);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};

    uint64_t frames = 0, callbacks = 0, nonFinite = 0, programChanges = 0, automations = 0;
    uint64_t maxQueue = 0;
    float peak = 0.0f;
    int blockSize = 512;
    const auto started = std::chrono::steady_clock::now();
    alloccount::reset();

    while (frames < totalFrames) {
        if (callbacks % 64 == 0)
            blockSize = blockSizes[anyBlockSize(rng)];
        const int n = static_cast<int>(std::min<uint64_t>(blockSize, totalFrames - frames));
        material.fill(inL.data(), inR.data(), n);

        {
            alloccount::CountOnThisThread count;
            // Random automation every block, mostly small moves; switches
            // flip now and then.
            const int changes = 1 + static_cast<int>(rng() % 4);
            for (int c = 0; c < changes; ++c) {
                const int p = anyParameter(rng);
                float v;
                if (isSwitch(p))
                    v = rng() % 16 == 0 ? (effect.getParameter(p) == 1.0f ? 0.0f : 1.0f)
                                        : effect.getParameter(p);
                else if (p == kEq1Mode || p == kEq2Mode)
                    v = static_cast<float>(rng() % 4) / 3.0f;
                else
                    v = unit(rng);
                e->setParameter(e, p, v);
                ++automations;
            }
            if (rng() % 256 == 0) {
                e->dispatcher(e, effSetProgram, 0, anyProgram(rng), nullptr, 0.0f);
                ++programChanges;
            }
            // Alternate the two host callbacks; the accumulating one adds to
            // cleared buffers.
            if (callbacks % 8 == 7) {
                std::fill(outL.begin(), outL.begin() + n, 0.0f);
                std::fill(outR.begin(), outR.begin() + n, 0.0f);
                e->process(e, in, out, n);
            } else {
                e->processReplacing(e, in, out, n);
            }
        }
        ++callbacks;
        for (int i = 0; i < n; ++i) {
            if (!std::isfinite(outL[i]) || !std::isfinite(outR[i]))
                ++nonFinite;
            else
                peak = std::max({peak, std::fabs(outL[i]), std::fabs(outR[i])});
        }
        maxQueue = std::max<uint64_t>(maxQueue, static_cast<uint64_t>(effect.meterQueueView().size()));
        frames += static_cast<uint64_t>(n);
    }

    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const uint64_t allocations = alloccount::counted();
    std::printf(
        "soak: %.0f s of audio (%llu samples, %llu callbacks) in %.1f s wall (%.0fx real time); "
        "%llu automations, %llu program changes; allocations in callbacks %llu; non-finite samples %llu; "
        "meter deliveries %llu, largest queue %llu; output peak %.3f\n",
        static_cast<double>(frames) / kSampleRate, static_cast<unsigned long long>(frames),
        static_cast<unsigned long long>(callbacks), wall, static_cast<double>(frames) / kSampleRate / wall,
        static_cast<unsigned long long>(automations), static_cast<unsigned long long>(programChanges),
        static_cast<unsigned long long>(allocations), static_cast<unsigned long long>(nonFinite),
        static_cast<unsigned long long>(meters->deliveries), static_cast<unsigned long long>(maxQueue),
        static_cast<double>(peak));

    EXPECT_EQ(nonFinite, 0u);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(meters->nonFiniteMeterValues, 0u);
    // With the default delay of 15000 samples and blocks of at least 32, no
    // more than ceil(15000 / 32) entries wait, plus the one just appended.
    EXPECT_LE(maxQueue, static_cast<uint64_t>((kDefaultLatency + kMinBlock - 1) / kMinBlock + 1));
    // Every callback but the last few (whose snapshots are still waiting)
    // delivered one snapshot.
    EXPECT_EQ(meters->deliveries + static_cast<uint64_t>(effect.meterQueueView().size()), callbacks);
}
