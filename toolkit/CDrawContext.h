// Drawing: our own software rasteriser over a PixelBuffer. A draw context
// paints into a frame's framebuffer (or an off-screen canvas), clipped to the
// buffer and to a clip rectangle, and remembers the area it changed so that
// the frame can hand exactly that area to the platform backend.
//
// A context draws at a scale: every coordinate it takes is in panel pixels
// (the layout's units) and covers `scale` x `scale` pixels of its buffer. At
// scale 2 a bitmap holding its image at twice the resolution is copied pixel
// for pixel, and text is drawn from the atlas at twice the size, so the
// panel is as sharp as a panel drawn for that resolution.
#pragma once

#include "toolkit/font.h"
#include "toolkit/geometry.h"

#include <cstdint>
#include <vector>

class CBitmap;
class CFrame;

enum CHoriTxtAlign : int32_t { kLeftText = 0, kCenterText = 1, kRightText = 2 };

class CDrawContext {
  public:
    // Draws into `target` at `scale` (1 or 2) buffer pixels per panel pixel;
    // `frame` (may be null) answers the input queries.
    CDrawContext(CFrame* frame, PixelBuffer target, int32_t scale = 1);
    virtual ~CDrawContext() = default;

    CFrame* getFrame() const { return frame; }
    const PixelBuffer& getTarget() const { return target; }
    int32_t getScale() const { return scale; }

    // Everything drawn is clipped to this rectangle (panel pixels; and to the buffer).
    void setClipRect(const CRect& clip);
    CRect getClipRect() const { return clipInPanel; }
    void resetClipRect();

    // Fills `rect` with `color`.
    void fillRect(const CRect& rect, CColor color);
    // Opaque copy: the pixels of `source` (a buffer at this context's scale)
    // from `sourceOrigin` onward cover `dest` (as far as the source reaches;
    // outside it nothing is drawn).
    void copyPixels(const PixelBuffer& source, const CRect& dest, CPoint sourceOrigin);
    // Opaque copy of bitmap pixels from `sourceOrigin` onto `dest` (both in
    // panel pixels). A bitmap whose image is at another scale than the
    // context's is drawn with each context pixel taking the image pixel
    // under its position.
    void drawBitmap(const CBitmap* bitmap, const CRect& dest, CPoint sourceOrigin = {});

    // Text state: font number and size (0: the font's default), colour.
    void setFont(int32_t fontId, int32_t size = 0);
    int32_t getFontId() const { return fontId; }
    int32_t getFontSize() const { return fontSize; }
    void setFontColor(CColor color) { fontColor = color; }
    CColor getFontColor() const { return fontColor; }
    const AtlasFace& getFace() const { return fontFace(fontId, fontSize); }

    // Width of `text` in the current font, in panel pixels (at scale 2 the
    // text is drawn twice as large from its own atlas: its width is halved,
    // rounded up).
    int32_t getStringWidth(const char* text) const;
    // One line of `text` in the current font and colour, vertically centred
    // in `rect` and placed at its left edge, centred or at its right edge;
    // glyphs are blended over what is there (nothing is filled behind them),
    // and nothing is drawn outside `rect`.
    void drawString(const char* text, const CRect& rect, CHoriTxtAlign align = kCenterText);

    // The current mouse buttons and modifier keys (kLButton ...) and the
    // pointer position in frame coordinates, from the frame; none without one.
    int32_t getMouseButtons() const;
    CPoint getMouseLocation() const;

    // The area changed since the last takeDamage(), in buffer pixels.
    CRect takeDamage() {
        CRect d = damage;
        damage = {};
        return d;
    }
    CRect getDamage() const { return damage; }

  protected:
    void addDamage(const CRect& r) { damage = damage.unite(r); }
    void retarget(PixelBuffer newTarget) {
        target = newTarget;
        resetClipRect();
    }
    // A rectangle in panel pixels as buffer pixels.
    CRect toBuffer(const CRect& r) const {
        return {r.left * scale, r.top * scale, r.right * scale, r.bottom * scale};
    }
    // The face the current font is drawn from at this scale.
    const AtlasFace& scaledFace() const;

    CFrame* frame;
    PixelBuffer target;
    int32_t scale = 1;
    CRect clip;        // buffer pixels
    CRect clipInPanel; // what setClipRect was given, within the buffer
    CRect damage;
    int32_t fontId = 0;
    int32_t fontSize = 0;
    CColor fontColor = kWhiteCColor;
};

// An off-screen canvas: a draw context over a pixel buffer of its own, which
// is then copied onto another context in one operation.
class COffscreenContext : public CDrawContext {
  public:
    // A canvas of width x height panel pixels at the frame's drawing scale
    // (1 without a frame).
    COffscreenContext(CFrame* frame, int32_t width, int32_t height, CColor background = kBlackCColor);

    int32_t getWidth() const { return target.width / scale; }
    int32_t getHeight() const { return target.height / scale; }
    // Copies the canvas from `sourceOrigin` onto `dest` of `destination`.
    void copyTo(CDrawContext& destination, const CRect& dest, CPoint sourceOrigin = {}) const;

  private:
    std::vector<uint32_t> storage;
};
