// The kernel against a plain sample-by-sample rendering of the chain built
// from the section functions run on one sample at a time: the chunked
// kernel, its sections in separate passes over up to 512 samples, must give
// the same bits, in the outputs, the meters and every memory.
#include "engine_fixture.h"
#include "plugin/programs.h"

#include <gtest/gtest.h>

#include <random>

using namespace engine_detail;
using namespace section_steps;

namespace {

// Carries each sample pair through the whole chain before the next pair starts, so every section
// sees the state its predecessor left one sample ago. Gate, first equalizer, compressor, second
// equalizer, drive, refresh and output gain must keep this order, since each works on the result
// of the one before.
void referenceProcess(const float* inL, const float* inR, float* outL, float* outR, int32_t frames,
                      EngineState* s, bool accumulate) {
    // A pending reset runs before this block touches a meter, and also for zero frames; done
    // later, it would wipe the block's own peaks and counts.
    if (s->meterResetPending == 1)
        engineResetMeters(s);
    // The bypass leaves the section memories alone and neither scales nor clamps, so a NaN sample
    // reaches the output. A NaN level compares false and leaves the peak as it was.
    if (s->inputOff == 1.0f) {
        for (int32_t i = 0; i < frames; ++i) {
            const float level = static_cast<float>(std::fabs((double(inL[i]) + inR[i]) / 2.0));
            if (level > s->inputPeak)
                s->inputPeak = level;
            outL[i] = accumulate ? outL[i] + inL[i] : inL[i];
            outR[i] = accumulate ? outR[i] + inR[i] : inR[i];
        }
        s->gateGainMeter = s->compGainMeter = 1.0f;
        s->compLevelChange = 0.0f;
        return;
    }
    for (int32_t i = 0; i < frames; ++i) {
        // NaN has to go before the clamp, whose comparisons it would pass through. An input of 1.5
        // becomes 49152 and is held at 32767.
        auto input = [](float x) {
            x *= 32768.0f;
            if (std::isnan(x))
                x = 0.0f;
            return std::clamp(x, -32767.0f, 32767.0f);
        };
        float l = input(inL[i]), r = input(inR[i]);
        const float level = static_cast<float>(std::fabs((double(l) + r) / 2.0) / 32768.0);
        if (level > s->inputPeak)
            s->inputPeak = level;
        if (s->gateOn == 1.0f)
            gateStep(l, r, s);
        else
            s->gateGainMeter = 1.0f;
        if (s->eq1.on == 1.0f)
            eqStepFor(1, &l, &r, s);
        // Stays 0 while the compressor is off; the step function fills it otherwise.
        float monitor = 0.0f;
        if (s->compOn == 1.0f) {
            monitor = compressorStep(l, r, s);
        } else {
            s->compGainMeter = 1.0f;
            s->compLevelChange = 0.0f;
        }
        if (s->eq2.on == 1.0f)
            eqStepFor(2, &l, &r, s);
        if (s->driveOn == 1.0f)
            driveStep(l, r, s);
        if (s->refreshOn == 1.0f)
            refreshStep(l, r, s);
        l = static_cast<float>(double(l) * s->outputGain);
        r = static_cast<float>(double(r) * s->outputGain);
        // One pair counts once even if both channels exceed the limit, and the samples themselves
        // are not limited here.
        if (std::fabs(l) > 36000.0f || std::fabs(r) > 36000.0f)
            s->outputClipCount += 1.0f;
        // Replacing the signal after the output gain and the clip count keeps the monitor out of
        // both.
        if (s->compOn == 1.0f && s->sidechainOn == 1.0f && s->sidechainMonitor == 1.0f)
            l = r = monitor;
        const float ol = static_cast<float>(l / 32768.0), orr = static_cast<float>(r / 32768.0);
        outL[i] = accumulate ? outL[i] + ol : ol;
        outR[i] = accumulate ? outR[i] + orr : orr;
    }
}

} // namespace

TEST(KernelReference, ChunkedKernelMatchesSampleBySampleBitForBit) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float modes[] = {0.0f, 1.0f / 3, 2.0f / 3, 1.0f};
    for (int trial = 0; trial < 24; ++trial) {
        EngineInstance engine, reference;
        for (int p = 0; p < kNumParams; ++p)
            engine.params[p] = unit(rng);
        // The chain compares switches with exactly 1, which a random float would hardly ever be,
        // so they are redrawn as plain 0 or 1.
        for (int p : {kGateOn, kEq1On, kCompOn, kSidechainOn, kSidechainMonitor, kSidechainAuto, kEq2On,
                      kDriveOn, kRefreshOn, kCompAuto, kInputOn})
            engine.params[p] = unit(rng) < (p == kInputOn ? 0.9f : 0.6f) ? 1.0f : 0.0f;
        // The first 16 trials pair each mode of one equalizer with each of the other; trials 16 to
        // 23 repeat the first eight pairs.
        engine.params[kEq1Mode] = modes[trial % 4];
        engine.params[kEq2Mode] = modes[(trial / 4) % 4];
        std::memcpy(reference.params, engine.params, sizeof engine.params);
        engine.apply();
        reference.apply();
        const bool accumulate = trial % 3 == 0;
        for (int block = 0; block < 6; ++block) {
            // Covers empty blocks and, above 512 frames, blocks the kernel must split.
            const int frames = std::uniform_int_distribution<int>(0, 700)(rng);
            std::vector<float> inL(frames), inR(frames);
            const double hz = 50 + 8000 * unit(rng), amplitude = 1.5 * unit(rng);
            for (int i = 0; i < frames; ++i) {
                inL[i] = static_cast<float>(amplitude * std::sin(0.01 * hz * i) + 0.05 * (unit(rng) - 0.5));
                inR[i] = static_cast<float>(amplitude * std::cos(0.013 * hz * i));
            }
            // Nonzero starting contents show whether accumulating adds to the buffer and replacing
            // overwrites it.
            std::vector<float> outL(frames, 0.1f), outR(frames, -0.1f), refL = outL, refR = outR;
            if (accumulate)
                engineProcess(inL.data(), inR.data(), outL.data(), outR.data(), frames, engine.get());
            else
                engineProcessReplacing(inL.data(), inR.data(), outL.data(), outR.data(), frames,
                                       engine.get());
            referenceProcess(inL.data(), inR.data(), refL.data(), refR.data(), frames, reference.get(),
                             accumulate);
            // Comparing bytes also tells -0 from +0, which == would not.
            ASSERT_EQ(0, std::memcmp(outL.data(), refL.data(), frames * sizeof(float)))
                << trial << "/" << block;
            ASSERT_EQ(0, std::memcmp(outR.data(), refR.data(), frames * sizeof(float)))
                << trial << "/" << block;
            // Both states run on through all six blocks, so a difference in any memory is caught
            // in the block where it arises.
            ASSERT_EQ(0, std::memcmp(engine.get(), reference.get(), sizeof(EngineState)))
                << trial << "/" << block;
            const MeterSnapshot a = engine.query(), b = reference.query();
            ASSERT_EQ(0, std::memcmp(&a, &b, sizeof a));
        }
    }
}
