// A light that shows the frame of its strip that its value selects (a
// two-frame light is on only at 1.0). Display only.
#pragma once

#include "editor/CEditorControl.h"

struct FrameLightRow;

class CFrameLight : public CEditorControl {
  public:
    // From a layout row (kind 21): size, tag, strip, style flags, frame count and height.
    CFrameLight(const FrameLightRow& row, CBitmap* const* bitmaps);

    void draw(CDrawContext* context) override;
    int32_t frameForValue(float value) const;

  private:
    int32_t frameCount;
    int32_t frameHeight;
};
