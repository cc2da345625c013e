// An on/off button: two frames of a bitmap (off above on). A left press
// flips it at once; the button acts on the press, not on the release.
#pragma once

#include "editor/CEditorControl.h"

struct ButtonRow;

class CToggleButton : public CEditorControl {
  public:
    // From a layout row (kind 10): size, tag, bitmap, highlight bitmap, style flags.
    CToggleButton(const ButtonRow& row, CControlListener* listener, CBitmap* const* bitmaps);

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint where) override;
    void arrowKey(int32_t key) override;

    // On means any value other than exactly 0.0.
    bool isOn() const { return getValue() != 0.0f; }
};
