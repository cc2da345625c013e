// The editor among the host's threads: the audio thread streams blocks whose
// meter values reach the open panel's controls through the effect's
// setParameter; an automation thread sets parameters and switches programs,
// which the effect fans out to every control of the same tag; the GUI thread
// runs the editor's idle (hover, keys, the peak-light tick, repaints). Built
// with ThreadSanitizer by scripts/test.d/25-tsan.sh (label "tsan"), it must
// report no data race; in every build, no parameter update may be lost: once
// the threads are done, every control shows its parameter's last value.
#include "contract/parameters.h"
#include "editor/CEditorControl.h"
#include "editor/layout.h"
#include "formats/vst2/vst2_editor.h"
#include "formats/vst2/vst2_effect.h"
#include "tests/common/inprocess_host.h"
#include "toolkit/headless/ScriptedUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kBlock = 64;

} // namespace

TEST(EditorThreads, AudioAutomationAndIdleRunTogetherAndNoUpdateIsLost) {
    headless::ScriptedUser user{1000}; // the clock, before anything reads it
    user.pointer = {300, 100};         // over the panel: idle moves the hover highlight
    // A latency of one block: every snapshot is delivered in the next block, so meters flow all the time.
    testhost::latencyHostAnswer = 64;
    Vst2Effect effect(testhost::latencyHostCallback);
    auto* editor = new Vst2Editor(&effect); // registers itself; owned by the effect
    ASSERT_TRUE(editor->open(&user));
    AEffect* e = effect.getAeffect();
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);

    std::atomic<bool> automationDone{false};
    std::atomic<int> blocks{0};

    std::thread audio([&] {
        std::vector<float> l(kBlock), r(kBlock), ol(kBlock), orr(kBlock);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        uint32_t t = 0;
        while (!automationDone.load(std::memory_order_acquire) || blocks.load() < 2000) {
            for (int i = 0; i < kBlock; ++i, ++t) {
                l[i] = 0.8f * std::sin(static_cast<float>(t) * 0.03f);
                r[i] = (t / 50) % 2 ? 1.2f : -1.2f; // beyond full scale: the clip lights work too
            }
            e->processReplacing(e, in, out, kBlock);
            blocks.fetch_add(1);
        }
    });

    std::thread automation([&] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int k = 0; k < 40000; ++k) {
            if (k % 2000 == 1000)
                e->dispatcher(e, effSetProgram, 0, static_cast<VstIntPtr>(rng() % 11), nullptr, 0.0f);
            e->setParameter(e, static_cast<VstInt32>(rng() % kNumParams), unit(rng));
            if (k % 64 == 0)
                std::this_thread::yield();
        }
        automationDone.store(true, std::memory_order_release);
    });

    // The GUI thread: the host's idle calls, as fast as it can, until both
    // other threads are done.
    int idles = 0;
    while (!automationDone.load(std::memory_order_acquire) || blocks.load() < 2000) {
        user.advance(5);
        e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
        ++idles;
    }
    automation.join();
    audio.join();
    EXPECT_GT(idles, 0);
    std::printf("%d blocks, %d idle calls\n", blocks.load(), idles);

    // No lost update: each control shows its parameter's current value.
    for (int row = 0; row < kFirstMeterRow; ++row) {
        const CEditorControl* control = editor->getControl(row);
        ASSERT_NE(control, nullptr) << "row " << row;
        const int tag = control->getTag();
        ASSERT_TRUE(tag >= 0 && tag < kNumParams) << "row " << row;
        EXPECT_EQ(control->getValue(), effect.getParameter(tag)) << "row " << row << ", tag " << tag;
    }
    editor->idle();
    e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
}
