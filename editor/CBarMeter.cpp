/*
 * Shows a value as a bar by splitting the control's area between an unlit and a lit bitmap. Each
 * draw clamps the value, turns it into a length in whole pixel steps, and derives from that both
 * rectangles and the matching source offsets. Painting is skipped without a context, but the
 * rectangles are still updated, so their getters describe the latest split.
 */
#include "editor/CBarMeter.h"

#include "editor/layout.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"

#include <cmath>

namespace {

// The lit bitmap has to be in the setup before the base constructor runs, because that is where
// its reference is taken.
EditorControlSetup barSetup(const BarMeterRow& row, CBitmap* const* bitmaps) {
    EditorControlSetup s = meterSetup(row, bitmaps);
    s.foregroundBitmap = panelBitmap(bitmaps, row.litBitmap);
    return s;
}

// Truncated toward zero, held to +-2^30 so that the conversion is defined.
int32_t truncated(double x) {
    // Only a NaN differs from itself; it would pass both range tests below and reach the cast.
    if (!(x == x))
        return 0;
    if (x > 1073741824.0)
        return 1073741824;
    if (x < -1073741824.0)
        return -1073741824;
    return int32_t(x);
}

} // namespace

// A step below 1 becomes 1, since draw divides by it.
CBarMeter::CBarMeter(const BarMeterRow& row, CBitmap* const* bitmaps)
    : CEditorControl(barSetup(row, bitmaps)), pixelStep(row.pixelStep > 0 ? row.pixelStep : 1),
      backgroundRect(size), foregroundRect(size) {}

void CBarMeter::draw(CDrawContext* context) {
    if (background == nullptr || foregroundBitmap == nullptr)
        return;
    bounceValue();
    const float value = getValue();
    const int32_t W = background->getWidth();
    const int32_t H = background->getHeight();
    const int32_t left = size.left, top = size.top, right = size.right, bottom = size.bottom;

    if (!(styleFlags & kStyleHorizontal)) {
        // Here d is the unlit length, so truncation favours the lit part: with H 100, step 4 and
        // value 0.3, 0.7 * 25 gives 17, so d is 68 and 32 rows are lit.
        const int32_t d = truncated((1.0 - value) * double(H / pixelStep)) * pixelStep;
        backgroundRect = {left, top, right, top + d};
        foregroundRect = {left, top + d, right, bottom};
        if (context) {
            context->drawBitmap(background, backgroundRect, {0, 0});
            // The source offset equals the offset inside the control, so the picture stays still
            // while the split moves.
            context->drawBitmap(foregroundBitmap, foregroundRect, {0, d});
        }
    } else if (!(styleFlags & kStyleCentre)) {
        const int32_t d = truncated(value * float(W / pixelStep)) * pixelStep;
        if (styleFlags & kStyleFromEnd) {
            backgroundRect = {left, top, left + d, bottom};
            foregroundRect = {left + d, top, right, bottom};
            if (context) {
                context->drawBitmap(background, backgroundRect, {0, 0});
                context->drawBitmap(foregroundBitmap, foregroundRect, {d, 0});
            }
        } else {
            backgroundRect = {left + d, top, right, bottom};
            foregroundRect = {left, top, left + d, bottom};
            if (context) {
                context->drawBitmap(background, backgroundRect, {d, 0});
                context->drawBitmap(foregroundBitmap, foregroundRect, {0, 0});
            }
        }
    } else {
        const int32_t half = W / 2;
        // With W 100, step 5 and value 0.25, d is 0.25 * 20 * 5 = 25 and columns 25 to 50 are lit;
        // 0.75 lights 50 to 75, and 0.5 lights none.
        const int32_t d = truncated(std::fabs(0.5 - value) * double(W / pixelStep)) * pixelStep;
        const int32_t x0 = value <= 0.5f ? half - d : half;
        const int32_t x1 = value <= 0.5f ? half : half + d;
        backgroundRect = {left, top, left + W, bottom};
        foregroundRect = {left + x0, top, left + x1, bottom};
        if (context) {
            context->drawBitmap(background, {left, top, left + x0, bottom}, {0, 0});
            context->drawBitmap(background, {left + x1, top, left + W, bottom}, {x1, 0});
            context->drawBitmap(foregroundBitmap, foregroundRect, {x0, 0});
        }
    }
    markDrawn();
}
