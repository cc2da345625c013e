#include "editor/CRotaryKnob.h"

#include "editor/layout.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CFrame.h"
#include "toolkit/input.h"

#include <cmath>
#include <limits>
#include <numbers>

CRotaryKnob::CRotaryKnob(const KnobRow& row, CControlListener* listener, CBitmap* const* bitmaps)
    : CEditorControl(rowSetup(row, listener, bitmaps).withStepCount(row.grid.steps)),
      frameCount(row.frames.count), frameHeight(row.frames.height), angleStart(row.startAngle),
      angleEnd(row.endAngle) {
    // Angles normalised so that start < end, the end in 0..360.
    if (angleEnd < 0)
        angleEnd += 360;
    if (angleStart > angleEnd)
        angleStart -= 360;
}

int32_t CRotaryKnob::frameForValue(float v) const {
    const float f = float(frameCount) * v;
    // Truncated toward zero; out-of-range values (they arrive unclamped) show
    // the first or the last frame.
    if (!(f >= 1.0f))
        return 0;
    if (f >= float(frameCount))
        return frameCount > 0 ? frameCount - 1 : 0;
    return int32_t(f);
}

void CRotaryKnob::draw(CDrawContext* context) {
    const int32_t frame = frameForValue(getValue());
    copyFrame(context, currentImage(), {frameOffset.x, frameHeight * frame + frameOffset.y});
    markDrawn();
}

float CRotaryKnob::valueFromPoint(CPoint where) const {
    const int32_t cx = size.left + (size.right - size.left) / 2;
    const int32_t cy = size.top + (size.bottom - size.top) / 2;
    const double dx = double(where.x - cx);
    const double dy = double(where.y - cy);
    const double r = std::sqrt(dx * dx + dy * dy);
    // Clockwise angle from straight up: 0 up, 90 right, 180 down, 270 left.
    double a = std::acos(dy / r) * 180.0 / std::numbers::pi + 180.0;
    if (dx > 0.0)
        a = 360.0 - a;
    // The gap between the end and the start splits at its middle m.
    const double s = angleStart < 0 ? angleStart + 360.0 : double(angleStart);
    const double m = (s + angleEnd) / 2.0;
    if (a > m)
        a -= 360.0;
    const double v = (a - angleStart) / double(angleEnd - angleStart);
    // The centre itself has no angle (0/0): it gives 0.0, as anything below the range does.
    if (!(v > 0.0))
        return 0.0f;
    if (v > 1.0)
        return 1.0f;
    return float(v);
}

void CRotaryKnob::mouse(CDrawContext* context, CPoint) {
    CFrame* f = frameForDrag(context);
    if (f == nullptr)
        return;
    ControlDrag drag(*f, tag, ControlDrag::Edit::kBracketed);
    // A pass sends only what the pointer changed: a value the host sets from
    // inside the callback (a program change) stays until the pointer moves,
    // instead of being overwritten and sent back as automation every pass.
    float pointerValue = std::numeric_limits<float>::quiet_NaN();
    while (drag.open() && (f->getCurrentMouseButtons() & kLButton)) {
        const float v = valueFromPoint(f->getCurrentMouseLocation());
        if (!(v == pointerValue)) {
            pointerValue = v;
            setValue(v);
            notifyIfChanged(context);
            if (!drag.open())
                return;
        }
        drag.idle();
    }
}

void CRotaryKnob::arrowKey(int32_t key) {
    stepByArrowKey(key);
}
