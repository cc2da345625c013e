// The toolkit's fonts: glyph atlases rasterised once (tools/font_atlas) and
// compiled in as data, so drawing text needs no font library at run time.
//
// Font numbers: font 0 is a bold sans-serif face metric-compatible with
// Arial Bold (Liberation Sans Bold); the other numbers 1..7 draw the same face
// and differ only in their default size. A size of 0 means the font's default
// size; a size with no atlas of its own is drawn with the nearest atlas size.
#pragma once

#include <cstdint>

// One glyph's anti-aliased coverage image (one byte per pixel, 0..255) and
// its placement relative to the pen position on the baseline.
struct AtlasGlyph {
    int16_t advance; // pixels the pen moves after the glyph
    int16_t left;    // pixels from the pen to the image's left column
    int16_t top;     // pixels from the baseline up to the image's top row
    uint8_t width;
    uint8_t height;
    uint32_t offset; // first byte of the image in the face's coverage array
};

struct AtlasFace {
    const char* name;
    int32_t pixelSize; // em height in pixels
    int32_t ascent;    // pixels above the baseline of a text line
    int32_t descent;   // pixels below it
    int32_t firstChar; // character code of glyphs[0]
    int32_t charCount;
    const AtlasGlyph* glyphs;
    const uint8_t* coverage;

    const AtlasGlyph* glyph(unsigned char c) const {
        const int32_t i = int32_t(c) - firstChar;
        return i >= 0 && i < charCount ? &glyphs[i] : nullptr;
    }
    int32_t lineHeight() const { return ascent + descent; }
};

// The generated atlas (toolkit/font_atlas.cpp): faces in ascending pixel size.
extern const AtlasFace kAtlasFaces[];
extern const int32_t kAtlasFaceCount;

constexpr int32_t kFontCount = 8;

// The default size of font `fontId` (unknown numbers answer font 0's).
int32_t defaultFontSize(int32_t fontId);

// The atlas face for font `fontId` at `size` pixels (0: the font's default).
const AtlasFace& fontFace(int32_t fontId, int32_t size);

// Width in pixels of `text` on one line in `face` (sum of the advances;
// characters without a glyph count as spaces).
int32_t textWidth(const AtlasFace& face, const char* text);
