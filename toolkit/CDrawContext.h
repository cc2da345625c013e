// Drawing: our own software rasteriser over a PixelBuffer. A draw context
// paints into a frame's framebuffer (or an off-screen canvas), clipped to the
// buffer and to a clip rectangle, and remembers the area it changed so that
// the frame can hand exactly that area to the platform backend.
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
    // Draws into `target`; `frame` (may be null) answers the input queries.
    CDrawContext(CFrame* frame, PixelBuffer target);
    virtual ~CDrawContext() = default;

    CFrame* getFrame() const { return frame; }
    const PixelBuffer& getTarget() const { return target; }

    // Everything drawn is clipped to this rectangle (and to the buffer).
    void setClipRect(const CRect& clip);
    CRect getClipRect() const { return clip; }
    void resetClipRect() { clip = target.bounds(); }

    // Fills `rect` with `color`.
    void fillRect(const CRect& rect, CColor color);
    // Opaque copy: the pixels of `source` from `sourceOrigin` onward cover
    // `dest` (as far as the source reaches; outside it nothing is drawn).
    void copyPixels(const PixelBuffer& source, const CRect& dest, CPoint sourceOrigin);
    // Opaque copy of bitmap pixels from `sourceOrigin` onto `dest`.
    void drawBitmap(const CBitmap* bitmap, const CRect& dest, CPoint sourceOrigin = {});

    // Text state: font number and size (0: the font's default), colour.
    void setFont(int32_t fontId, int32_t size = 0);
    int32_t getFontId() const { return fontId; }
    int32_t getFontSize() const { return fontSize; }
    void setFontColor(CColor color) { fontColor = color; }
    CColor getFontColor() const { return fontColor; }
    const AtlasFace& getFace() const { return fontFace(fontId, fontSize); }

    // Width of `text` in the current font.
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

    // The area changed since the last takeDamage(), in buffer coordinates.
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
        clip = target.bounds();
    }

    CFrame* frame;
    PixelBuffer target;
    CRect clip;
    CRect damage;
    int32_t fontId = 0;
    int32_t fontSize = 0;
    CColor fontColor = kWhiteCColor;
};

// An off-screen canvas: a draw context over a pixel buffer of its own, which
// is then copied onto another context in one operation.
class COffscreenContext : public CDrawContext {
  public:
    COffscreenContext(CFrame* frame, int32_t width, int32_t height, CColor background = kBlackCColor);

    int32_t getWidth() const { return target.width; }
    int32_t getHeight() const { return target.height; }
    // Copies the canvas from `sourceOrigin` onto `dest` of `destination`.
    void copyTo(CDrawContext& destination, const CRect& dest, CPoint sourceOrigin = {}) const;

  private:
    std::vector<uint32_t> storage;
};
