// The VST 3 effect across its threads: one thread streams blocks with
// parameter, program and bypass changes in them while the host's UI thread
// sets values on the controller, chooses programs, saves and loads state and
// reads values and texts back, as hosts do at once. Built with
// ThreadSanitizer by scripts/test.d/25-tsan.sh (label "tsan"): any data race
// between the two sides fails it; natively it checks that both sides end in
// a state that loads.
#include "vst3_test_host.h"

#include "contract/parameters.h"
#include "formats/vst3/vst3_params.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vst3;
using vst3test::Host;
using vst3test::ParameterChanges;

TEST(Vst3Threads, AudioAndUiThreadsTogether) {
    Host host;
    ASSERT_TRUE(host.create()) << host.error();
    ASSERT_TRUE(host.start(44100.0, 256));
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> l(256, 0.25f), r(256, -0.25f), ol(256), orr(256);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        ParameterChanges changes;
        uint32_t seed = 7;
        for (int block = 0; !stop.load(); ++block, ++blocks) {
            changes.clear();
            seed = seed * 1664525u + 1013904223u;
            changes.add((seed >> 8) % kNumParams, static_cast<int32_t>((seed >> 4) % 256),
                        ((seed >> 12) % 1000) / 999.0);
            if (block % 37 == 0)
                changes.add(kVst3ProgramId, 5, vst3ProgramValue((block / 37) % kNumFactoryPrograms));
            if (block % 53 == 0)
                changes.add(kVst3BypassId, 9, (block / 53) % 2);
            host.process(in, out, 256, &changes);
        }
    });
    IEditController* controller = host.controller();
    String128 text{};
    // The UI side goes on while the audio thread streams a thousand blocks.
    for (int round = 0; round < 300 || blocks.load() < 1000; ++round) {
        controller->setParamNormalized(static_cast<ParamID>(round % kNumParams), (round % 10) / 9.0);
        if (round % 25 == 0)
            controller->setParamNormalized(kVst3ProgramId, vst3ProgramValue(round % kNumFactoryPrograms));
        controller->getParamNormalized(static_cast<ParamID>((round * 7) % kNumParams));
        controller->getParamStringByValue(kVst3ProgramId, vst3ProgramValue(round % 64), text);
        if (round % 10 == 0) {
            const std::vector<unsigned char> state = host.saveState();
            EXPECT_EQ(host.loadState(state), kResultOk);
        }
    }
    stop = true;
    audio.join();
    const std::vector<unsigned char> state = host.saveState();
    Host other;
    ASSERT_TRUE(other.create());
    EXPECT_EQ(other.loadState(state), kResultOk);
}
