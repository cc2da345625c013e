// A filmstrip knob: draws the frame of its strip that its value selects, and
// follows the angle of the pointer around its centre while the left button
// is held (the distance from the centre does not matter).
#pragma once

#include "editor/CEditorControl.h"

struct KnobRow;

class CRotaryKnob : public CEditorControl {
  public:
    // From a layout row (kind 3): size, tag, frame count and height, strip
    // and highlight bitmaps, angles, strip offset and step count.
    CRotaryKnob(const KnobRow& row, CControlListener* listener, CBitmap* const* bitmaps);

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint where) override;
    void arrowKey(int32_t key) override;

    // The value for a pointer at `where` (frame coordinates).
    float valueFromPoint(CPoint where) const;
    // The strip frame the value selects.
    int32_t frameForValue(float value) const;

    int32_t getFrameCount() const { return frameCount; }
    int32_t getFrameHeight() const { return frameHeight; }
    int32_t getAngleStart() const { return angleStart; }
    int32_t getAngleEnd() const { return angleEnd; }

  private:
    int32_t frameCount;
    int32_t frameHeight;
    int32_t angleStart; // degrees clockwise from straight up, for value 0
    int32_t angleEnd;   // for value 1
};
