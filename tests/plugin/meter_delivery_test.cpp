// Meter delivery: every block's snapshot waits in the meter queue for the
// host's output latency, then reaches the editor as seventeen negative-index
// setParameter calls. The effect is linked directly with a recording editor
// and a host callback whose latency answer each test chooses.
#include "contract/meter_listener.h"
#include "contract/meter_table.h"
#include "formats/vst2/vst2_effect.h"
#include "plugin/meter_queue.h"
#include "tests/common/inprocess_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using testhost::latencyHostCallback;

struct EditorCall {
    int callback; // number of the processing callback it arrived in (0: outside any)
    VstInt32 index;
    float value;
};

class RecordingEditor : public AEffEditor {
  public:
    explicit RecordingEditor(AudioEffect* effect) : AEffEditor(effect) {}
    void setParameter(VstInt32 index, float value) override { calls.push_back({callback, index, value}); }
    bool wantsMeterValues() const override { return listening; }
    std::vector<EditorCall> calls;
    int callback = 0;
    bool listening = true; // as an open panel
};

// One delivery as the editor saw it: the callback it came in and the callback
// whose block made the snapshot (read back from the input level, see below).
struct Delivery {
    int callback;
    int sourceCallback;
};

// Feeds callback number c a constant input of c / 1024 on both channels, so
// that the input level of a delivered snapshot names the block it came from.
struct MeteredEffect : ::testing::Test {
    Vst2Effect* effect = nullptr;
    RecordingEditor* editor = nullptr;
    int callbacks = 0;

    void open(VstIntPtr latency) {
        testhost::latencyHostAnswer = latency;
        effect = new Vst2Effect(latencyHostCallback);
        editor = new RecordingEditor(effect);
        effect->setEditor(editor);
    }
    void TearDown() override { delete effect; }

    // level: the input on both channels; by default callbacks / 1024.
    void run(VstInt32 frames, float level = -1.0f) {
        ++callbacks;
        std::vector<float> left(frames, level < 0.0f ? callbacks / 1024.0f : level),
            right = left, outLeft(frames), outRight(frames);
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        editor->callback = callbacks;
        effect->processReplacing(in, out, frames);
        editor->callback = 0;
    }

    // The meter deliveries so far; checks that each is -1 .. -17 in order
    // within one callback.
    std::vector<Delivery> deliveries() {
        std::vector<Delivery> out;
        const auto& calls = editor->calls;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].index != -1 || calls[i].callback == 0)
                continue;
            EXPECT_LE(i + 17, calls.size());
            for (int k = 0; k < 17 && i + k < calls.size(); ++k) {
                EXPECT_EQ(calls[i + k].index, -1 - k);
                EXPECT_EQ(calls[i + k].callback, calls[i].callback);
            }
            out.push_back({calls[i].callback, static_cast<int>(std::lround(calls[i].value * 1024.0f))});
        }
        return out;
    }
};

} // namespace

TEST_F(MeteredEffect, SnapshotsArriveAfterTheHostsLatency) {
    struct Case {
        VstIntPtr latency;
        int callbacksLater; // ceil(delay / 512)
    } const cases[] = {
        {0, 30},   // no latency reported: 15000 samples; the first block's values come in callback 31
        {1024, 2}, //
        {1000, 2}, //
        {512, 1},  // due exactly at the next block's start
        {256, 1},  //
        {1, 1},    //
        {-1, 0},   // a negative answer: due at once, delivered in its own callback
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "latency " << c.latency);
        open(c.latency);
        callbacks = 0;
        const int total = 40;
        for (int i = 0; i < total; ++i) {
            run(512);
            if (i + 1 > c.callbacksLater) {
                EXPECT_EQ(effect->meterQueueView().size(), c.callbacksLater) << "after callback " << i + 1;
            }
        }
        const std::vector<Delivery> d = deliveries();
        ASSERT_EQ(d.size(), static_cast<size_t>(total - c.callbacksLater));
        for (size_t k = 0; k < d.size(); ++k) {
            EXPECT_EQ(d[k].callback, c.callbacksLater + 1 + static_cast<int>(k));
            EXPECT_EQ(d[k].sourceCallback, d[k].callback - c.callbacksLater);
        }
        delete effect;
        effect = nullptr;
    }
}

TEST_F(MeteredEffect, DueSnapshotsLeaveOnePerCallbackInOrder) {
    // Small blocks fill the queue, one large block makes all of them due, and
    // they then leave one per callback, oldest first, none lost.
    open(1024);
    for (int i = 0; i < 20; ++i)
        run(64);
    EXPECT_EQ(effect->meterQueueView().size(), 16);
    run(4096);
    for (int i = 0; i < 30; ++i)
        run(64);
    const std::vector<Delivery> d = deliveries();
    ASSERT_FALSE(d.empty());
    for (size_t k = 0; k < d.size(); ++k) {
        EXPECT_EQ(d[k].sourceCallback, static_cast<int>(k) + 1);
        if (k > 0) {
            EXPECT_EQ(d[k].callback, d[k - 1].callback + 1) << "one delivery per callback";
        }
    }
    EXPECT_EQ(d.front().callback, 17);
    EXPECT_EQ(d.back().callback, 51);
}

TEST_F(MeteredEffect, SuspendRestsTheMetersAndKeepsTheQueue) {
    open(1024);
    for (int i = 0; i < 5; ++i)
        run(512);
    const int queued = effect->meterQueueView().size();
    ASSERT_EQ(queued, 2);
    editor->calls.clear();

    effect->suspend();
    struct Rest {
        VstInt32 index;
        float value;
    } const expected[] = {{-1, 0.0f}, {-2, 0.0f},  {-3, 1.0f},  {-4, 0.0f},  {-6, 0.0f},
                          {-7, 1.0f}, {-10, 0.0f}, {-12, 0.0f}, {-14, 0.0f}, {-17, 0.5f}};
    ASSERT_EQ(editor->calls.size(), std::size(expected)) << "the peak lights get nothing";
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(editor->calls[i].index, expected[i].index);
        EXPECT_EQ(editor->calls[i].value, expected[i].value);
    }
    EXPECT_TRUE(effect->isSettingsDirty());
    EXPECT_EQ(effect->meterQueueView().size(), queued);

    editor->calls.clear();
    effect->resume();
    EXPECT_TRUE(editor->calls.empty());
    run(512);
    const std::vector<Delivery> d = deliveries();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].sourceCallback, 4) << "the entries waiting at the suspend come next";
}

TEST_F(MeteredEffect, EveryDeliverySetsTheSettingsFlagAgain) {
    open(1024);
    run(512);
    EXPECT_FALSE(effect->isSettingsDirty()) << "applied, nothing delivered";
    run(512);
    EXPECT_FALSE(effect->isSettingsDirty());
    for (int i = 0; i < 5; ++i) {
        run(512);
        EXPECT_TRUE(effect->isSettingsDirty()) << "callback " << callbacks << " delivered";
    }
}

// With nothing listening (a closed panel, no host listener) the blocks' meter
// values are not read: their entries carry only their due times, and a due
// entry leaves the queue without reaching the editor, still marking the
// settings as a delivery does. A panel that listens again gets the first
// snapshot made while it listens, one latency later; a host's listener alone
// gets them too.
TEST_F(MeteredEffect, NothingListeningDropsDueSnapshotsInStep) {
    open(1024);
    editor->listening = false;
    for (int i = 0; i < 6; ++i) {
        run(512);
        EXPECT_EQ(effect->meterQueueView().size(), std::min(i + 1, 2));
        EXPECT_EQ(effect->isSettingsDirty(), i >= 2) << "callback " << callbacks;
    }
    EXPECT_TRUE(editor->calls.empty());

    editor->listening = true;
    for (int i = 0; i < 2; ++i) {
        run(512); // the entries of callbacks 5 and 6 are due: made while nothing listened
        EXPECT_TRUE(editor->calls.empty()) << "callback " << callbacks;
        EXPECT_TRUE(effect->isSettingsDirty()) << "callback " << callbacks;
    }
    run(512);
    std::vector<Delivery> d = deliveries();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].sourceCallback, 7);
    EXPECT_EQ(d[0].callback, 9);

    editor->listening = false;
    editor->calls.clear();
    struct Received {
        static void deliver(void* context, int32_t number, float value) {
            static_cast<std::vector<std::pair<int32_t, float>>*>(context)->push_back({number, value});
        }
    };
    std::vector<std::pair<int32_t, float>> received;
    MeterListener listener{&Received::deliver, &received};
    ASSERT_EQ(effect->dispatcher(effVendorSpecific, kVendorMeterListener, 0, &listener, 0.0f), 1);
    run(512);
    ASSERT_EQ(received.size(), 17u);
    EXPECT_EQ(received[0].first, -1);
    EXPECT_EQ(std::lround(received[0].second * 1024.0f), 8) << "made while the panel listened";
    EXPECT_EQ(editor->calls.size(), 17u) << "the editor is called as before while a listener is set";
    run(512);
    ASSERT_EQ(received.size(), 34u);
    EXPECT_EQ(std::lround(received[17].second * 1024.0f), 9) << "made while the listener listened";
    effect->dispatcher(effVendorSpecific, kVendorMeterListener, 0, nullptr, 0.0f);
}

// A block nobody listens to still ends its meter period: the first snapshot
// a panel gets afterwards holds its own block's input peak, not a louder
// block's from before it listened.
TEST_F(MeteredEffect, BlocksNobodyListensToEndTheirMeterPeriod) {
    open(512); // due at the next block's start
    editor->listening = false;
    run(512, 0.75f);
    editor->listening = true;
    run(512, 0.125f);
    EXPECT_TRUE(editor->calls.empty()) << "the loud block's entry has no values";
    run(512, 0.0f);
    ASSERT_EQ(editor->calls.size(), 17u);
    EXPECT_EQ(editor->calls[0].index, -1);
    EXPECT_EQ(editor->calls[0].value, 0.125f);
}

TEST_F(MeteredEffect, SampleRateAppliesTheSettingsAtOnceAndLeavesTheFlag) {
    open(1 << 30); // nothing is ever due: the flag is only the parameters'
    run(512);
    ASSERT_FALSE(effect->isSettingsDirty());
    auto* state = const_cast<EngineState*>(effect->engineStateView());
    const float threshold = state->compThreshold;
    state->compThreshold = -5.0f; // anything the next application overwrites

    effect->setSampleRate(48000.0f);
    EXPECT_EQ(effect->getSampleRate(), 48000.0f);
    EXPECT_EQ(state->compThreshold, threshold);
    EXPECT_FALSE(effect->isSettingsDirty());

    effect->setParameter(kCompThreshold, 0.3f);
    effect->setSampleRate(44100.0f);
    EXPECT_NE(state->compThreshold, threshold) << "the new value is in the engine before any block";
    EXPECT_TRUE(effect->isSettingsDirty());
}

TEST(MeterValues, NumbersCarryTheirSnapshotValuesAndTwoAreLimited) {
    // Distinct values tell which position each meter number sends.
    MeterSnapshot s;
    for (int i = 0; i < kMeterCount; ++i)
        s.values[i] = 0.01f * static_cast<float>(i + 1);
    const int source[17] = {kMeterInputLevel,
                            kMeterGateSignal,
                            kMeterGateGain,
                            kMeterEq1Signal,
                            kMeterEq1Clip,
                            kMeterCompSignal,
                            -1,
                            kMeterCompClip,
                            kMeterSidechainClip,
                            kMeterEq2Signal,
                            kMeterEq2Clip,
                            kMeterDriveSignal,
                            kMeterDriveClip,
                            kMeterRefreshSignal,
                            kMeterRefreshClip,
                            kMeterOutputClip,
                            -1};
    for (int n = 1; n <= 17; ++n)
        if (source[n - 1] >= 0) {
            EXPECT_EQ(meterValueForNumber(s, -n), s.values[source[n - 1]]) << "meter " << -n;
        }
    EXPECT_EQ(meterValueForNumber(s, -7), s.values[kMeterCompGainReduction]);
    EXPECT_EQ(meterValueForNumber(s, -17), (s.values[kMeterLevelChange] + 1.0f) * 0.5f);

    struct Case {
        int position;
        float value;
        int32_t number;
        float sent;
    } const cases[] = {
        {kMeterCompGainReduction, 1.3f, -7, 1.0f}, {kMeterCompGainReduction, -0.2f, -7, 0.0f},
        {kMeterCompGainReduction, 0.4f, -7, 0.4f}, {kMeterLevelChange, -0.3f, -17, 0.35f},
        {kMeterLevelChange, 1.5f, -17, 1.0f},      {kMeterLevelChange, -1.5f, -17, 0.0f},
        {kMeterLevelChange, 0.0f, -17, 0.5f},      {kMeterInputLevel, 1.2f, -1, 1.2f}, // not limited
        {kMeterGateGain, 2.0f, -3, 2.0f},
    };
    for (const Case& c : cases) {
        MeterSnapshot t{};
        t.values[c.position] = c.value;
        EXPECT_EQ(meterValueForNumber(t, c.number), c.sent) << c.value << " to meter " << c.number;
    }
    EXPECT_EQ(meterValueForNumber(s, 0), 0.0f);
    EXPECT_EQ(meterValueForNumber(s, -18), 0.0f);
}

TEST(MeterQueueTest, FirstInFirstOutAcrossOneGrowthToTheLimit) {
    MeterQueue queue(4, 1000);
    EXPECT_EQ(queue.capacity(), 4);
    EXPECT_EQ(queue.first(), nullptr);
    for (int i = 0; i < 1000; ++i) {
        MeterQueueEntry* e = queue.acquire();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->due, 0);
        EXPECT_EQ(e->snapshot.values[3], 0.0f) << "entries come back zeroed";
        e->due = i;
        e->snapshot.values[3] = 7.0f;
        queue.append(e);
    }
    EXPECT_EQ(queue.size(), 1000);
    EXPECT_EQ(queue.capacity(), 1000) << "grown once, to the limit";
    EXPECT_EQ(queue.acquire(), nullptr) << "the limit holds";
    for (int i = 0; i < 1000; ++i) {
        MeterQueueEntry* e = queue.first();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->due, i);
        queue.release(e);
    }
    EXPECT_EQ(queue.first(), nullptr);
    EXPECT_EQ(queue.size(), 0);
    // Reused, not grown.
    for (int i = 0; i < 1000; ++i)
        queue.append(queue.acquire());
    EXPECT_EQ(queue.capacity(), 1000);
}

TEST(MeterQueueTest, PositionCountsEverySampleProcessed) {
    MeterQueue queue;
    EXPECT_EQ(queue.position(), 0);
    for (int i = 0; i < 3; ++i)
        queue.advance(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(queue.position(), 3 * int64_t(std::numeric_limits<int32_t>::max()));
    queue.advance(-5);
    EXPECT_EQ(queue.position(), 3 * int64_t(std::numeric_limits<int32_t>::max()) - 5);
}
