// Panel repaint cost on the GUI thread, through the headless backend (the
// drawing is all the toolkit's; a platform backend adds only its present).
//   full repaint: background and all 82 controls
//   meter update: the 17 meter and light controls change, nothing else
//   idle: nothing changed, nothing drawn
// The first two at the panel's scales (percent): 100, 150 (drawn at 200 and
// reduced into the window) and 200.
#include "editor/picture/panel_scene.h"
#include "toolkit/GUIEditor.h"

#include <benchmark/benchmark.h>

namespace {

void BM_FullRepaint(benchmark::State& state) {
    PanelScene scene(defaultPanelValues(), double(state.range(0)) / 100.0);
    for (auto _ : state) {
        scene.frame().draw();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FullRepaint)->ArgName("scale%")->Arg(100)->Arg(150)->Arg(200);

void BM_MeterUpdate(benchmark::State& state) {
    PanelValues a = defaultPanelValues();
    PanelValues b = a;
    // Two meter states far apart, so every bar, light and peak light redraws.
    for (int m = 0; m < kMeterCount; ++m) {
        a.meters[m] = 0.2f + 0.03f * float(m);
        b.meters[m] = 1.0f;
    }
    PanelScene scene(a, double(state.range(0)) / 100.0);
    scene.frame().draw();
    bool flip = false;
    int redrawn = 0;
    for (auto _ : state) {
        const PanelValues& v = flip ? a : b;
        flip = !flip;
        // The meter delivery: seventeen value setters (peak lights take only 1.0).
        for (int r = kFirstMeterRow; r < kControlCount; ++r) {
            CEditorControl* c = scene.control(r);
            c->setValue(panelValueForRow(v, controlRow(r)));
            // A peak light ignores values other than 1.0; it redraws when its
            // tick lets it fall, which this stands in for.
            if (!c->isDirty())
                c->setDirty(true);
            redrawn += c->isDirty();
        }
        scene.frame().idle();
        benchmark::ClobberMemory();
    }
    state.counters["dirty/pass"] = benchmark::Counter(double(redrawn) / double(state.iterations()));
}
BENCHMARK(BM_MeterUpdate)->ArgName("scale%")->Arg(100)->Arg(150)->Arg(200);

void BM_IdleNothingChanged(benchmark::State& state) {
    PanelScene scene(defaultPanelValues());
    scene.frame().draw();
    scene.backend().resetPresented();
    for (auto _ : state) {
        scene.frame().idle();
        benchmark::ClobberMemory();
    }
    if (scene.backend().presentCount != 0)
        state.SkipWithError("an idle pass with nothing changed drew something");
}
BENCHMARK(BM_IdleNothingChanged);

} // namespace

BENCHMARK_MAIN();
