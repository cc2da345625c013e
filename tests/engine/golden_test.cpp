// Regression guard: fixed signals through fixed settings must keep giving the
// same bits. Each case hashes the output samples and the whole state after
// four blocks. The hashes were recorded from the channel-by-channel scalar
// implementation; run with VE_PRINT_GOLDEN=1 to print new ones after an
// intended change of the arithmetic.
#include "engine_fixture.h"
#include "plugin/programs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

uint64_t fnv(const void* data, size_t bytes, uint64_t h = 1469598103934665603ull) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Every field of the state, in the order the hashes take them (field by
// field, so that a hash does not depend on where a field sits in the state).
// clang-format off
#define VE_GOLDEN_STATE_FIELDS(X)                                                                          \
    X(tag) X(initialised) X(inputOff) X(gateOn) X(gateThreshold) X(gateAttack) X(gateHold) X(gateRelease)  \
    X(eq1.on) X(eq1.gain) X(eq1.length) X(eq1.q) X(eq1.mode) X(compOn) X(compThreshold) X(compRatio)       \
    X(compGain) X(compAuto) X(compAttack) X(compRelease) X(sidechainOn) X(sidechainMonitor)                \
    X(sidechainGainDb) X(sidechainFreqIndex) X(sidechainQ) X(sidechainAuto) X(eq2.on) X(eq2.gain)          \
    X(eq2.length) X(eq2.q) X(eq2.mode) X(driveOn) X(driveInGain) X(driveBias) X(driveOutGain) X(refreshOn) \
    X(refreshDrive) X(refreshShape) X(refreshTune) X(refreshIntensity) X(outputGain) X(inputPeak)          \
    X(gateSignalCount) X(gateGainMeter) X(eq1.signalCount) X(eq1.clipCount) X(compSignalCount)             \
    X(compClipCount) X(sidechainClipCount) X(compGainMeter) X(compLevelChange) X(eq2.signalCount)          \
    X(eq2.clipCount) X(driveSignalCount) X(driveClipCount) X(refreshSignalCount) X(refreshClipCount)       \
    X(outputClipCount) X(gateEnvelope) X(gateHoldCounter) X(eq1.memory) X(compReduction) X(driveEnvelope)  \
    X(driveLowpass) X(driveLowpassLevel) X(compEnvelope) X(eq2.memory) X(sidechainY1) X(sidechainY2)       \
    X(refreshY1) X(refreshY2) X(bandPrototypes) X(refreshTable) X(sidechainTable) X(sidechainBandPrev)     \
    X(refreshBand) X(refreshPeak) X(refreshBandPrev) X(refreshSlopePrev) X(refreshC0) X(refreshC1)         \
    X(refreshC2) X(eq1.weight) X(eq2.weight) X(deEssHistory) X(deEssPrevHigh) X(deEssRate) X(sidechainC0)  \
    X(sidechainC1) X(sidechainC2) X(sidechainFeedback) X(sidechainBandGain) X(sidechainInputNorm)          \
    X(sidechainBoost) X(sidechainOutputNorm) X(sidechainGainRaw) X(meterResetPending)
// clang-format on

uint64_t hashState(const EngineState& s, uint64_t h) {
#define VE_HASH_FIELD(field) h = fnv(&s.field, sizeof s.field, h);
    VE_GOLDEN_STATE_FIELDS(VE_HASH_FIELD)
#undef VE_HASH_FIELD
    return h;
}

uint64_t render(EngineInstance& e) {
    e.apply();
    uint64_t h = fnv(nullptr, 0);
    for (int block = 0; block < 4; ++block) {
        std::vector<float> l(1000), r(1000);
        for (int i = 0; i < 1000; ++i) {
            const int n = block * 1000 + i;
            l[i] = static_cast<float>(0.6 * std::sin(0.031 * n) +
                                      0.3 * std::sin(0.77 * n) * std::sin(0.002 * n));
            r[i] = static_cast<float>(0.5 * std::sin(0.045 * n + 1) + 0.2 * std::sin(1.9 * n));
        }
        e.process(l, r);
        h = fnv(l.data(), l.size() * 4, h);
        h = fnv(r.data(), r.size() * 4, h);
        const MeterSnapshot m = e.query();
        h = fnv(&m, sizeof m, h);
    }
    return hashState(*e.get(), h);
}

} // namespace

TEST(Golden, FixedSignalsKeepTheirBits) {
    const float modes[] = {1.0f, 2.0f / 3, 1.0f / 3, 0.0f};
    const uint64_t expected[] = {
        // Cases 0..4 re-recorded when the equalizer routines stopped rounding
        // their intermediates (and the new memory values within the sample)
        // to 32-bit floats.
        0x2398db17b6d220f5ull, 0x99d63e6ef571c2d9ull, 0x38756a43035bffaaull,
        0xc8541e07a75f62abull, 0xd32c1a1701d37b34ull, 0xfbdd9166b294f44aull,
    };
    uint64_t got[6];
    for (int c = 0; c < 6; ++c) {
        EngineInstance e;
        if (c < 4) {
            for (int p = 0; p < kNumParams; ++p)
                e.params[p] = 1.0f; // everything on, extremes
            e.set(kEq1Mode, modes[c])
                .set(kEq2Mode, modes[3 - c])
                .set(kEq1Q, 0.3f * c)
                .set(kEq2Q, 0.9f - 0.3f * c);
            e.set(kSidechainMonitor, 0.0f)
                .set(kSidechainAuto, c % 2 ? 1.0f : 0.0f)
                .set(kCompAuto, c / 2 ? 1.0f : 0.0f);
            e.set(kEq1Gain, 0.7f)
                .set(kEq2Gain, 0.4f)
                .set(kEq1Freq, 0.45f)
                .set(kEq2Freq, 0.6f)
                .set(kOutputGain, 0.4f);
            e.set(kSidechainQ, 0.25f * c)
                .set(kCompAttack, 0.1f * c)
                .set(kGateThreshold, 0.7f)
                .set(kCompThreshold, 0.8f);
            e.set(kCompRatio, 0.2f + 0.2f * c)
                .set(kDriveInGain, 0.6f)
                .set(kDriveOutGain, 0.4f)
                .set(kRefreshTune, 0.5f);
        } else {
            for (int p = 0; p < kNumFactoryPrograms; ++p)
                if (std::strcmp(kFactoryPrograms[p].name,
                                c == 4 ? "VOCAL ENHANCMNT RECIPE" : "AUTO DE-ESSER") == 0)
                    std::memcpy(e.params, factoryProgramRecord(p).values, sizeof e.params);
        }
        got[c] = render(e);
    }
    if (std::getenv("VE_PRINT_GOLDEN"))
        for (uint64_t h : got)
            std::printf("0x%016llxull,\n", static_cast<unsigned long long>(h));
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(got[c], expected[c]) << "case " << c;
}
