/*
 * Draws into a 32-bit pixel buffer in software: a primitive normalises its rectangle, cuts it to
 * the clip, writes the pixels row by row and adds the touched area to the damage. The clip is cut
 * to the buffer wherever it is set, and the pixel loops rely on that alone to stay in bounds.
 * Bitmaps and off-screen canvases both end in copyPixels(), while text takes its coverage from the
 * font atlas. Damage gathers until takeDamage() collects it.
 */
#include "toolkit/CDrawContext.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CFrame.h"

#include <cstring>

CDrawContext::CDrawContext(CFrame* frame, PixelBuffer target)
    : frame(frame), target(target), clip(target.bounds()) {}

void CDrawContext::setClipRect(const CRect& r) {
    clip = r.intersect(target.bounds());
}

void CDrawContext::fillRect(const CRect& rect, CColor color) {
    const CRect r = rect.normalized().intersect(clip);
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
    // Source pixel (0,0) would land at d's corner minus sourceOrigin, which fixes the area the
    // source can fill. With d from x 10 to 50, sourceOrigin.x 5 and a source 30 wide, covered runs
    // from 5 to 35, so r is 10 to 35 and reads source columns 5 to 29.
    const CRect d = dest.normalized();
    // The destination area the source can cover, then the clip.
    CRect covered = CRect(d.left - sourceOrigin.x, d.top - sourceOrigin.y,
                          d.left - sourceOrigin.x + source.width, d.top - sourceOrigin.y + source.height);
    const CRect r = d.intersect(covered).intersect(clip);
    if (r.isEmpty())
        return;
    // What the clip cut off at the left or top is skipped in the source too, so clipping hides
    // pixels without shifting the picture.
    const int32_t sx = sourceOrigin.x + (r.left - d.left);
    const int32_t sy = sourceOrigin.y + (r.top - d.top);
    const size_t bytes = static_cast<size_t>(r.width()) * sizeof(uint32_t);
    // memcpy needs rows that do not overlap, so source must not share these pixels with the
    // target.
    for (int32_t y = 0; y < r.height(); ++y)
        std::memcpy(target.row(r.top + y) + r.left, source.row(sy + y) + sx, bytes);
    addDamage(r);
}

void CDrawContext::drawBitmap(const CBitmap* bitmap, const CRect& dest, CPoint sourceOrigin) {
    if (bitmap == nullptr || !bitmap->isLoaded())
        return;
    copyPixels(bitmap->pixels(), dest, sourceOrigin);
}

void CDrawContext::setFont(int32_t id, int32_t size) {
    fontId = id;
    fontSize = size;
}

int32_t CDrawContext::getStringWidth(const char* text) const {
    return textWidth(getFace(), text);
}

void CDrawContext::drawString(const char* text, const CRect& rect, CHoriTxtAlign align) {
    if (text == nullptr || *text == 0)
        return;
    const AtlasFace& face = getFace();
    const CRect box = rect.normalized();
    const CRect area = box.intersect(clip);
    if (area.isEmpty())
        return;
    const int32_t width = textWidth(face, text);
    // Placement uses the whole box, not the clipped area, so a partial repaint puts the glyphs
    // where a full one would. Text wider than the box gets a negative offset: 60 pixels centred in
    // 40 start 10 left of it and lose both ends.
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
            // Rows and columns of the glyph image that fall outside the area are skipped here and
            // in the index below.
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
                // The weights add up to 255, so a channel cannot overflow; adding 127 rounds to
                // nearest. Ink 255 over 0 at a = 128 gives 32767 / 255 = 128.
                const uint32_t r8 = (dr * (255 - a) + inkR * a + 127) / 255;
                const uint32_t g8 = (dg * (255 - a) + inkG * a + 127) / 255;
                const uint32_t b8 = (db * (255 - a) + inkB * a + 127) / 255;
                row[x] = (r8 << 16) | (g8 << 8) | b8;
            }
        }
        touched = touched.unite(r);
        // The pen moves on even when the glyph was clipped away, so the following ones keep their
        // places.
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

// The base class starts with an empty buffer because storage is constructed after it. Once storage
// is filled, retarget() points the context at it and opens the clip to the whole canvas. The
// target keeps a raw pointer, so storage must not be resized later. The background fill is not
// counted as damage.
COffscreenContext::COffscreenContext(CFrame* frame, int32_t width, int32_t height, CColor background)
    : CDrawContext(frame, {}) {
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    storage.assign(static_cast<size_t>(width) * height, background.pixel());
    retarget({storage.data(), width, height, width});
}

void COffscreenContext::copyTo(CDrawContext& destination, const CRect& dest, CPoint sourceOrigin) const {
    destination.copyPixels(target, dest, sourceOrigin);
}
