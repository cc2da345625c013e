// A bar meter from two bitmaps of its size, unlit (background) and lit
// (foreground): vertical, rising from the bottom edge; horizontal, growing
// from the left edge or lit from the value to the right end; or centred,
// growing from the middle to either side. Display only.
#pragma once

#include "editor/CEditorControl.h"

struct BarMeterRow;

class CBarMeter : public CEditorControl {
  public:
    // From a layout row (kind 19): size, tag, both bitmaps, style flags, pixel step.
    CBarMeter(const BarMeterRow& row, CBitmap* const* bitmaps);

    // Clamps the value to 0..1 (and keeps it), then paints the unlit part(s)
    // and the lit part as opaque copies.
    void draw(CDrawContext* context) override;

    int32_t getPixelStep() const { return pixelStep; }
    // The areas the last draw painted from the background and the foreground.
    const CRect& getBackgroundRect() const { return backgroundRect; }
    const CRect& getForegroundRect() const { return foregroundRect; }

  private:
    int32_t pixelStep; // the lit length grows in whole multiples of this
    CRect backgroundRect;
    CRect foregroundRect;
};
