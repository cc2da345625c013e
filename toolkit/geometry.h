// Points, rectangles and colours of the toolkit. Coordinates are 32-bit
// integer pixels; a rectangle covers the pixels left <= x < right and
// top <= y < bottom.
#pragma once

#include <algorithm>
#include <cstdint>

struct CPoint {
    int32_t x = 0;
    int32_t y = 0;

    constexpr CPoint() = default;
    constexpr CPoint(int32_t x, int32_t y) : x(x), y(y) {}
    constexpr CPoint offset(int32_t dx, int32_t dy) const { return {x + dx, y + dy}; }
    constexpr bool operator==(const CPoint&) const = default;
};

struct CRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
        : left(left), top(top), right(right), bottom(bottom) {}
    // The rectangle of `width` x `height` pixels whose top-left corner is (x, y).
    static constexpr CRect fromSize(int32_t x, int32_t y, int32_t width, int32_t height) {
        return {x, y, x + width, y + height};
    }

    constexpr int32_t width() const { return right - left; }
    constexpr int32_t height() const { return bottom - top; }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    constexpr CPoint topLeft() const { return {left, top}; }

    // Swaps edges so that left <= right and top <= bottom.
    constexpr CRect normalized() const {
        return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    }
    // The pixel at p lies inside (right and bottom edges excluded).
    constexpr bool pointInside(CPoint p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    // p lies inside or on any of the four edges (right and bottom included).
    constexpr bool containsWithEdges(CPoint p) const {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    constexpr CRect offset(int32_t dx, int32_t dy) const {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
    constexpr CRect intersect(const CRect& o) const {
        CRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                std::min(bottom, o.bottom)};
        if (r.isEmpty())
            return {};
        return r;
    }
    // The smallest rectangle holding both; an empty one adds nothing.
    constexpr CRect unite(const CRect& o) const {
        if (o.isEmpty())
            return *this;
        if (isEmpty())
            return o;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                std::max(bottom, o.bottom)};
    }
    constexpr bool operator==(const CRect&) const = default;
};

// A colour: red, green and blue bytes and one spare byte (not used).
struct CColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t unused = 0;

    // The colour as a framebuffer pixel 0x00RRGGBB.
    constexpr uint32_t pixel() const {
        return (uint32_t(red) << 16) | (uint32_t(green) << 8) | uint32_t(blue);
    }
    static constexpr CColor fromPixel(uint32_t p) {
        return {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0};
    }
    // Equal in red, green and blue (the spare byte is ignored).
    constexpr bool sameRgb(const CColor& o) const {
        return red == o.red && green == o.green && blue == o.blue;
    }
};

constexpr CColor kBlackCColor{0, 0, 0, 0};
constexpr CColor kWhiteCColor{255, 255, 255, 0};

// A block of 32-bit pixels 0x00RRGGBB (the top byte is ignored), rows top to
// bottom, `stride` pixels from one row to the next. Framebuffers, off-screen
// canvases and bitmaps all use this layout, so every copy is a row memcpy.
struct PixelBuffer {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;

    uint32_t* row(int32_t y) const { return pixels + static_cast<intptr_t>(y) * stride; }
    uint32_t at(int32_t x, int32_t y) const { return row(y)[x]; }
    CRect bounds() const { return {0, 0, width, height}; }
};
