/*
 * Finds the atlas face nearest to a wanted size and measures text with it. Characters without a
 * glyph advance like a space, as they do in drawString(), so measured and drawn widths agree.
 */
#include "toolkit/font.h"

#include <cstdlib>

namespace {

// Default sizes by font number: 0 the panel's bold face at 10 pixels, then
// larger and smaller variants of it.
constexpr int32_t kDefaultSizes[kFontCount] = {10, 12, 11, 10, 9, 9, 9, 12};

} // namespace

int32_t defaultFontSize(int32_t fontId) {
    return fontId >= 0 && fontId < kFontCount ? kDefaultSizes[fontId] : kDefaultSizes[0];
}

const AtlasFace& fontFace(int32_t fontId, int32_t size) {
    const int32_t wanted = size > 0 ? size : defaultFontSize(fontId);
    const AtlasFace* best = &kAtlasFaces[0];
    for (int32_t i = 1; i < kAtlasFaceCount; ++i) {
        // The strict comparison keeps the earlier face on a tie: if 11 is wanted and faces of 10
        // and 12 exist, the 10 stays.
        if (std::abs(kAtlasFaces[i].pixelSize - wanted) < std::abs(best->pixelSize - wanted))
            best = &kAtlasFaces[i];
    }
    return *best;
}

int32_t textWidth(const AtlasFace& face, const char* text) {
    if (text == nullptr)
        return 0;
    int32_t width = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const AtlasGlyph* g = face.glyph(*p);
        if (g == nullptr)
            g = face.glyph(' ');
        if (g != nullptr)
            width += g->advance;
    }
    return width;
}
