// Anti-aliased text for the artwork, rendered with FreeType from a TrueType
// font file (the tool only; nothing of this reaches the plug-in).
#pragma once

#include "raster.h"

#include <string>

struct TextBox {
    int x0, y0, x1, y1; // pixels covered by the glyphs' ink, [x0, x1) x [y0, y1)
};

class TextRenderer {
  public:
    explicit TextRenderer(const std::string& fontPath);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    bool ok() const { return face_ != nullptr; }

    // Width in pixels of `text` at `pixelSize` with `tracking` extra pixels
    // between letters.
    int measure(const std::string& text, int pixelSize, int tracking = 0);

    // Draws `text` with its baseline at y = baseline, starting at x. Returns the ink box.
    TextBox draw(Image& image, const std::string& text, int x, int baseline, int pixelSize, Colour colour,
                 int tracking = 0);

    // The ink box that draw would cover, without drawing.
    TextBox bounds(const std::string& text, int x, int baseline, int pixelSize, int tracking = 0);

  private:
    TextBox render(Image* image, const std::string& text, int x, int baseline, int pixelSize, Colour colour,
                   int tracking);

    void* library_ = nullptr; // FT_Library
    void* face_ = nullptr;    // FT_Face
};
