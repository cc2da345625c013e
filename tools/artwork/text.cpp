/*
 * Draws text onto an Image with FreeType. The constructor opens the library and then the first
 * face of the font file, and both handles live as long as the object. Measuring, bounding and
 * drawing all go through render, which blends pixels only when it is given an image, so a measured
 * box agrees with the drawn one. Each call sets the face's pixel size again, so sizes can be mixed
 * freely.
 */
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <climits>

TextRenderer::TextRenderer(const std::string& fontPath) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return;
    // Stored before the face is opened, so the destructor releases the library even when the font
    // file cannot be read.
    library_ = library;
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontPath.c_str(), 0, &face) != 0)
        return;
    face_ = face;
}

TextRenderer::~TextRenderer() {
    // The face goes first, because FT_Done_FreeType also destroys the faces still open in the
    // library.
    if (face_)
        FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_)
        FT_Done_FreeType(static_cast<FT_Library>(library_));
}

int TextRenderer::measure(const std::string& text, int pixelSize, int tracking) {
    const TextBox box = bounds(text, 0, 0, pixelSize, tracking);
    // This is the width of the ink, without side bearings; text that leaves no ink gives 0.
    return box.x1 > box.x0 ? box.x1 - box.x0 : 0;
}

TextBox TextRenderer::bounds(const std::string& text, int x, int baseline, int pixelSize, int tracking) {
    return render(nullptr, text, x, baseline, pixelSize, Colour{}, tracking);
}

TextBox TextRenderer::draw(Image& image, const std::string& text, int x, int baseline, int pixelSize,
                           Colour colour, int tracking) {
    return render(&image, text, x, baseline, pixelSize, colour, tracking);
}

TextBox TextRenderer::render(Image* image, const std::string& text, int x, int baseline, int pixelSize,
                             Colour colour, int tracking) {
    TextBox box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    FT_Face face = static_cast<FT_Face>(face_);
    if (!face || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
        return {x, baseline, x, baseline};
    // The pen runs in 1/64 pixels with the font's unhinted advances, and each
    // glyph is rendered at its fractional position: even letter spacing at
    // small sizes, while light hinting keeps the stems sharp vertically.
    long pen = static_cast<long>(x) * 64;
    FT_UInt previous = 0;
    for (unsigned char ch : text) {
        const FT_UInt glyph = FT_Get_Char_Index(face, ch);
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kern) == 0)
                pen += kern.x;
        }
        if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        // A 7.5 pixel advance is 491520 in 16.16 and 480 after the shift, which is 7.5 * 64.
        const long advance = slot->linearHoriAdvance >> 10; // 16.16 -> 26.6
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // Only the fraction of the pen shifts the outline; the whole pixels are added to
            // `left` below. A pen of 200 gives a shift of 8/64 and 3 whole pixels.
            FT_Outline_Translate(&slot->outline, pen & 63, 0);
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
                continue;
        }
        const FT_Bitmap& bitmap = slot->bitmap;
        const int left = static_cast<int>(pen >> 6) + slot->bitmap_left;
        const int top = baseline - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned col = 0; col < bitmap.width; ++col) {
                const uint8_t value = bitmap.buffer[row * bitmap.pitch + col];
                if (value == 0)
                    continue;
                const int px = left + static_cast<int>(col), py = top + static_cast<int>(row);
                if (image)
                    image->blend(px, py, colour, value / 255.0);
                box.x0 = std::min(box.x0, px);
                box.y0 = std::min(box.y0, py);
                box.x1 = std::max(box.x1, px + 1);
                box.y1 = std::max(box.y1, py + 1);
            }
        pen += advance + 64L * tracking;
        previous = glyph;
    }
    // No pixel had ink, so return an empty box at the start point instead of the INT_MAX limits.
    if (box.x0 == INT_MAX)
        return {x, baseline, x, baseline};
    return box;
}
