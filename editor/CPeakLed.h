// A peak light: the value 1.0 triggers it; it then shows its brightest frame
// for the hold time and falls back one step per 100 ms tick. Every other
// value that arrives is ignored, so the light cannot be dimmed from outside.
#pragma once

#include "editor/CEditorControl.h"

#include <atomic>

struct PeakLightRow;

class CPeakLed : public CEditorControl {
  public:
    // From a layout row (kind 20): size, tag, strip, style flags, frame count
    // and height, hold and fall times; wants ticks.
    CPeakLed(const PeakLightRow& row, CBitmap* const* bitmaps);

    void draw(CDrawContext* context) override;
    // Exactly 1.0 triggers (value 1.0, hold restarts); anything else is ignored.
    void setValue(float v) override;
    void tick() override;

    int32_t frameForValue(float value) const;
    int32_t getHoldTicks() const { return holdTicks.load(std::memory_order_relaxed); }
    float getFallStep() const { return fallStep; }

  private:
    int32_t holdTime; // ms at full brightness after a trigger
    int32_t fallTime; // ms from full to dark
    float fallStep;   // value lost per tick once the hold is over
    // Reset by a trigger on the thread that delivers meters, counted on the GUI thread.
    std::atomic<int32_t> holdTicks{0};
    int32_t frameCount;
    int32_t frameHeight;
};
