/*
 * Flips a two-state value on a left press, redraws and reports it at once, then waits for the
 * button's release without changing anything more. A default-reset press is handled first and ends
 * there; arrow keys set a state instead of flipping it.
 */
#include "editor/CToggleButton.h"

#include "editor/layout.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CFrame.h"
#include "toolkit/input.h"

#include <cmath>

CToggleButton::CToggleButton(const ButtonRow& row, CControlListener* listener, CBitmap* const* bitmaps)
    : CEditorControl(rowSetup(row, listener, bitmaps).withStyleFlags(row.styleFlags)) {}

void CToggleButton::draw(CDrawContext* context) {
    CBitmap* image = currentImage();
    if (image) {
        // The two frames share the bitmap's height equally, so the lower one starts halfway down.
        const int32_t y = isOn() ? image->getHeight() / 2 : 0;
        copyFrame(context, image, {0, y});
    }
    markDrawn();
}

void CToggleButton::mouse(CDrawContext* context, CPoint) {
    CFrame* f = getFrame();
    if (f == nullptr)
        return;
    const int32_t buttons = f->getCurrentMouseButtons();
    if (isDefaultResetPress(buttons)) {
        resetToDefault(context);
        return;
    }
    if (!(buttons & kLButton))
        return;
    // The value truncated toward zero decides: anything below 1.0 turns it on.
    setValue(std::trunc(getValue()) != 0.0f ? 0.0f : 1.0f);
    draw(context);
    if (listener)
        listener->valueChanged(context, this);
    // The listener may have closed the frame, in which case no drag may start.
    if (!f->isOpen())
        return;
    ControlDrag drag(*f, tag, ControlDrag::Edit::kNone);
    while (drag.open() && (f->getCurrentMouseButtons() & kLButton))
        drag.idle();
}

void CToggleButton::arrowKey(int32_t key) {
    // Each key has a fixed state, so a held key does not make the button flicker.
    switch (key) {
    case kKeyLeft:
    case kKeyDown:
        setValue(0.0f);
        break;
    case kKeyUp:
    case kKeyRight:
        setValue(1.0f);
        break;
    default:
        return;
    }
    notifyIfChanged(nullptr);
}
