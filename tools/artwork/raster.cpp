/*
 * Drawing starts with the distance functions, which return closures that hold their geometry by
 * value and give the signed distance at a point in panel pixels. fillShape samples such a closure
 * at the centre of each image pixel in a box, turns the distance into coverage and passes paint
 * colour and coverage to Image::blend. Rectangles and pastes skip that path and overwrite pixels
 * directly. Colours stay doubles until encodeBmp rounds them to bytes, so repeated blending loses
 * no precision to 8-bit steps. writeBmp puts the encoded bytes on disk.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.14159265358979323846;

double clamp01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// Limits the value before the cast, because converting an out-of-range double to uint8_t is
// undefined. For example 254.6 rounds to 255, and 300 also ends as 255.
uint8_t toByte(double v) {
    const double c = std::round(v);
    return static_cast<uint8_t>(c < 0.0 ? 0.0 : (c > 255.0 ? 255.0 : c));
}

// Low byte first, as BMP stores its numbers; put32 builds on this by writing the low half before
// the high half.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

} // namespace

Colour mix(const Colour& a, const Colour& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour rgb(int r, int g, int b) {
    return {double(r), double(g), double(b)};
}

Image::Image(int w, int h, Colour fill, int s)
    : width(w * s), height(h * s), scale(s), pixels(static_cast<size_t>(w * s) * (h * s), fill) {}

void Image::blend(int x, int y, const Colour& c, double alpha) {
    if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0.0)
        return;
    Colour& p = at(x, y);
    p = mix(p, c, clamp01(alpha));
}

void Image::paste(const Image& src, int x, int y) {
    // The source size is divided by this image's scale, not the source's, so the two scales have
    // to match for the whole of `src` to be copied.
    pasteRect(src, 0, 0, src.width / scale, src.height / scale, x, y);
}

void Image::pasteRect(const Image& src, int sx, int sy, int w, int h, int x, int y) {
    sx *= scale, sy *= scale, w *= scale, h *= scale, x *= scale, y *= scale;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int dx = x + i, dy = y + j, px = sx + i, py = sy + j;
            if (dx < 0 || dy < 0 || dx >= width || dy >= height)
                continue;
            // Parts of the rectangle beyond the source leave the destination as it was.
            if (px < 0 || py < 0 || px >= src.width || py >= src.height)
                continue;
            at(dx, dy) = src.at(px, py);
        }
}

void fillShape(Image& image, int x0, int y0, int x1, int y1, const Distance& shape, const Paint& paint,
               double opacity) {
    const int s = image.scale;
    const double k = s;
    // Cutting the box to the image first keeps the loop from evaluating the shape for pixels that
    // blend would drop.
    x0 = std::max(x0 * s, 0);
    y0 = std::max(y0 * s, 0);
    x1 = std::min(x1 * s, image.width);
    y1 = std::min(y1 * s, image.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // The image pixel's centre in panel pixels; the distance back in image pixels.
            const double cx = (x + 0.5) / k, cy = (y + 0.5) / k;
            // At scale 2, a centre 0.1 panel pixels inside the edge gives 0.5 + 0.1 * 2 = 0.7
            // coverage; a centre exactly on the edge gives 0.5.
            const double coverage = clamp01(0.5 - shape(cx, cy) * k) * opacity;
            if (coverage > 0.0)
                image.blend(x, y, paint(cx, cy), coverage);
        }
}

void fillShape(Image& image, int x0, int y0, int x1, int y1, const Distance& shape, Colour colour,
               double opacity) {
    fillShape(
        image, x0, y0, x1, y1, shape, [colour](double, double) { return colour; }, opacity);
}

void fillRect(Image& image, int x, int y, int w, int h, Colour colour) {
    const int s = image.scale;
    x *= s, y *= s, w *= s, h *= s;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (i >= 0 && j >= 0 && i < image.width && j < image.height)
                image.at(i, j) = colour;
}

Distance circle(double cx, double cy, double radius) {
    return [=](double x, double y) { return std::hypot(x - cx, y - cy) - radius; };
}

Distance ring(double cx, double cy, double radius, double halfWidth) {
    return [=](double x, double y) { return std::fabs(std::hypot(x - cx, y - cy) - radius) - halfWidth; };
}

Distance roundedBox(double x0, double y0, double x1, double y1, double radius) {
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // Half-sizes of the box shrunk by the radius; subtracting the radius from the distance to that
    // inner box rounds the corners. For a box 0..10 with radius 2 they are 3, so the corner point
    // (10, 10) has q = (2, 2) and lies about 0.83 outside.
    const double hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
    return [=](double x, double y) {
        const double qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
        return outside + std::min(std::max(qx, qy), 0.0) - radius;
    };
}

Distance segment(double ax, double ay, double bx, double by, double halfWidth) {
    return [=](double x, double y) {
        const double px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
        const double len2 = dx * dx + dy * dy;
        // Position of the nearest point along the segment, held between its ends. A zero-length
        // segment takes t = 0, which avoids dividing by zero and gives a disc around (ax, ay).
        const double t = len2 > 0 ? clamp01((px * dx + py * dy) / len2) : 0.0;
        return std::hypot(px - dx * t, py - dy * t) - halfWidth;
    };
}

Distance arc(double cx, double cy, double radius, double halfWidth, double a0, double a1) {
    auto pointAt = [=](double degrees, double& px, double& py) {
        const double a = degrees * kPi / 180.0;
        px = cx + radius * std::sin(a);
        // Minus because y grows downwards: 0 degrees is (cx, cy - radius) and 90 degrees is (cx +
        // radius, cy).
        py = cy - radius * std::cos(a);
    };
    double sx, sy, ex, ey;
    pointAt(a0, sx, sy);
    pointAt(a1, ex, ey);
    return [=](double x, double y) {
        // Clockwise angle from straight up, in -180..180.
        const double angle = std::atan2(x - cx, -(y - cy)) * 180.0 / kPi;
        // The angles are compared without wrapping, so a0 and a1 must lie within -180..180 and the
        // sweep can't cross straight down. Points outside the sweep measure to the nearer end
        // point, which makes the round ends.
        if (angle >= a0 && angle <= a1)
            return std::fabs(std::hypot(x - cx, y - cy) - radius) - halfWidth;
        return std::min(std::hypot(x - sx, y - sy), std::hypot(x - ex, y - ey)) - halfWidth;
    };
}

Distance outline(const Distance& shape, double halfWidth) {
    // The closure keeps its own copy of `shape`, so a temporary can be passed in.
    return [=](double x, double y) { return std::fabs(shape(x, y)) - halfWidth; };
}

std::vector<uint8_t> encodeBmp(const Image& image) {
    // Rounds up to a multiple of 4: a width of 5 needs 15 bytes, and (15 + 3) & ~3 gives 16, one
    // of them padding.
    const uint32_t rowBytes = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(image.height);
    std::vector<uint8_t> out;
    out.reserve(54 + pixelBytes);
    // BITMAPFILEHEADER
    out.push_back('B');
    out.push_back('M');
    put32(out, 54 + pixelBytes);
    put32(out, 0);
    // Offset of the pixel data: 14 bytes of file header plus 40 of info header.
    put32(out, 54);
    // BITMAPINFOHEADER: positive height = bottom-up rows, 24 bits, no compression.
    put32(out, 40);
    put32(out, static_cast<uint32_t>(image.width));
    put32(out, static_cast<uint32_t>(image.height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, pixelBytes);
    put32(out, 2835); // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const Colour& c = image.at(x, y);
            // BMP stores each pixel as blue, green, red.
            out.push_back(toByte(c.b));
            out.push_back(toByte(c.g));
            out.push_back(toByte(c.r));
        }
        for (uint32_t pad = static_cast<uint32_t>(image.width) * 3; pad < rowBytes; ++pad)
            out.push_back(0);
    }
    return out;
}

bool writeBmp(const Image& image, const std::string& path) {
    const std::vector<uint8_t> bytes = encodeBmp(image);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so the file is closed even after a short write. Its
    // result counts too, since buffered bytes may only reach the disk then.
    return std::fclose(file) == 0 && ok;
}
