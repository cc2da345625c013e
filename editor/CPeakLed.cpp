/*
 * Turns a trigger into a light that holds and then fades. A trigger stores 1.0 and clears the tick
 * count; tick counts up and, once the hold time is reached, lowers the value until it is 0.0,
 * which draw shows as a frame.
 */
#include "editor/CPeakLed.h"

#include "editor/frame_selection.h"
#include "editor/layout.h"
#include "toolkit/CDrawContext.h"

namespace {

EditorControlSetup peakSetup(const PeakLightRow& row, CBitmap* const* bitmaps) {
    EditorControlSetup s = meterSetup(row, bitmaps);
    s.wantsTick = true;
    return s;
}

// 1 / (fall time / 100), the division by 100 on integers: the value lost per
// 100 ms tick. A fall time under 100 ms falls in one tick.
float fallStepFor(int32_t fallTime) {
    // A fall time of 450 gives 4 ticks and a step of 0.25.
    const int32_t ticks = fallTime / 100;
    return ticks > 0 ? 1.0f / float(ticks) : 1.0f;
}

} // namespace

CPeakLed::CPeakLed(const PeakLightRow& row, CBitmap* const* bitmaps)
    : CEditorControl(peakSetup(row, bitmaps)), holdTime(row.holdTime), fallTime(row.fallTime),
      fallStep(fallStepFor(row.fallTime)), frameCount(row.frames.count), frameHeight(row.frames.height) {}

void CPeakLed::setValue(float v) {
    if (v != 1.0f)
        return;
    CEditorControl::setValue(1.0f);
    holdTicks.store(0, std::memory_order_relaxed);
}

void CPeakLed::tick() {
    const float v = getValue();
    if (v == 0.0f)
        return;
    const int32_t held = holdTicks.load(std::memory_order_relaxed) + 1;
    holdTicks.store(held, std::memory_order_relaxed);
    // With a hold time of 1000 the tenth tick is the first to dim. The product is 64 bits wide so
    // that a large count cannot overflow.
    if (int64_t(held) * 100 >= holdTime) {
        const float next = v - fallStep;
        // The base setter is called because this class's own ignores everything but 1.0.
        CEditorControl::setValue(next < 0.0f ? 0.0f : next);
    }
}

int32_t CPeakLed::frameForValue(float value) const {
    const double v = (styleFlags & kStyleInvert) ? 1.0 - double(value) : double(value);
    return lightFrameForValue(v, frameCount);
}

void CPeakLed::draw(CDrawContext* context) {
    copyFrame(context, currentImage(), {0, frameForValue(getValue()) * frameHeight});
    markDrawn();
}
