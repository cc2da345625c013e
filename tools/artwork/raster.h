// A small floating-point RGB canvas for drawing the panel artwork: anti-aliased
// shapes from signed distance functions, alpha blending, and 24-bit BMP output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Colour {
    double r = 0, g = 0, b = 0; // 0..255

    Colour operator*(double k) const { return {r * k, g * k, b * k}; }
    Colour operator+(const Colour& o) const { return {r + o.r, g + o.g, b + o.b}; }
};

Colour mix(const Colour& a, const Colour& b, double t); // a at t = 0, b at t = 1
Colour rgb(int r, int g, int b);

// An image drawn at a scale: every drawing function below takes positions and
// sizes in panel pixels (the layout's units) and draws them at `scale` image
// pixels each, so one drawing gives the 1x bitmap at scale 1 and a true
// high-resolution one at scale 2. width, height and at() are image pixels.
struct Image {
    int width = 0;
    int height = 0;
    int scale = 1;
    std::vector<Colour> pixels; // row-major, top row first

    Image() = default;
    // An image of w x h panel pixels, (w * scale) x (h * scale) image pixels.
    Image(int w, int h, Colour fill, int scale = 1);

    Colour& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Colour& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

    // Blends `c` over pixel (x, y) with opacity `alpha` (0..1); outside pixels are ignored.
    void blend(int x, int y, const Colour& c, double alpha);

    // Copies `src` with its top-left corner at (x, y), clipped to this image.
    // Both in panel pixels; `src` has the same scale.
    void paste(const Image& src, int x, int y);
    // Copies the rectangle (sx, sy, w, h) of `src` to (x, y), in panel pixels.
    void pasteRect(const Image& src, int sx, int sy, int w, int h, int x, int y);
};

// Signed distance of a pixel-centre point to a shape: negative inside.
using Distance = std::function<double(double x, double y)>;
// Colour of the shape at a point (for gradients).
using Paint = std::function<Colour(double x, double y)>;

// Fills the shape over the panel-pixel box [x0, x1) x [y0, y1): each image
// pixel gets coverage clamp(0.5 - distance at its centre, 0, 1), the distance
// measured in image pixels, so the anti-aliased edge is one image pixel wide
// at any scale. `opacity` scales the coverage.
void fillShape(Image& image, int x0, int y0, int x1, int y1, const Distance& shape, const Paint& paint,
               double opacity = 1.0);
void fillShape(Image& image, int x0, int y0, int x1, int y1, const Distance& shape, Colour colour,
               double opacity = 1.0);

// Opaque axis-aligned rectangle of whole panel pixels.
void fillRect(Image& image, int x, int y, int w, int h, Colour colour);

// Distance functions.
Distance circle(double cx, double cy, double radius);
Distance ring(double cx, double cy, double radius, double halfWidth);
Distance roundedBox(double x0, double y0, double x1, double y1, double radius); // edges in pixel coordinates
Distance segment(double ax, double ay, double bx, double by, double halfWidth); // capsule
// An arc of the circle (cx, cy, radius) with round ends, from angle a0 to a1
// in degrees clockwise from straight up (a0 < a1).
Distance arc(double cx, double cy, double radius, double halfWidth, double a0, double a1);
// Outline of a shape: |d| - halfWidth.
Distance outline(const Distance& shape, double halfWidth);

// Writes a 24-bit bottom-up BMP (BITMAPFILEHEADER + BITMAPINFOHEADER, rows
// padded to 4 bytes). Colours are rounded to 0..255. Returns false on I/O error.
bool writeBmp(const Image& image, const std::string& path);
std::vector<uint8_t> encodeBmp(const Image& image);
