/*
 * Paints rectangles, bitmaps and text into a pixel buffer in software. A drawing call takes panel
 * coordinates, multiplies them by the scale, cuts the result to the clip and writes the remaining
 * pixels straight into the target's rows. The changed area is united into one damage rectangle in
 * buffer pixels, which CFrame collects with takeDamage. An off-screen context does the same over
 * storage of its own and passes its pixels on through the destination's copyPixels.
 */
#include "toolkit/CDrawContext.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CFrame.h"

#include <cstring>

// Any scale of 2 or more becomes 2 and everything else, zero and negatives included, becomes 1, so
// the divisions by scale below cannot divide by zero.
CDrawContext::CDrawContext(CFrame* frame, PixelBuffer target, int32_t drawScale)
    : frame(frame), target(target), scale(drawScale >= 2 ? 2 : 1) {
    resetClipRect();
}

// The clip is kept twice: in buffer pixels for the drawing loops, and in panel pixels so that
// CFrame::drawControl can save it with getClipRect and pass it back here.
void CDrawContext::setClipRect(const CRect& r) {
    clip = toBuffer(r).intersect(target.bounds());
    clipInPanel = r.intersect({0, 0, target.width / scale, target.height / scale});
}

void CDrawContext::resetClipRect() {
    clip = target.bounds();
    clipInPanel = {0, 0, target.width / scale, target.height / scale};
}

void CDrawContext::fillRect(const CRect& rect, CColor color) {
    const CRect r = toBuffer(rect.normalized()).intersect(clip);
    if (r.isEmpty())
        return;
    const uint32_t p = color.pixel();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint32_t* row = target.row(y);
        for (int32_t x = r.left; x < r.right; ++x)
            row[x] = p;
    }
    addDamage(r);
}

void CDrawContext::copyPixels(const PixelBuffer& source, const CRect& dest, CPoint sourceOrigin) {
    if (source.pixels == nullptr)
        return;
    const CRect d = toBuffer(dest.normalized());
    sourceOrigin = {sourceOrigin.x * scale, sourceOrigin.y * scale};
    // The destination area the source can cover, then the clip.
    CRect covered = CRect(d.left - sourceOrigin.x, d.top - sourceOrigin.y,
                          d.left - sourceOrigin.x + source.width, d.top - sourceOrigin.y + source.height);
    // Example at scale 1: dest (10, 10, 50, 50), origin (5, 0) and a 30 x 30 source give covered
    // (5, 10, 35, 40) and r (10, 10, 35, 40), so 25 columns are copied, starting at source column
    // 5.
    const CRect r = d.intersect(covered).intersect(clip);
    if (r.isEmpty())
        return;
    const int32_t sx = sourceOrigin.x + (r.left - d.left);
    const int32_t sy = sourceOrigin.y + (r.top - d.top);
    const size_t bytes = static_cast<size_t>(r.width()) * sizeof(uint32_t);
    for (int32_t y = 0; y < r.height(); ++y)
        std::memcpy(target.row(r.top + y) + r.left, source.row(sy + y) + sx, bytes);
    addDamage(r);
}

void CDrawContext::drawBitmap(const CBitmap* bitmap, const CRect& dest, CPoint sourceOrigin) {
    if (bitmap == nullptr || !bitmap->isLoaded())
        return;
    const int32_t imageScale = bitmap->getImageScale();
    if (imageScale == scale) {
        copyPixels(bitmap->pixels(), dest, sourceOrigin);
        return;
    }
    // Another resolution: each buffer pixel takes the image pixel under it.
    const PixelBuffer source = bitmap->pixels();
    const CRect d = toBuffer(dest.normalized());
    const CRect r = d.intersect(clip);
    if (r.isEmpty())
        return;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        // With origin 0, a panel-size image at scale 2 gives image row 0 for both rows 0 and 1; a
        // double-size image at scale 1 gives image row 2 for row 1, skipping the odd rows.
        const int32_t sy = ((y - d.top) + sourceOrigin.y * scale) * imageScale / scale;
        if (sy < 0 || sy >= source.height)
            continue;
        uint32_t* row = target.row(y);
        const uint32_t* from = source.row(sy);
        for (int32_t x = r.left; x < r.right; ++x) {
            const int32_t sx = ((x - d.left) + sourceOrigin.x * scale) * imageScale / scale;
            if (sx < 0 || sx >= source.width)
                continue;
            row[x] = from[sx];
        }
    }
    addDamage(r);
}

void CDrawContext::setFont(int32_t id, int32_t size) {
    fontId = id;
    fontSize = size;
}

const AtlasFace& CDrawContext::scaledFace() const {
    // The default size is filled in before scaling, because 0 times 2 is still 0 and would select
    // the default face at its unscaled size.
    return fontFace(fontId, (fontSize > 0 ? fontSize : defaultFontSize(fontId)) * scale);
}

int32_t CDrawContext::getStringWidth(const char* text) const {
    return (textWidth(scaledFace(), text) + scale - 1) / scale;
}

void CDrawContext::drawString(const char* text, const CRect& rect, CHoriTxtAlign align) {
    if (text == nullptr || *text == 0)
        return;
    const AtlasFace& face = scaledFace();
    const CRect box = toBuffer(rect.normalized());
    const CRect area = box.intersect(clip);
    if (area.isEmpty())
        return;
    // Measured in buffer pixels, like box; getStringWidth would give panel pixels. Centred text
    // wider than the box starts left of it, for instance at (40 - 50) / 2 = -5, and area cuts both
    // ends.
    const int32_t width = textWidth(face, text);
    int32_t penX = box.left;
    if (align == kCenterText)
        penX = box.left + (box.width() - width) / 2;
    else if (align == kRightText)
        penX = box.right - width;
    // The line (ascent + descent) is centred in the box; halves round down.
    const int32_t baseline = box.top + (box.height() - face.lineHeight()) / 2 + face.ascent;

    const uint32_t ink = fontColor.pixel();
    const uint32_t inkR = (ink >> 16) & 0xFF, inkG = (ink >> 8) & 0xFF, inkB = ink & 0xFF;
    CRect touched;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const AtlasGlyph* g = face.glyph(*p);
        if (g == nullptr)
            g = face.glyph(' ');
        if (g == nullptr)
            continue;
        const CRect glyphRect = CRect::fromSize(penX + g->left, baseline - g->top, g->width, g->height);
        const CRect r = glyphRect.intersect(area);
        const uint8_t* coverage = face.coverage + g->offset;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint32_t* row = target.row(y);
            // Coverage is addressed from the unclipped glyph rectangle, so a glyph cut at its top
            // or left edge still shows the right part.
            const uint8_t* cov = coverage + (y - glyphRect.top) * g->width;
            for (int32_t x = r.left; x < r.right; ++x) {
                const uint32_t a = cov[x - glyphRect.left];
                if (a == 0)
                    continue;
                if (a == 255) {
                    row[x] = ink;
                    continue;
                }
                // dst + (ink - dst) * a / 255, per channel, rounded.
                const uint32_t d = row[x];
                const uint32_t dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
                // The weights 255 - a and a add up to 255, so no channel can pass 255. White ink
                // over black at a = 128 gives (0 + 32640 + 127) / 255 = 128.
                const uint32_t r8 = (dr * (255 - a) + inkR * a + 127) / 255;
                const uint32_t g8 = (dg * (255 - a) + inkG * a + 127) / 255;
                const uint32_t b8 = (db * (255 - a) + inkB * a + 127) / 255;
                row[x] = (r8 << 16) | (g8 << 8) | b8;
            }
        }
        touched = touched.unite(r);
        penX += g->advance;
    }
    addDamage(touched);
}

int32_t CDrawContext::getMouseButtons() const {
    return frame ? frame->getCurrentMouseButtons() : 0;
}

CPoint CDrawContext::getMouseLocation() const {
    return frame ? frame->getCurrentMouseLocation() : CPoint{};
}

// The base starts with an empty buffer because storage, a member of this class, does not exist
// until the base is built. retarget then needs the filled storage, whose address must not change
// afterwards.
COffscreenContext::COffscreenContext(CFrame* frame, int32_t width, int32_t height, CColor background)
    : CDrawContext(frame, {}, frame ? frame->getDrawScale() : 1) {
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    width *= scale;
    height *= scale;
    storage.assign(static_cast<size_t>(width) * height, background.pixel());
    retarget({storage.data(), width, height, width});
}

// copyPixels does not resample, so both contexts must have the same scale.
void COffscreenContext::copyTo(CDrawContext& destination, const CRect& dest, CPoint sourceOrigin) const {
    destination.copyPixels(target, dest, sourceOrigin);
}
