/*
 * Shows a meter value as one frame of a vertical strip: draw turns the value into a frame number,
 * mirrored to 1 - value under the invert flag, and that number times the frame height into the
 * strip offset.
 */
#include "editor/CFrameLight.h"

#include "editor/frame_selection.h"
#include "editor/layout.h"
#include "toolkit/CDrawContext.h"

CFrameLight::CFrameLight(const FrameLightRow& row, CBitmap* const* bitmaps)
    : CEditorControl(meterSetup(row, bitmaps)), frameCount(row.frames.count), frameHeight(row.frames.height) {
}

int32_t CFrameLight::frameForValue(float value) const {
    const double v = (styleFlags & kStyleInvert) ? 1.0 - double(value) : double(value);
    return lightFrameForValue(v, frameCount);
}

void CFrameLight::draw(CDrawContext* context) {
    copyFrame(context, currentImage(), {0, frameForValue(getValue()) * frameHeight});
    markDrawn();
}
