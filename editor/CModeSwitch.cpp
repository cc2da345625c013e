/*
 * Maps a value in 0..1 to one of several strip frames and a pointer height back to such a value. A
 * press enters a loop that turns the pointer height into a value, stores it and tells the
 * listener, until the button state changes or the panel closes. Drawing reads only the stored
 * value, so values from the host and from the pointer show alike.
 */
#include "editor/CModeSwitch.h"

#include "editor/layout.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CFrame.h"
#include "toolkit/input.h"

#include <limits>

CModeSwitch::CModeSwitch(const SwitchRow& row, CControlListener* listener, CBitmap* const* bitmaps)
    : CEditorControl(rowSetup(row, listener, bitmaps).withStepCount(float(row.positions.count - 1))),
      frameCount(row.positions.count), frameHeight(row.positions.height) {}

int32_t CModeSwitch::frameForValue(float v) const {
    const float f = float(frameCount - 1) * v;
    // Written as a negation so that NaN, like anything below 1.0, gives frame 0. With 4 positions,
    // 0.5 gives 1.5 and so frame 1.
    if (!(f >= 1.0f))
        return 0;
    if (f >= float(frameCount - 1))
        return frameCount > 1 ? frameCount - 1 : 0;
    return int32_t(f);
}

float CModeSwitch::valueForHeight(int32_t y) const {
    // Keeps both divisions below from dividing by zero.
    if (frameCount < 2 || frameHeight <= 0)
        return 0.0f;
    const float ratio = float(frameCount) / float(frameHeight);
    const float unit = 1.0f / float(frameCount - 1);
    // Heights count up from the lower edge: with 4 positions and a 40 pixel frame, 25 pixels up
    // gives 2.5, so index 2 and value 2/3.
    const int32_t index = int32_t(float(size.bottom - y) * ratio);
    const float v = float(index) * unit;
    if (v < 0.0f)
        return 0.0f;
    if (v >= 1.0f)
        return 1.0f;
    return v;
}

void CModeSwitch::draw(CDrawContext* context) {
    const int32_t frame = frameForValue(getValue());
    copyFrame(context, currentImage(), {frameOffset.x, frame * frameHeight + frameOffset.y});
    markDrawn();
}

void CModeSwitch::mouse(CDrawContext* context, CPoint where) {
    CFrame* f = frameForDrag(context);
    if (f == nullptr)
        return;
    // The drag lasts while the button state stays exactly what it was: any
    // other button or a modifier key ends it.
    const int32_t pressState = f->getCurrentMouseButtons();
    if (!(pressState & kLButton))
        return;
    ControlDrag drag(*f, tag, ControlDrag::Edit::kBracketed);
    if (!drag.open())
        return;
    // As for the knob: only what the pointer changed is sent.
    float pointerValue = std::numeric_limits<float>::quiet_NaN();
    CPoint at = where;
    do {
        const float v = valueForHeight(at.y);
        // NaN equals nothing, so the first pass sets the value of the press itself, even for a
        // short click.
        if (!(v == pointerValue)) {
            pointerValue = v;
            setValue(v);
            if (isDirty() && listener) {
                listener->valueChanged(context, this);
                // The listener may have closed the panel, so the frame is not touched again before
                // this test.
                if (!drag.open())
                    return;
            }
        }
        at = f->getCurrentMouseLocation();
        if (!drag.idle())
            return;
    } while (f->getCurrentMouseButtons() == pressState);
}

// A switch takes only up and down: one position each.
void CModeSwitch::arrowKey(int32_t key) {
    if (key == kKeyUp || key == kKeyDown)
        stepByArrowKey(key);
}
