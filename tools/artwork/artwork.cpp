// Draws the twelve panel bitmaps (resources 101..112) from the layout table:
// the background with its section frames, titles, labels and scales placed
// around the controls' rectangles, and the strips the controls draw from.
// The same drawing at scale 2 gives the set for high-density screens
// (resources 201..212): every shape, text and knob frame drawn at twice the
// resolution from the same geometry, not an enlargement of the small set.
//
//   ve_artwork [--font FILE] OUTDIR            writes OUTDIR/101.bmp .. 112.bmp
//                                              and OUTDIR/201.bmp .. 212.bmp
//   ve_artwork [--font FILE] --preview FILE [--scale 1|2] [--busy] [--outline]
//                                              writes the panel with every control
//                                              drawn at its default (or a busy) state
//
// The output is deterministic: running it again gives the same bytes.
#include "raster.h"
#include "text.h"

#include "contract/parameters.h"
#include "editor/formatters.h"
#include "editor/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#ifndef VE_ARTWORK_FONT
// This path is a fallback: a build may define VE_ARTWORK_FONT itself, and the --font option
// replaces either at run time. The texts' boxes come from the loaded font, so another font can
// make checkLayout() fail.
#define VE_ARTWORK_FONT "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"
#endif

namespace {

// ---------------------------------------------------------------------------
// Palette. Every control sits on the section face colour, so the strips'
// corners (round knobs and lights) blend into the panel around them.
const Colour kBase = rgb(27, 29, 35);          // between the section frames
const Colour kFace = rgb(56, 61, 75);          // section faces
const Colour kFrameLight = rgb(104, 113, 136); // frame outline
const Colour kFrameDark = rgb(18, 19, 24);
const Colour kTitle = rgb(244, 180, 76); // section titles, amber
const Colour kLabel = rgb(220, 224, 234);
const Colour kScale = rgb(160, 167, 186);
const Colour kBezel = rgb(16, 17, 21);
const Colour kAmber = rgb(255, 178, 60);

constexpr int kTitleSize = 9;
constexpr int kLabelSize = 7;

// The row of kind Row with `tag`.
template <class Row> const Row& rowOf(int tag) {
    for (int16_t row : rowsWithTag(tag))
        if (const Row* found = std::get_if<Row>(&kLayoutRows[row]))
            return *found;
    std::fprintf(stderr, "ve_artwork: no control of kind %d with tag %d\n", Row::kKind, tag);
    std::exit(2);
}

// ---------------------------------------------------------------------------
// Control strips.

// Knob frame k of 31: pointer at -150 + 10k degrees (clockwise from straight
// up), so frame 0 is the minimum, frame 15 straight up and frame 30 the maximum.
double knobAngle(int frame) {
    // The divisor 30 is fixed while makeKnobStrip() loops over the table's frameCount, so the two
    // must agree at 31 frames for the strip to end at +150. Frame 7, for example, gives -150 + 70
    // = -80 degrees.
    return -150.0 + 300.0 * frame / 30.0;
}

// Paints one 19 x 19 cell whose first row is `top`, from back to front: track, lit arc, shadow,
// cap, inner face, pointer. The order matters because each layer covers part of the one before.
void drawKnob(Image& image, int top, double angle) {
    const double cx = 9.5, cy = top + 9.5;
    const int y0 = top, y1 = top + 19;
    // Scale track over the whole sweep and the lit part up to the pointer
    // (a dot at the start in frame 0).
    fillShape(image, 0, y0, 19, y1, arc(cx, cy, 8.35, 0.6, -150.0, 150.0), rgb(30, 32, 40));
    fillShape(image, 0, y0, 19, y1, arc(cx, cy, 8.35, 0.6, -150.0, angle), kAmber);
    // Shadow, then the cap with light from above.
    fillShape(image, 0, y0, 19, y1, circle(cx, cy + 0.6, 6.6), rgb(14, 15, 19), 0.8);
    fillShape(image, 0, y0, 19, y1, circle(cx, cy, 6.3), [=](double, double y) {
        // 12.6 is the cap's diameter, so t runs from 0 at its top edge to 1 at its bottom edge.
        // The inner face below uses the same scheme with the dark colour at the top, which sets it
        // off from the cap around it.
        const double t = std::clamp((y - (cy - 6.3)) / 12.6, 0.0, 1.0);
        return mix(rgb(168, 174, 190), rgb(70, 74, 88), t);
    });
    fillShape(image, 0, y0, 19, y1, circle(cx, cy, 4.6), [=](double, double y) {
        const double t = std::clamp((y - (cy - 4.6)) / 9.2, 0.0, 1.0);
        return mix(rgb(96, 101, 116), rgb(142, 148, 164), t);
    });
    // Pointer.
    const double a = angle * std::numbers::pi / 180.0;
    // The angle counts clockwise from straight up and y grows downward, hence sine for x and minus
    // cosine for y. 0 degrees gives (0, -1), and -150 degrees gives about (-0.5, 0.87), the lower
    // left.
    const double sx = std::sin(a), sy = -std::cos(a);
    fillShape(image, 0, y0, 19, y1, segment(cx + sx * 1.6, cy + sy * 1.6, cx + sx * 5.6, cy + sy * 5.6, 0.85),
              rgb(252, 252, 255));
}

Image makeKnobStrip(int scale) {
    const BitmapInfo& info = kBitmapInfo[kBitmapKnob - 1];
    Image image(info.width, info.height, kFace, scale);
    for (int k = 0; k < info.frameCount; ++k)
        drawKnob(image, k * info.frameHeight, knobAngle(k));
    return image;
}

// Mode switch: a slot with a handle; frame k shows the handle in the k-th
// ten-pixel zone counted from the bottom (the zone a click selects).
Image makeSwitchStrip(int scale) {
    const BitmapInfo& info = kBitmapInfo[kBitmapModeSwitch - 1];
    Image image(info.width, info.height, kFace, scale);
    for (int k = 0; k < info.frameCount; ++k) {
        const int top = k * info.frameHeight;
        const int y1 = top + info.frameHeight;
        fillShape(image, 0, top, 9, y1, roundedBox(0, top, 9, y1, 2.0), kBezel);
        fillShape(image, 0, top, 9, y1, roundedBox(3, top + 2, 6, y1 - 2, 1.5), rgb(4, 4, 6));
        for (int zone = 0; zone < 4; ++zone) {
            const double zy = top + 40 - 10 * zone - 5;
            fillShape(image, 0, top, 9, y1, segment(1.3, zy, 1.7, zy, 0.45), rgb(90, 96, 112));
            fillShape(image, 0, top, 9, y1, segment(7.3, zy, 7.7, zy, 0.45), rgb(90, 96, 112));
        }
        const double yc = top + 40 - 10 * k - 5;
        fillShape(image, 0, top, 9, y1, roundedBox(0.5, yc - 4.0, 8.5, yc + 4.0, 1.6), [=](double, double y) {
            return mix(rgb(206, 210, 220), rgb(104, 108, 122), std::clamp((y - (yc - 4)) / 8.0, 0.0, 1.0));
        });
        fillShape(image, 0, top, 9, y1, segment(1.8, yc, 7.2, yc, 0.55), kAmber);
    }
    return image;
}

// A round light in a dark bezel; `glow` 0 (dark) .. 1 (full brightness).
void drawRoundLight(Image& image, int top, Colour dark, Colour bright, double glow) {
    const double cx = 4.5, cy = top + 4.5;
    fillShape(image, 0, top, 9, top + 9, circle(cx, cy, 4.35), kBezel);
    const Colour lit = mix(dark, bright, glow);
    // The colour depends on the distance from the centre, scaled to reach 1 at the lamp's rim. The
    // middle is whitened in proportion to the glow, so a dark light gets no white at all, and the
    // rim falls to 80 percent of the lit colour.
    fillShape(image, 0, top, 9, top + 9, circle(cx, cy, 3.3), [=](double x, double y) {
        const double r = std::hypot(x - cx, y - cy) / 3.3;
        return mix(mix(lit, rgb(255, 255, 255), 0.35 * glow), lit * 0.8, std::clamp(r, 0.0, 1.0));
    });
    // A small reflection up and to the left of the centre. It stays faintly visible on a dark
    // light (opacity 0.18) and rises to 0.58 at full glow.
    fillShape(image, 0, top, 9, top + 9, circle(cx - 1.1, cy - 1.2, 1.0), rgb(255, 255, 255),
              0.18 + 0.4 * glow);
}

const Colour kGreenDark = rgb(28, 62, 36);
const Colour kGreenBright = rgb(96, 246, 116);
const Colour kRedDark = rgb(64, 20, 20);
const Colour kRedBright = rgb(255, 64, 48);

Image makeGreenLight(int scale) {
    const BitmapInfo& info = kBitmapInfo[kBitmapGreenLight - 1];
    Image image(info.width, info.height, kFace, scale);
    drawRoundLight(image, 0, kGreenDark, kGreenBright, 0.0); // off
    drawRoundLight(image, 9, kGreenDark, kGreenBright, 1.0); // on
    return image;
}

Image makeRedLightStrip(int scale) {
    const BitmapInfo& info = kBitmapInfo[kBitmapRedLight - 1];
    Image image(info.width, info.height, kFace, scale);
    for (int k = 0; k < info.frameCount; ++k)
        drawRoundLight(image, k * info.frameHeight, kRedDark, kRedBright, k / 12.0);
    return image;
}

Image makeWideRedLightStrip(int scale) {
    const BitmapInfo& info = kBitmapInfo[kBitmapWideRedLight - 1];
    Image image(info.width, info.height, kFace, scale);
    for (int k = 0; k < info.frameCount; ++k) {
        const int top = k * info.frameHeight;
        const double glow = k / 12.0;
        const Colour lit = mix(kRedDark, kRedBright, glow);
        fillShape(image, 0, top, 26, top + 9, roundedBox(0, top, 26, top + 9, 3.0), kBezel);
        fillShape(image, 0, top, 26, top + 9, roundedBox(1.2, top + 1.2, 24.8, top + 7.8, 2.2),
                  [=](double, double y) {
                      const double t = std::clamp((y - top - 1.2) / 6.6, 0.0, 1.0);
                      return mix(mix(lit, rgb(255, 255, 255), 0.3 * glow), lit * 0.8, t);
                  });
        fillShape(image, 0, top, 26, top + 9, segment(4.0, top + 2.6, 22.0, top + 2.6, 0.7),
                  rgb(255, 255, 255), 0.12 + 0.3 * glow);
    }
    return image;
}

// A square key with an amber lamp: frame 0 off, frame 1 on.
Image makeButton(int bitmapNumber, int scale) {
    const BitmapInfo& info = kBitmapInfo[bitmapNumber - 1];
    const int w = info.width, h = info.frameHeight;
    Image image(info.width, info.height, kBezel, scale);
    for (int f = 0; f < 2; ++f) {
        const int top = f * h;
        fillRect(image, 0, top, w, h, kBezel);
        fillShape(image, 0, top, w, top + h, roundedBox(1, top + 1, w - 1, top + h - 1, 1.0),
                  [=](double, double y) {
                      const double t = std::clamp((y - top - 1) / (h - 2.0), 0.0, 1.0);
                      return mix(rgb(142, 148, 164), rgb(74, 78, 92), t);
                  });
        const Colour lamp = f ? kAmber : rgb(70, 56, 36);
        const double inset = 2.5;
        fillShape(image, 0, top, w, top + h, roundedBox(inset, top + inset, w - inset, top + h - inset, 0.8),
                  [=](double x, double y) {
                      const double r = std::hypot(x - w / 2.0, y - top - h / 2.0) / (w / 2.0);
                      return f ? mix(rgb(255, 236, 170), lamp, std::clamp(r * 1.6, 0.0, 1.0)) : lamp;
                  });
    }
    return image;
}

// Segmented meter images. `lit` selects the bright or the dark version.
Image makeVerticalMeter(bool lit, int scale) {
    const BitmapInfo& info = kBitmapInfo[(lit ? kBitmapMeterLit : kBitmapMeterUnlit) - 1];
    Image image(info.width, info.height, kBezel, scale);
    for (int y = 1; y < info.height - 1; ++y) {
        const int fromBottom = info.height - 1 - y;
        if (fromBottom % 3 == 2)
            continue; // gap between segments
        // Linear peak level of this row: 1.0 (0 dB) at the top.
        const double level = (fromBottom + 0.5) / info.height;
        Colour c = level > 0.891 ? rgb(255, 60, 44) : level > 0.708 ? rgb(250, 206, 60) : rgb(84, 232, 104);
        if (!lit)
            c = mix(rgb(10, 11, 14), c, 0.2);
        fillRect(image, 1, y, info.width - 2, 1, c);
    }
    return image;
}

Image makeHorizontalBar(bool lit, int scale) {
    const BitmapInfo& info = kBitmapInfo[(lit ? kBitmapBarLit : kBitmapBarUnlit) - 1];
    Image image(info.width, info.height, kBezel, scale);
    for (int x = 0; x < info.width; ++x) {
        if (x % 3 == 2)
            continue;
        const Colour c = lit ? kAmber : mix(rgb(10, 11, 14), kAmber, 0.2);
        fillRect(image, x, 1, 1, info.height - 2, c);
    }
    return image;
}

// ---------------------------------------------------------------------------
// A 3 x 5 pixel font for the meter scales: at this size hand-set pixels read
// better than any outline font.
struct PixelGlyph {
    char ch;
    // The rows of one glyph must be equally long, because the width is taken from rows[0] alone
    // and then used to index all five. Widths may differ between glyphs: '1' is two pixels wide,
    // the others three.
    const char* rows[5];
};

const PixelGlyph kPixelFont[] = {
    {'0', {".#.", "#.#", "#.#", "#.#", ".#."}}, {'1', {".#", "##", ".#", ".#", ".#"}},
    {'2', {"##.", "..#", ".#.", "#..", "###"}}, {'3', {"##.", "..#", ".#.", "..#", "##."}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "##.", "..#", "##."}},
    {'6', {".##", "#..", "##.", "#.#", ".#."}}, {'7', {"###", "..#", ".#.", ".#.", ".#."}},
    {'8', {".#.", "#.#", ".#.", "#.#", ".#."}}, {'9', {".#.", "#.#", ".##", "..#", "##."}},
    {'d', {"..#", "..#", ".##", "#.#", ".##"}}, {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'-', {"...", "...", "###", "...", "..."}},
};

const PixelGlyph* pixelGlyph(char ch) {
    for (const PixelGlyph& g : kPixelFont)
        if (g.ch == ch)
            return &g;
    return nullptr;
}

// Each known character adds its width plus one pixel of spacing, and the spacing after the last is
// taken off again: "10" gives 2 + 1 + 3 + 1 - 1 = 6. Characters without a glyph add nothing, as in
// drawPixelText(), so the measured and the drawn width agree.
int pixelTextWidth(const std::string& s) {
    int w = 0;
    for (char ch : s)
        if (const PixelGlyph* g = pixelGlyph(ch))
            w += static_cast<int>(std::strlen(g->rows[0])) + 1;
    return w > 0 ? w - 1 : 0;
}

// Draws `s` with its top-left corner at (x, y) (panel pixels), each font
// pixel a square of the image's scale; returns the box it covers in image pixels.
TextBox drawPixelText(Image& image, const std::string& s, int x, int y, Colour c) {
    const int k = image.scale;
    int pen = x;
    for (char ch : s) {
        const PixelGlyph* g = pixelGlyph(ch);
        if (!g)
            continue;
        const int w = static_cast<int>(std::strlen(g->rows[0]));
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < w; ++col)
                if (g->rows[row][col] == '#')
                    for (int j = 0; j < k; ++j)
                        for (int i = 0; i < k; ++i)
                            image.blend((pen + col) * k + i, (y + row) * k + j, c, 1.0);
        pen += w + 1;
    }
    return {x * k, y * k, (x + pixelTextWidth(s)) * k, (y + 5) * k};
}

// ---------------------------------------------------------------------------
// Background.

struct Section {
    const char* title;
    int x0, y0, x1, y1; // face rectangle, edges inclusive
    int titleButtonTag; // the on/off button the title sits beside, -1 for none
};

// Neighbouring faces leave one column or row between them for the base colour: IN ends at x = 23
// and GATE starts at 25. checkLayout() tests texts against these same rectangles, so moving a
// section moves both its drawing and its limits.
const Section kSections[] = {
    {"IN", 1, 1, 23, 204, -1},
    {"GATE", 25, 1, 88, 204, kGateOn},
    {"EQ 1", 90, 1, 155, 204, kEq1On},
    {"COMPRESSOR", 157, 1, 353, 134, kCompOn},
    {"SIDECHAIN", 157, 136, 353, 204, kSidechainOn},
    {"EQ 2", 355, 1, 420, 204, kEq2On},
    {"DRIVE", 422, 1, 489, 204, kDriveOn},
    {"REFRESH", 491, 1, 556, 204, kRefreshOn},
    {"OUTPUT", 558, 1, 617, 204, -1},
};

struct KnobLabel {
    int tag;
    const char* text;
};

// Name and unit over each knob and its display.
const KnobLabel kKnobLabels[] = {
    {kGateThreshold, "THRESH dB"},
    {kGateHold, "HOLD s"},
    {kGateAttack, "ATTACK"},
    {kGateRelease, "RELEASE s"},
    {kEq1Gain, "GAIN"},
    {kEq1Freq, "FREQ Hz"},
    {kEq1Q, "Q"},
    {kCompThreshold, "THRESH dB"},
    {kCompRatio, "RATIO"},
    {kCompGain, "GAIN dB"},
    {kCompAttack, "ATTACK"},
    {kCompRelease, "RELEASE s"},
    {kSidechainGain, "GAIN dB"},
    {kSidechainFreq, "FREQ Hz"},
    {kSidechainQ, "Q"},
    {kEq2Gain, "GAIN"},
    {kEq2Freq, "FREQ Hz"},
    {kEq2Q, "Q"},
    {kDriveInGain, "INPUT dB"},
    {kDriveBias, "BIAS"},
    {kDriveOutGain, "OUTPUT dB"},
    {kRefreshDrive, "DRIVE"},
    {kRefreshShape, "SHAPE"},
    {kRefreshTune, "TUNE"},
    {kRefreshIntensity, "INTENSITY"},
    {kOutputGain, "GAIN dB"},
};

class Painter {
  public:
    Painter(Image& image, TextRenderer& text) : image_(image), text_(text), k_(image.scale) {}

    // Text placed by its left edge, centre or right edge, in panel pixels;
    // the font is rendered at the image's scale (its own outlines at that
    // size, not an enlargement) and each placement is rounded to image
    // pixels. Every box is kept for the overlap check.
    void left(const std::string& s, int x, int baseline, int size, Colour c, int tracking = 0) {
        leftAt(s, x * k_, baseline, size, c, tracking);
    }
    // Centred and right-aligned texts are placed by their ink.
    void centre(const std::string& s, double cx, int baseline, int size, Colour c, int tracking = 0) {
        const TextBox box = text_.bounds(s, 0, 0, size * k_, tracking * k_);
        leftAt(s, static_cast<int>(std::lround(cx * k_ - (box.x0 + box.x1) / 2.0)), baseline, size, c,
               tracking);
    }
    void right(const std::string& s, int x1, int baseline, int size, Colour c, int tracking = 0) {
        leftAt(s, x1 * k_ - text_.bounds(s, 0, 0, size * k_, tracking * k_).x1, baseline, size, c, tracking);
    }
    // Pixel-font text centred on cx (or starting at x when cx is negative), top at y.
    void pixel(const std::string& s, double cx, int y, Colour c, int x = -1) {
        const int x0 = x >= 0 ? x : static_cast<int>(std::lround(cx - pixelTextWidth(s) / 2.0));
        boxes_.push_back({drawPixelText(image_, s, x0, y, c), s});
    }

    // Every text must stay clear of every control and inside one section's
    // frame (not touching its outline), at the image's own resolution.
    bool checkLayout() const {
        bool ok = true;
        const int k = k_;
        for (const auto& [box, s] : boxes_) {
            bool inside = false;
            for (const Section& section : kSections)
                inside = inside || (box.x0 >= (section.x0 + 1) * k && box.y0 >= (section.y0 + 1) * k &&
                                    box.x1 <= section.x1 * k && box.y1 <= section.y1 * k);
            if (!inside) {
                std::fprintf(stderr, "ve_artwork: text \"%s\" (%d,%d)-(%d,%d) is not inside a section\n",
                             s.c_str(), box.x0, box.y0, box.x1, box.y1);
                ok = false;
            }
            for (int row = 0; row < kControlCount; ++row) {
                const RowPlace& d = rowPlace(kLayoutRows[row]);
                if (box.x0 < d.right() * k && d.x * k < box.x1 && box.y0 < d.bottom() * k &&
                    d.y * k < box.y1) {
                    std::fprintf(stderr, "ve_artwork: text \"%s\" (%d,%d)-(%d,%d) covers row %d\n", s.c_str(),
                                 box.x0, box.y0, box.x1, box.y1, row);
                    ok = false;
                }
            }
        }
        return ok;
    }

  private:
    // `x` in image pixels; the baseline in panel pixels.
    void leftAt(const std::string& s, int x, int baseline, int size, Colour c, int tracking) {
        boxes_.push_back({text_.draw(image_, s, x, baseline * k_, size * k_, c, tracking * k_), s});
    }

    Image& image_;
    TextRenderer& text_;
    int k_;
    std::vector<std::pair<TextBox, std::string>> boxes_;
};

void drawSectionFrames(Image& image) {
    for (const Section& s : kSections) {
        // The inclusive pixel edges become continuous ones here: the last pixel, 23 say, covers 23
        // to 24, hence the + 1. Without it each face would come out one pixel too narrow and too
        // low in height.
        const double x0 = s.x0, y0 = s.y0, x1 = s.x1 + 1.0, y1 = s.y1 + 1.0;
        fillShape(image, s.x0 - 1, s.y0 - 1, s.x1 + 2, s.y1 + 2, roundedBox(x0, y0, x1, y1, 3.0), kFace);
        // Bevel: light edge on the top and left, dark on the bottom and right.
        fillShape(image, s.x0 - 1, s.y0 - 1, s.x1 + 2, s.y1 + 2,
                  outline(roundedBox(x0 + 0.5, y0 + 0.5, x1 - 0.5, y1 - 0.5, 2.5), 0.5),
                  [=](double x, double y) {
                      // t averages the relative x and y, giving 0 at the top left corner and 1 at
                      // the bottom right. The outline is fully light up to 0.3 and fully dark from
                      // 0.7; the other two corners, at 0.5, are halfway between.
                      const double t = ((x - x0) / (x1 - x0) + (y - y0) / (y1 - y0)) / 2.0;
                      return mix(kFrameLight, kFrameDark, std::clamp((t - 0.3) * 2.5, 0.0, 1.0));
                  });
    }
}

// A recessed well around every value display.
void drawDisplayWells(Image& image) {
    for (const LayoutRow& row : kLayoutRows) {
        if (!std::holds_alternative<DisplayRow>(row))
            continue;
        const RowPlace& d = rowPlace(row);
        fillRect(image, d.x - 1, d.y - 1, d.width + 2, d.height + 2, kBezel);
        fillRect(image, d.x, d.bottom(), d.width + 1, 1, rgb(88, 95, 114));
        fillRect(image, d.right(), d.y, 1, d.height + 1, rgb(88, 95, 114));
    }
}

void drawTitles(Painter& p) {
    for (const Section& s : kSections) {
        if (s.titleButtonTag >= 0) {
            const ButtonRow& b = rowOf<ButtonRow>(s.titleButtonTag);
            p.right(s.title, b.x - 3, b.bottom() - 1, kTitleSize, kTitle);
        } else {
            p.centre(s.title, (s.x0 + s.x1 + 1) / 2.0, 10, kTitleSize, kTitle);
        }
    }
}

void drawLightLabels(Painter& p) {
    for (int row = kFirstMeterRow; row < kControlCount; ++row) {
        const LayoutRow& r = kLayoutRows[row];
        const RowPlace& d = rowPlace(r);
        const int baseline = d.bottom() - 1;
        const FrameLightRow* light = std::get_if<FrameLightRow>(&r);
        if (light && light->bitmap == kBitmapGreenLight)
            p.left("SIG", d.right() + 3, baseline, kLabelSize, kScale);
        else if (std::holds_alternative<PeakLightRow>(r))
            p.right("CLIP", d.x - 3, baseline, kLabelSize, kScale);
    }
    // The gate gain light lights up as the gate closes.
    const FrameLightRow& gateGain = rowOf<FrameLightRow>(kMeterNumberGateGain);
    p.left("CLOSED", gateGain.right() + 3, gateGain.bottom() - 1, kLabelSize, kScale);
}

// Every knob of the table needs its label: a knob added to the table without
// one fails the tool instead of appearing unnamed on the panel.
bool everyKnobLabelled() {
    bool ok = true;
    for (const LayoutRow& row : kLayoutRows) {
        const KnobRow* knob = std::get_if<KnobRow>(&row);
        if (knob == nullptr)
            continue;
        const bool found = std::any_of(std::begin(kKnobLabels), std::end(kKnobLabels),
                                       [&](const KnobLabel& label) { return label.tag == knob->tag; });
        if (!found) {
            std::fprintf(stderr, "ve_artwork: knob of tag %d has no label\n", knob->tag);
            ok = false;
        }
    }
    return ok;
}

void drawKnobLabels(Painter& p) {
    for (const KnobLabel& label : kKnobLabels) {
        const KnobRow& knob = rowOf<KnobRow>(label.tag);
        const DisplayRow& display = rowOf<DisplayRow>(label.tag);
        const int right = std::min(display.right(), kPanelWidth - 1);
        p.centre(label.text, (knob.x + right) / 2.0, knob.y - 3, kLabelSize, kLabel);
    }
}

void drawButtonLabels(Painter& p) {
    const ButtonRow& autoTime = rowOf<ButtonRow>(kCompAuto);
    p.centre("AUTO", autoTime.x + autoTime.width / 2.0, autoTime.y - 3, kLabelSize, kLabel);
    const ButtonRow& monitor = rowOf<ButtonRow>(kSidechainMonitor);
    p.left("MONITOR", monitor.right() + 3, monitor.bottom() - 1, kLabelSize, kLabel);
    const ButtonRow& deEss = rowOf<ButtonRow>(kSidechainAuto);
    p.left("DE-ESS", deEss.right() + 3, deEss.bottom() - 1, kLabelSize, kLabel);
    const ButtonRow& input = rowOf<ButtonRow>(kInputOn);
    p.centre("ON", input.x + input.width / 2.0, input.y - 3, kLabelSize, kLabel);
}

// The four positions of a mode switch, bottom to top: the switch sends 0,
// 1/3, 2/3 and 1, which the engine turns into band cut, band boost,
// high-pass and low-pass.
void drawModeLabels(Image& image, Painter& p, int tag) {
    const SwitchRow& s = rowOf<SwitchRow>(tag);
    for (int position = 0; position < kFourPositions; ++position) {
        const int centre = s.bottom() - 10 * position - 5;
        p.right(kFourPositionNames[position], s.x - 4, centre + 3, kLabelSize, kLabel);
        fillRect(image, s.x - 3, centre, 2, 1, kScale);
    }
    p.centre("MODE", s.x + s.width / 2.0, s.y - 3, kLabelSize, kLabel);
}

// Input meter: linear peak level, 0 dB at the top; marks at 0, -3, -6, -12, -20 dB.
void drawInputScale(Image& image, Painter& p) {
    const BarMeterRow& m = rowOf<BarMeterRow>(kMeterNumberInputLevel);
    const int marks[] = {0, 3, 6, 12, 20};
    for (int db : marks) {
        const double level = std::pow(10.0, -db / 20.0);
        const int y = m.bottom() - static_cast<int>(std::lround(level * m.height));
        fillRect(image, m.x - 3, y, 2, 1, kScale);
        p.pixel(std::to_string(db), 0, std::max(y - 2, m.y), kScale, m.right() + 1);
    }
    p.pixel("dB", m.x + m.width / 2.0, m.y - 6, kScale);
}

// Gain reduction bar (gain 1.0 at the right end, reduction grows leftward)
// and the centred level change bar under it.
void drawCompressorScales(Image& image, Painter& p) {
    const BarMeterRow& gr = rowOf<BarMeterRow>(kMeterNumberCompGainReduction);
    const int marks[] = {0, 1, 3, 6, 10, 20};
    for (int db : marks) {
        const double gain = std::pow(10.0, -db / 20.0);
        const int x = std::min(gr.x + static_cast<int>(std::lround(gain * gr.width)), gr.right() - 1);
        fillRect(image, x, gr.y - 3, 1, 2, kScale);
        p.pixel(std::to_string(db), x + 0.5, gr.y - 9, kScale);
    }
    p.left("REDUCTION", gr.right() + 4, gr.bottom(), kLabelSize, kLabel);

    const BarMeterRow& lc = rowOf<BarMeterRow>(kMeterNumberLevelChange);
    const int centre = lc.x + lc.width / 2;
    fillRect(image, centre, lc.y - 4, 1, 3, kScale);
    fillRect(image, lc.x, lc.y - 3, 1, 2, kScale);
    fillRect(image, lc.right() - 1, lc.y - 3, 1, 2, kScale);
    // Minus and plus signs at the ends, between the two bars.
    fillRect(image, lc.x + 3, lc.y - 3, 3, 1, kScale);
    fillRect(image, lc.right() - 6, lc.y - 3, 3, 1, kScale);
    fillRect(image, lc.right() - 5, lc.y - 4, 1, 3, kScale);
    p.left("LEVEL", lc.right() + 4, lc.bottom(), kLabelSize, kLabel);
}

void drawBranding(Image& image, Painter& p) {
    // The section is found by its title and the result is used directly, so the title in kSections
    // and this string must be changed together.
    const Section& out = *std::find_if(std::begin(kSections), std::end(kSections),
                                       [](const Section& s) { return std::strcmp(s.title, "OUTPUT") == 0; });
    const double cx = (out.x0 + out.x1 + 1) / 2.0;
    p.centre("VOCAL", cx, 160, 11, kTitle, 1);
    p.centre("ENHANCER", cx, 172, 8, kLabel, 1);
    // The rule keeps the same margin on both sides: in OUTPUT (558 to 617) it starts at 566 and is
    // 617 - 558 - 15 = 44 pixels long, ending at 609.
    fillRect(image, out.x0 + 8, 177, out.x1 - out.x0 - 15, 1, kTitle);
}

Image makeBackground(TextRenderer& text, bool& layoutOk, int scale) {
    Image image(kPanelWidth, kPanelHeight, kBase, scale);
    drawSectionFrames(image);
    drawDisplayWells(image);
    Painter p(image, text);
    drawTitles(p);
    drawLightLabels(p);
    drawKnobLabels(p);
    drawButtonLabels(p);
    drawModeLabels(image, p, kEq1Mode);
    drawModeLabels(image, p, kEq2Mode);
    drawInputScale(image, p);
    drawCompressorScales(image, p);
    drawBranding(image, p);
    layoutOk = p.checkLayout() && everyKnobLabelled();
    return image;
}

// ---------------------------------------------------------------------------
// Preview: the panel with every control drawn from the strips, as the editor
// shows it (displays with their texts), for looking at the artwork.

struct Artwork {
    Image bitmaps[kBitmapCount + 1]; // by bitmap number; [0] unused
};

int frameOfLight(float v, int frames) {
    if (frames <= 1)
        return 0;
    const double step = 1.0 / (frames - 1);
    for (int i = 1; i < frames; ++i)
        if (i * step > v)
            return i - 1;
    return frames - 1;
}

// Draws one control onto the panel at value v, as the editor draws it.
struct PreviewControl {
    Image& panel;
    const Artwork& art;
    TextRenderer& text;
    float v;

    // Frame `frame` of the row's strip into the row's rectangle.
    void frameOf(const RowPlace& d, int bitmap, int frame, int frameHeight) const {
        panel.pasteRect(art.bitmaps[bitmap], 0, frame * frameHeight, d.width, d.height, d.x, d.y);
    }

    void operator()(const KnobRow& d) const {
        frameOf(d, d.bitmap, std::min(static_cast<int>(d.frames.count * v), d.frames.count - 1),
                d.frames.height);
    }
    void operator()(const DisplayRow& d) const {
        const Colour back = rgb(d.backColour.red, d.backColour.green, d.backColour.blue);
        fillRect(panel, d.x, d.y, d.width, d.height, back);
        char s[kFormatterTextSize];
        const float shown = displayValueOf(d, v);
        formatValue(d.formatter, shown, s, sizeof s);
        const int k = panel.scale;
        const int w = text.bounds(s, 0, 0, 10 * k).x1;
        Image field(d.width, d.height, back, k);
        text.draw(field, s, (d.width * k - w) / 2, 9 * k, 10 * k, rgb(0, 0, 0));
        panel.paste(field, d.x, d.y);
    }
    void operator()(const ButtonRow& d) const {
        frameOf(d, d.bitmap, v != 0.0f ? 1 : 0, bitmapInfo(d.bitmap)->frameHeight);
    }
    void operator()(const SwitchRow& d) const {
        frameOf(d, d.bitmap, static_cast<int>(3 * v), d.positions.height);
    }
    void operator()(const PeakLightRow& d) const { light(d, d.frames); }
    void operator()(const FrameLightRow& d) const { light(d, d.frames); }
    void light(const MeterRowPart& d, const RowFrames& frames) const {
        const float shown = (d.styleFlags & kStyleInvert) ? 1.0f - v : v;
        frameOf(d, d.bitmap, frameOfLight(shown, frames.count), frames.height);
    }
    void operator()(const BarMeterRow& d) const {
        const Image& dark = art.bitmaps[d.bitmap];
        const Image& lit = art.bitmaps[d.litBitmap];
        panel.pasteRect(dark, 0, 0, d.width, d.height, d.x, d.y);
        if (!(d.styleFlags & kStyleHorizontal)) {
            const int dd = static_cast<int>((1.0f - v) * d.height);
            panel.pasteRect(lit, 0, dd, d.width, d.height - dd, d.x, d.y + dd);
        } else if (d.styleFlags & kStyleCentre) {
            const int half = d.width / 2, dd = static_cast<int>(std::fabs(0.5f - v) * d.width);
            const int x0 = v <= 0.5f ? half - dd : half, x1 = v <= 0.5f ? half : half + dd;
            panel.pasteRect(lit, x0, 0, x1 - x0, d.height, d.x + x0, d.y);
        } else {
            const int dd = static_cast<int>(v * d.width);
            panel.pasteRect(lit, dd, 0, d.width - dd, d.height, d.x + dd, d.y);
        }
    }
};

Image makePreview(const Artwork& art, TextRenderer& text, bool busy, bool outlineControls) {
    Image panel = art.bitmaps[kBitmapBackground];
    for (const LayoutRow& row : kLayoutRows) {
        const int32_t tag = rowPlace(row).tag;
        float v = tag >= 0 ? kParamInfo[tag].defaultValue : firstValueOf(row);
        if (busy && tag < 0) {
            // Meter values of a moment of loud singing, by meter number -1..-17:
            // input near -4 dB, gate half closed, every section's signal light
            // on, the compressor's clip light falling, about 3 dB of gain
            // reduction, a small level gain, the output clip light lit.
            const float busyValues[kMeterCount] = {0.62f, 1, 0.3f, 1, 0, 1, 0.72f, 0.6f, 0,
                                                   1,     0, 1,    0, 1, 0, 1.0f,  0.61f};
            v = busyValues[-tag - 1];
        }
        std::visit(PreviewControl{panel, art, text, v}, row);
    }
    if (outlineControls)
        for (const LayoutRow& row : kLayoutRows) {
            const RowPlace& d = rowPlace(row);
            fillShape(panel, d.x - 1, d.y - 1, d.right() + 1, d.bottom() + 1,
                      outline(roundedBox(d.x + 0.5, d.y + 0.5, d.right() - 0.5, d.bottom() - 0.5, 0.0), 0.5),
                      rgb(255, 0, 255), 0.8);
        }
    return panel;
}

// Every bitmap drawn at `scale`; false when a size or the layout is wrong.
bool drawArtwork(Artwork& art, TextRenderer& text, int scale) {
    bool layoutOk = true;
    art.bitmaps[kBitmapBackground] = makeBackground(text, layoutOk, scale);
    art.bitmaps[kBitmapKnob] = makeKnobStrip(scale);
    art.bitmaps[kBitmapModeSwitch] = makeSwitchStrip(scale);
    art.bitmaps[kBitmapGreenLight] = makeGreenLight(scale);
    art.bitmaps[kBitmapButton] = makeButton(kBitmapButton, scale);
    art.bitmaps[kBitmapInputButton] = makeButton(kBitmapInputButton, scale);
    art.bitmaps[kBitmapWideRedLight] = makeWideRedLightStrip(scale);
    art.bitmaps[kBitmapRedLight] = makeRedLightStrip(scale);
    art.bitmaps[kBitmapMeterUnlit] = makeVerticalMeter(false, scale);
    art.bitmaps[kBitmapMeterLit] = makeVerticalMeter(true, scale);
    art.bitmaps[kBitmapBarUnlit] = makeHorizontalBar(false, scale);
    art.bitmaps[kBitmapBarLit] = makeHorizontalBar(true, scale);

    for (int n = 1; n <= kBitmapCount; ++n) {
        const BitmapInfo& info = kBitmapInfo[n - 1];
        if (art.bitmaps[n].width != info.width * scale || art.bitmaps[n].height != info.height * scale) {
            std::fprintf(stderr, "ve_artwork: bitmap %d has the wrong size at scale %d\n", info.resourceId,
                         scale);
            return false;
        }
    }
    return layoutOk;
}

} // namespace

int main(int argc, char** argv) {
    const char* const usage =
        "usage: ve_artwork [--font FILE] OUTDIR | --preview FILE [--scale 1|2] [--busy] [--outline]\n";
    std::string font = VE_ARTWORK_FONT;
    std::string outDir, previewPath;
    bool busy = false, outlineControls = false;
    int previewScale = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--font" && i + 1 < argc)
            font = argv[++i];
        else if (arg == "--preview" && i + 1 < argc)
            previewPath = argv[++i];
        else if (arg == "--scale" && i + 1 < argc &&
                 (std::strcmp(argv[i + 1], "1") == 0 || std::strcmp(argv[i + 1], "2") == 0))
            previewScale = std::atoi(argv[++i]);
        else if (arg == "--busy")
            busy = true;
        else if (arg == "--outline")
            outlineControls = true;
        else if (!arg.empty() && arg[0] != '-')
            outDir = arg;
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (outDir.empty() && previewPath.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    TextRenderer text(font);
    if (!text.ok()) {
        std::fprintf(stderr, "ve_artwork: cannot load font %s\n", font.c_str());
        return 1;
    }

    // The panel-sized set and the same drawing at twice the resolution.
    Artwork art[2];
    for (int scale : {1, 2})
        if (!drawArtwork(art[scale - 1], text, scale))
            return 1;

    if (!outDir.empty())
        for (int scale : {1, 2})
            for (int n = 1; n <= kBitmapCount; ++n) {
                const std::string path = outDir + "/" + std::to_string(bitmapResourceId(n, scale)) + ".bmp";
                if (!writeBmp(art[scale - 1].bitmaps[n], path)) {
                    std::fprintf(stderr, "ve_artwork: cannot write %s\n", path.c_str());
                    return 1;
                }
            }
    if (!previewPath.empty() &&
        !writeBmp(makePreview(art[previewScale - 1], text, busy, outlineControls), previewPath)) {
        std::fprintf(stderr, "ve_artwork: cannot write %s\n", previewPath.c_str());
        return 1;
    }
    return 0;
}
