/*
 * Shows the plug-in's panel on the calling thread while an optional second thread feeds it audio.
 * runEditWindow starts that thread only when there is input, then pumps window events until one of
 * its end conditions holds. gStop carries a signal to the GUI loop, and stopAudio carries the end
 * of that loop to the audio thread.
 */
#include "host/edit_window.h"

#include "host/panel_window.h"
#include "host/session.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace vehost {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBlockFrames = 512;

volatile std::sig_atomic_t gStop = 0;
extern "C" void onStopSignal(int) {
    gStop = 1;
}

// The audio thread: the input block by block through the plug-in, paced by
// the clock so that a second of input takes a second.
void stream(Plugin& plugin, const EditInput& in, const std::atomic<bool>& stop) {
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    BlockProcessor processor(plugin, kBlockFrames);
    size_t position = 0;
    uint64_t framesDone = 0;
    const auto start = Clock::now();
    while (!stop.load()) {
        for (int i = 0; i < kBlockFrames; ++i) {
            left[size_t(i)] = in.left[position];
            right[size_t(i)] = in.right[position];
            // Wraps even in mid-block, so the input must not be empty and right must be at least
            // as long as left.
            position = position + 1 < in.left.size() ? position + 1 : 0;
        }
        processor.process(left.data(), right.data(), kBlockFrames);
        framesDone += kBlockFrames;
        // Deadlines count from the start, so late wake-ups do not add up: at 44100 Hz the wait
        // after block 100 ends at 51200 / 44100 = 1.161 s.
        std::this_thread::sleep_until(start +
                                      std::chrono::duration<double>(double(framesDone) / in.sampleRate));
    }
}

} // namespace

int runEditWindow(Plugin& plugin, const EditInput& input, double seconds) {
    PanelWindow window;
    std::string error;
    if (!window.open(plugin, "Vocal Enhancer", error))
        runtimeError(error);

    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::atomic<bool> stopAudio{false};
    std::thread audio;
    if (!input.left.empty()) {
        plugin.resume();
        audio = std::thread([&] { stream(plugin, input, stopAudio); });
    }

    // The GUI loop: window events, then the editor's idle.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!gStop && (seconds == 0.0 || Clock::now() < end) && window.pump())
        std::this_thread::sleep_for(std::chrono::milliseconds(PanelWindow::kIdleMilliseconds));

    // The thread refers to this function's locals and calls the plug-in, so it must end before
    // either goes away.
    stopAudio.store(true);
    if (audio.joinable())
        audio.join();
    window.close();
    if (!input.left.empty())
        plugin.suspend();
    return 0;
}

} // namespace vehost
