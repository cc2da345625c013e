/*
 * Draws a display-only light: the current value picks a frame, and that frame's number times the
 * frame height gives the row of the strip where copying starts.
 */
#include "editor/CFrameLight.h"

#include "editor/frame_selection.h"
#include "editor/layout.h"
#include "toolkit/CDrawContext.h"

namespace {

EditorControlSetup lightSetup(const ControlDescriptor& row, CBitmap* const* bitmaps) {
    EditorControlSetup s;
    s.size = rowRect(row);
    s.tag = row.tag;
    s.background = panelBitmap(bitmaps, row.backgroundBitmap);
    s.styleFlags = row.styleFlags;
    return s;
}

} // namespace

CFrameLight::CFrameLight(const ControlDescriptor& row, CBitmap* const* bitmaps)
    : CEditorControl(lightSetup(row, bitmaps)), frameCount(row.frameCount()), frameHeight(row.frameHeight()) {
}

int32_t CFrameLight::frameForValue(float value) const {
    // An inverted light mirrors the value first, so 0.25 selects the frame that 0.75 would
    // otherwise.
    const double v = (styleFlags & kStyleInvert) ? 1.0 - double(value) : double(value);
    return lightFrameForValue(v, frameCount);
}

void CFrameLight::draw(CDrawContext* context) {
    copyFrame(context, currentImage(), {0, frameForValue(getValue()) * frameHeight});
    markDrawn();
}
