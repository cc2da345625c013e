/*
 * Keeps a control's value, background reference and redraw state. Setting a value paints nothing;
 * update() later compares it with the last drawn one and, if needed, draws through the frame, or
 * directly when there is none. Edit gestures pass to the frame with the tag.
 */
#include "toolkit/CControl.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CFrame.h"

#include <cstring>

CControl::CControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* bitmap)
    : size(size), mouseableArea(size), listener(listener), tag(tag) {
    setBackground(bitmap);
}

CControl::~CControl() {
    if (background)
        background->forget();
}

void CControl::draw(CDrawContext* context) {
    if (context && background)
        context->drawBitmap(background, size);
    markDrawn();
}

void CControl::mouse(CDrawContext*, CPoint) {}

void CControl::bounceValue() {
    // A NaN fails both comparisons and is left as it is.
    const float v = getValue();
    if (v > maxValue)
        setValue(maxValue);
    else if (v < minValue)
        setValue(minValue);
}

bool CControl::isDirty() const {
    // Compared bit for bit, so that a NaN that was drawn counts as drawn.
    const float v = getValue();
    // Bitwise also means that 0.0 and -0.0 count as different.
    return dirty || std::memcmp(&v, &lastDrawnValue, sizeof v) != 0;
}

void CControl::setDirty(bool state) {
    if (state)
        dirty = true;
    else
        markDrawn();
}

void CControl::markDrawn() {
    lastDrawnValue = getValue();
    dirty = false;
}

bool CControl::update(CDrawContext* context) {
    if (!isDirty())
        return false;
    if (frame)
        frame->drawControl(this, context);
    else if (context) {
        draw(context);
        markDrawn();
    }
    return true;
}

void CControl::redraw() {
    if (frame)
        frame->drawControl(this, nullptr);
}

void CControl::setBackground(CBitmap* bitmap) {
    // The new reference is taken before the old one is dropped, so setting the same bitmap again
    // cannot delete it in between.
    if (bitmap)
        bitmap->remember();
    if (background)
        background->forget();
    background = bitmap;
}

void CControl::beginEdit() {
    if (frame)
        frame->beginEdit(tag);
}

void CControl::endEdit() {
    if (frame)
        frame->endEdit(tag);
}
