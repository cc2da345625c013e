// Meter readout: lights, limits, reset on the next call, repeated queries.
#include "engine_fixture.h"

#include <gtest/gtest.h>

TEST(Meters, QueryTurnsCountersIntoLightsAndLimitsTheGain) {
    EngineInstance e;
    e.apply();
    // Lights come out as 0 or 1: counts of 1 and 37 both give 1, while 0.5 is not enough and gives
    // 0.
    e->compSignalCount = 1.0f;
    e->eq1.clipCount = 37.0f;
    e->outputClipCount = 0.5f;
    e->inputPeak = 0.7f;
    // The gate gain is reported as it is, even above 1. The compressor gain is limited to 0..1, so
    // -1 gives 0 and, further down, 1.3 gives 1.
    e->gateGainMeter = 1.6f;
    e->compGainMeter = -1.0f;
    e->compLevelChange = -0.3f;
    const MeterSnapshot m = e.query();
    EXPECT_EQ(m.values[kMeterCompSignal], 1.0f);
    EXPECT_EQ(m.values[kMeterEq1Clip], 1.0f);
    EXPECT_EQ(m.values[kMeterOutputClip], 0.0f);
    EXPECT_EQ(m.values[kMeterInputLevel], 0.7f);
    EXPECT_EQ(m.values[kMeterGateGain], 1.6f);
    EXPECT_EQ(m.values[kMeterCompGainReduction], 0.0f);
    EXPECT_EQ(m.values[kMeterLevelChange], -0.3f);
    // The query writes the converted values back into the state, which is why a second query
    // returns the same bytes.
    EXPECT_EQ(e->eq1.clipCount, 1.0f);
    EXPECT_EQ(e->compGainMeter, 0.0f);
    EXPECT_EQ(e->meterResetPending, 1);
    const MeterSnapshot again = e.query();
    EXPECT_EQ(0, std::memcmp(&m, &again, sizeof m));
    e->compGainMeter = 1.3f;
    EXPECT_EQ(e.query().values[kMeterCompGainReduction], 1.0f);
}

TEST(Meters, OtherCommandsAndUntaggedStatesWriteNothing) {
    EngineInstance e;
    MeterSnapshot m{};
    // apply() has not run yet, so the snapshot must stay zero and no reset may be scheduled.
    engineQuery(&m, kQueryMeters, e.get()); // not yet initialised: no tag
    for (float v : m.values)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(e->meterResetPending, 0);
    e.apply();
    e->inputPeak = 0.5f;
    engineQuery(&m, 0, e.get());
    for (float v : m.values)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(e->meterResetPending, 0);
    EngineInstance untagged;
    untagged->inputPeak = 0.5f;
    // The reset checks the tag as well and leaves the planted peak alone.
    engineResetMeters(untagged.get());
    EXPECT_EQ(untagged->inputPeak, 0.5f);
}

TEST(Meters, SingleLoudSampleLightsTheCompressorSignal) {
    EngineInstance e;
    e.allOff().set(kCompOn, 1.0f).apply();
    // The background of 0.01 is about 328 units, far below 4096, so one sample out of 512 has to
    // light the meter.
    std::vector<float> l(512, 0.01f), r(512, 0.01f);
    l[300] = r[300] = 0.2f; // 6554 units > 4096
    e.process(l, r);
    EXPECT_EQ(e.query().values[kMeterCompSignal], 1.0f);
}

TEST(Meters, NextCallClearsWhatTheQueryReported) {
    EngineInstance e;
    e.allOff().set(kCompOn, 1.0f).set(kCompThreshold, 0.0f).set(kCompRatio, 0.0f).apply();
    std::vector<float> l(256, 0.5f), r(256, 0.5f);
    e.process(l, r);
    const MeterSnapshot first = e.query();
    EXPECT_EQ(first.values[kMeterCompSignal], 1.0f);
    EXPECT_LT(first.values[kMeterLevelChange], 0.0f);
    // An empty block is enough to carry out the reset that the query scheduled.
    engineProcessReplacing(nullptr, nullptr, nullptr, nullptr, 0, e.get());
    const MeterSnapshot second = e.query();
    EXPECT_EQ(second.values[kMeterInputLevel], 0.0f);
    EXPECT_EQ(second.values[kMeterCompSignal], 0.0f);
    EXPECT_EQ(second.values[kMeterLevelChange], 0.0f);
    // Peak, lights and level change are cleared, but the two gain meters keep their last reading
    // until samples update them.
    EXPECT_EQ(second.values[kMeterGateGain], first.values[kMeterGateGain]);
    EXPECT_EQ(second.values[kMeterCompGainReduction], first.values[kMeterCompGainReduction]);
}
