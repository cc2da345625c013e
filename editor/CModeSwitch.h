// A switch of several positions: one frame of a vertical strip per position
// (position 0 at the top of the strip). Dragging selects the position under
// the pointer, counted from the switch's lower edge.
#pragma once

#include "editor/CEditorControl.h"

struct SwitchRow;

class CModeSwitch : public CEditorControl {
  public:
    // From a layout row (kind 9): size, tag, frame height and count, strip,
    // highlight bitmap and strip offset; one step per position.
    CModeSwitch(const SwitchRow& row, CControlListener* listener, CBitmap* const* bitmaps);

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint where) override;
    void arrowKey(int32_t key) override;

    // The frame the value selects, and the value of a pointer height y.
    int32_t frameForValue(float value) const;
    float valueForHeight(int32_t y) const;

    int32_t getFrameCount() const { return frameCount; }
    int32_t getFrameHeight() const { return frameHeight; }

  private:
    int32_t frameCount;  // positions, and frames in the strip
    int32_t frameHeight; // pixels
};
