// The control layout table: every control of the editor panel is one row of
// one constant table, and the editor builds one control per row, in row
// order. A row is typed by its control's kind (KnobRow, DisplayRow, ...); each
// row also has its numbered form, a ControlDescriptor of 32 words, derived
// from it. The table also fixes the panel's geometry (pixel positions on the
// background bitmap) and names the panel bitmaps by number; the bitmaps'
// sizes and frame layout are described here as well.
#pragma once

#include "contract/meter_table.h"
#include "contract/parameters.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>

// ---------------------------------------------------------------------------
// Control kinds (descriptor word 0).
constexpr int32_t kKindValueDisplay = 2; // CValueDisplay
constexpr int32_t kKindKnob = 3;         // CRotaryKnob
constexpr int32_t kKindModeSwitch = 9;   // CModeSwitch
constexpr int32_t kKindButton = 10;      // CToggleButton
constexpr int32_t kKindBarMeter = 19;    // CBarMeter
constexpr int32_t kKindPeakLight = 20;   // CPeakLed
constexpr int32_t kKindFrameLight = 21;  // CFrameLight

// Style flags (descriptor word 30) of bar meters and lights.
constexpr int32_t kStyleHorizontal = 0x1; // bar runs left-right instead of bottom-up
constexpr int32_t kStyleFromEnd = 0x10;   // horizontal bar lit from the value to the right end
constexpr int32_t kStyleInvert = 0x10000; // light shows 1 - value
constexpr int32_t kStyleCentre = 0x20000; // horizontal bar grows from the centre (with kStyleHorizontal)

// Text alignment of a value display (descriptor word 22).
constexpr int32_t kAlignLeft = 0;
constexpr int32_t kAlignCentre = 1;
constexpr int32_t kAlignRight = 2;

// A colour word of a descriptor: red, green, blue bytes and one spare byte (0).
struct DescriptorColour {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t unused;
};

// ---------------------------------------------------------------------------
// The rows by kind. Each kind of control has a row type holding what that
// control is built from; the table is written in these types (kLayoutRows),
// and the numbered record of each row (ControlDescriptor, below) is derived
// from its typed row (descriptorOf).

// Where a row's control sits, in pixels from the panel's top-left corner,
// and the tag it shows. The control's rectangle is (x, y, right, bottom).
struct RowPlace {
    int32_t tag; // parameter index 0..38, or meter number -1..-17
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;

    constexpr int32_t right() const { return x + width; }
    constexpr int32_t bottom() const { return y + height; }
};

// A point by which a control moves its source point in a bitmap strip, or
// its text rectangle.
struct RowOffset {
    int32_t x = 0;
    int32_t y = 0;
};

// A strip of `count` frames, each `height` pixels, stacked top to bottom.
struct RowFrames {
    int32_t count;
    int32_t height;
};

// What a parameter's control drawn from a bitmap strip shares (knob, switch,
// button): the strip, a highlight image (0: none) and an offset into the strip.
struct StripRowPart : RowPlace {
    int32_t bitmap; // bitmap number n (resource 100 + n)
    int32_t highlightBitmap = 0;
    RowOffset stripOffset;
};

// What a meter or light shares: its image, its style and the value it shows
// before the first meter value arrives (also its default value).
struct MeterRowPart : RowPlace {
    int32_t bitmap; // the unlit image (a bar meter) or the strip (a light)
    int32_t styleFlags;
    float firstValue;
};

// Knob: a strip of pointer frames from startAngle (value 0) to endAngle
// (value 1), degrees clockwise from straight up; it steps on `grid`.
struct KnobRow : StripRowPart {
    static constexpr int32_t kKind = kKindKnob;
    ParamGrid grid;
    RowFrames frames;
    int32_t startAngle;
    int32_t endAngle;
};

// Value display: its parameter's value as formatter(scale * value + offset)
// in a font at a size, aligned (kAlign...), in its colours; it steps on `grid`.
struct DisplayRow : RowPlace {
    static constexpr int32_t kKind = kKindValueDisplay;
    ParamGrid grid;
    int32_t fontId;
    int32_t fontSize;
    int32_t textAlign;
    int32_t formatter; // FormatterNumber, kNoFormatter for none
    int32_t displayScale;
    int32_t displayOffset;
    DescriptorColour backColour;
    DescriptorColour highlightBackColour;
    DescriptorColour textColour;
    RowOffset textOffset;
    int32_t styleFlags = 0;
};

// On/off button: the off frame above the on frame.
struct ButtonRow : StripRowPart {
    static constexpr int32_t kKind = kKindButton;
    int32_t styleFlags = 0;
};

// Mode switch: one frame of its strip per position, top position first; it
// steps by `stepRule` over its positions.
struct SwitchRow : StripRowPart {
    static constexpr int32_t kKind = kKindModeSwitch;
    RowFrames positions;
    StepRuleNumber stepRule;
};

// Bar meter: the lit image over the unlit one (bitmap), lit as far as the
// value reaches, in steps of pixelStep pixels.
struct BarMeterRow : MeterRowPart {
    static constexpr int32_t kKind = kKindBarMeter;
    int32_t litBitmap;
    int32_t pixelStep;
};

// Peak light: lit fully by a value of 1.0, held holdTime ms, then falling
// through its frames over fallTime ms.
struct PeakLightRow : MeterRowPart {
    static constexpr int32_t kKind = kKindPeakLight;
    RowFrames frames;
    int32_t holdTime;
    int32_t fallTime;
};

// Frame light: the frame of its strip that its value selects.
struct FrameLightRow : MeterRowPart {
    static constexpr int32_t kKind = kKindFrameLight;
    RowFrames frames;
};

// One row of the table: one control of one kind.
using LayoutRow =
    std::variant<KnobRow, DisplayRow, ButtonRow, SwitchRow, BarMeterRow, PeakLightRow, FrameLightRow>;

// A row's place and tag, whatever its kind.
constexpr const RowPlace& rowPlace(const LayoutRow& row) {
    return std::visit([](const RowPlace& place) -> const RowPlace& { return place; }, row);
}

// A row's kind number (kKind..., descriptor word 0).
constexpr int32_t rowKind(const LayoutRow& row) {
    return std::visit([](const auto& r) { return r.kKind; }, row);
}

// The value a meter's or light's control starts at; 0 for a parameter's
// control (which starts at its parameter's value).
constexpr float firstValueOf(const LayoutRow& row) {
    return std::visit(
        [](const auto& r) {
            if constexpr (std::is_base_of_v<MeterRowPart, std::decay_t<decltype(r)>>)
                return r.firstValue;
            else
                return 0.0f;
        },
        row);
}

// What a value display shows for `value` before formatting: scale * value +
// offset (scaledDisplayValue).
constexpr float displayValueOf(const DisplayRow& row, float value) {
    return scaledDisplayValue(row.displayScale, row.displayOffset, value);
}

// ---------------------------------------------------------------------------
// The numbered record of a row: 32 numbered 32-bit words, the form in which
// the table is documented and inspected. Words 18 and 31 are floats, words
// 26..28 colours, all others signed integers. Words whose meaning depends on
// the kind (20..23) have accessors named by role; a row's words come from its
// typed row (descriptorOf) and read back into one (layoutRowOf).
struct ControlDescriptor {
    int32_t kind;             // word 0: kKind...
    int32_t tag;              // word 1: parameter index 0..38, or meter number -1..-17
    int32_t x;                // word 2: left edge, pixels from the panel's left edge
    int32_t y;                // word 3: top edge, pixels from the panel's top edge
    int32_t width;            // word 4
    int32_t height;           // word 5
    int32_t backgroundBitmap; // word 6: bitmap number n (resource 100 + n), 0 for none
    int32_t highlightBitmap;  // word 7: bitmap number, 0 in every row
    int32_t foregroundBitmap; // word 8: bitmap number, bar meters' lit image
    int32_t reserved9;
    int32_t reserved10;
    int32_t stripOffsetX; // word 11: added to the source point in a bitmap strip
    int32_t stripOffsetY; // word 12
    int32_t textOffsetX;  // word 13: moves a display's text rectangle
    int32_t textOffsetY;  // word 14
    int32_t reserved15;
    int32_t reserved16;
    int32_t stepRule; // word 17: ValueStepRule number 0..6
    float stepCount;  // word 18: steps spanning the normalized range
    int32_t reserved19;
    int32_t
        word20; // frame count (knob, lights) / font (display) / pixel step (bar meter) / positions (switch)
    int32_t word21; // frame height (knob, switch, lights) / font size (display)
    int32_t word22; // start angle (knob) / alignment (display) / positions (switch) / hold ms (peak light)
    int32_t word23; // end angle (knob) / formatter index, -1 none (display) / fall ms (peak light)
    int32_t displayScale;                 // word 24: display value = scale * normalized + offset
    int32_t displayOffset;                // word 25
    DescriptorColour backColour;          // word 26
    DescriptorColour highlightBackColour; // word 27
    DescriptorColour textColour;          // word 28
    int32_t reserved29;
    int32_t styleFlags; // word 30: kStyle...
    float firstValue;   // word 31: initial and default value of a meter or light

    // Word 20..23 by role.
    constexpr int32_t frameCount() const { return word20; }     // knob, peak and frame light
    constexpr int32_t fontId() const { return word20; }         // value display
    constexpr int32_t pixelStep() const { return word20; }      // bar meter
    constexpr int32_t frameHeight() const { return word21; }    // knob, switch, lights
    constexpr int32_t fontSize() const { return word21; }       // value display
    constexpr int32_t startAngle() const { return word22; }     // knob, degrees for value 0
    constexpr int32_t textAlign() const { return word22; }      // value display, kAlign...
    constexpr int32_t positions() const { return word22; }      // mode switch
    constexpr int32_t holdTime() const { return word22; }       // peak light, ms
    constexpr int32_t endAngle() const { return word23; }       // knob, degrees for value 1
    constexpr int32_t formatterIndex() const { return word23; } // value display, -1 none
    constexpr int32_t fallTime() const { return word23; }       // peak light, ms

    constexpr int32_t right() const { return x + width; }
    constexpr int32_t bottom() const { return y + height; }
};

// A switch's word 18: written as 15, never read (the switch steps over its
// positions).
constexpr float kSwitchRecordStepCount = 15.0f;

namespace layout_records {

constexpr ControlDescriptor placed(int32_t kind, const RowPlace& p) {
    ControlDescriptor d{};
    d.kind = kind;
    d.tag = p.tag;
    d.x = p.x;
    d.y = p.y;
    d.width = p.width;
    d.height = p.height;
    return d;
}

constexpr ControlDescriptor strip(int32_t kind, const StripRowPart& r) {
    ControlDescriptor d = placed(kind, r);
    d.backgroundBitmap = r.bitmap;
    d.highlightBitmap = r.highlightBitmap;
    d.stripOffsetX = r.stripOffset.x;
    d.stripOffsetY = r.stripOffset.y;
    return d;
}

constexpr ControlDescriptor meter(int32_t kind, const MeterRowPart& r) {
    ControlDescriptor d = placed(kind, r);
    d.backgroundBitmap = r.bitmap;
    d.styleFlags = r.styleFlags;
    d.firstValue = r.firstValue;
    return d;
}

// Words 20..23, whose meaning is the kind's.
constexpr void kindWords(ControlDescriptor& d, int32_t w20, int32_t w21, int32_t w22 = 0, int32_t w23 = 0) {
    d.word20 = w20;
    d.word21 = w21;
    d.word22 = w22;
    d.word23 = w23;
}

constexpr void gridWords(ControlDescriptor& d, const ParamGrid& grid) {
    d.stepRule = grid.rule;
    d.stepCount = grid.steps;
}

constexpr ControlDescriptor record(const KnobRow& r) {
    ControlDescriptor d = strip(r.kKind, r);
    gridWords(d, r.grid);
    kindWords(d, r.frames.count, r.frames.height, r.startAngle, r.endAngle);
    return d;
}

constexpr ControlDescriptor record(const DisplayRow& r) {
    ControlDescriptor d = placed(r.kKind, r);
    d.textOffsetX = r.textOffset.x;
    d.textOffsetY = r.textOffset.y;
    gridWords(d, r.grid);
    kindWords(d, r.fontId, r.fontSize, r.textAlign, r.formatter);
    d.displayScale = r.displayScale;
    d.displayOffset = r.displayOffset;
    d.backColour = r.backColour;
    d.highlightBackColour = r.highlightBackColour;
    d.textColour = r.textColour;
    d.styleFlags = r.styleFlags;
    return d;
}

constexpr ControlDescriptor record(const ButtonRow& r) {
    ControlDescriptor d = strip(r.kKind, r);
    d.styleFlags = r.styleFlags;
    return d;
}

// The positions are in word 20 and word 22 alike.
constexpr ControlDescriptor record(const SwitchRow& r) {
    ControlDescriptor d = strip(r.kKind, r);
    gridWords(d, {r.stepRule, kSwitchRecordStepCount});
    kindWords(d, r.positions.count, r.positions.height, r.positions.count);
    return d;
}

constexpr ControlDescriptor record(const BarMeterRow& r) {
    ControlDescriptor d = meter(r.kKind, r);
    d.foregroundBitmap = r.litBitmap;
    kindWords(d, r.pixelStep, 0);
    return d;
}

constexpr ControlDescriptor record(const PeakLightRow& r) {
    ControlDescriptor d = meter(r.kKind, r);
    kindWords(d, r.frames.count, r.frames.height, r.holdTime, r.fallTime);
    return d;
}

constexpr ControlDescriptor record(const FrameLightRow& r) {
    ControlDescriptor d = meter(r.kKind, r);
    kindWords(d, r.frames.count, r.frames.height);
    return d;
}

constexpr RowPlace placeOf(const ControlDescriptor& d) {
    return {d.tag, d.x, d.y, d.width, d.height};
}

constexpr void readStrip(StripRowPart& r, const ControlDescriptor& d) {
    static_cast<RowPlace&>(r) = placeOf(d);
    r.bitmap = d.backgroundBitmap;
    r.highlightBitmap = d.highlightBitmap;
    r.stripOffset = {d.stripOffsetX, d.stripOffsetY};
}

// Words 20 and 21 as a strip's frames; words 17 and 18 as a step grid.
constexpr RowFrames framesOf(const ControlDescriptor& d) {
    return {d.frameCount(), d.frameHeight()};
}

constexpr ParamGrid gridOf(const ControlDescriptor& d) {
    return {StepRuleNumber(d.stepRule), d.stepCount};
}

constexpr void readMeter(MeterRowPart& r, const ControlDescriptor& d) {
    static_cast<RowPlace&>(r) = placeOf(d);
    r.bitmap = d.backgroundBitmap;
    r.styleFlags = d.styleFlags;
    r.firstValue = d.firstValue;
}

} // namespace layout_records

// The numbered record of a row.
constexpr ControlDescriptor descriptorOf(const LayoutRow& row) {
    return std::visit([](const auto& r) { return layout_records::record(r); }, row);
}

// The typed row a numbered record describes, read from the words its kind
// uses; none when word 0 names no kind of control.
constexpr std::optional<LayoutRow> layoutRowOf(const ControlDescriptor& d) {
    using namespace layout_records;
    switch (d.kind) {
    case kKindKnob: {
        KnobRow r{};
        readStrip(r, d);
        r.grid = gridOf(d);
        r.frames = framesOf(d);
        r.startAngle = d.startAngle();
        r.endAngle = d.endAngle();
        return r;
    }
    case kKindValueDisplay: {
        DisplayRow r{};
        static_cast<RowPlace&>(r) = placeOf(d);
        r.grid = gridOf(d);
        r.fontId = d.fontId();
        r.fontSize = d.fontSize();
        r.textAlign = d.textAlign();
        r.formatter = d.formatterIndex();
        r.displayScale = d.displayScale;
        r.displayOffset = d.displayOffset;
        r.backColour = d.backColour;
        r.highlightBackColour = d.highlightBackColour;
        r.textColour = d.textColour;
        r.textOffset = {d.textOffsetX, d.textOffsetY};
        r.styleFlags = d.styleFlags;
        return r;
    }
    case kKindButton: {
        ButtonRow r{};
        readStrip(r, d);
        r.styleFlags = d.styleFlags;
        return r;
    }
    case kKindModeSwitch: {
        SwitchRow r{};
        readStrip(r, d);
        r.positions = {d.positions(), d.frameHeight()};
        r.stepRule = StepRuleNumber(d.stepRule);
        return r;
    }
    case kKindBarMeter: {
        BarMeterRow r{};
        readMeter(r, d);
        r.litBitmap = d.foregroundBitmap;
        r.pixelStep = d.pixelStep();
        return r;
    }
    case kKindPeakLight: {
        PeakLightRow r{};
        readMeter(r, d);
        r.frames = framesOf(d);
        r.holdTime = d.holdTime();
        r.fallTime = d.fallTime();
        return r;
    }
    case kKindFrameLight: {
        FrameLightRow r{};
        readMeter(r, d);
        r.frames = framesOf(d);
        return r;
    }
    default:
        return std::nullopt;
    }
}

static_assert(sizeof(DescriptorColour) == 4);
static_assert(sizeof(ControlDescriptor) == 32 * 4, "a descriptor is 32 words");
static_assert(offsetof(ControlDescriptor, kind) == 4 * 0);
static_assert(offsetof(ControlDescriptor, tag) == 4 * 1);
static_assert(offsetof(ControlDescriptor, x) == 4 * 2);
static_assert(offsetof(ControlDescriptor, height) == 4 * 5);
static_assert(offsetof(ControlDescriptor, backgroundBitmap) == 4 * 6);
static_assert(offsetof(ControlDescriptor, foregroundBitmap) == 4 * 8);
static_assert(offsetof(ControlDescriptor, stripOffsetX) == 4 * 11);
static_assert(offsetof(ControlDescriptor, textOffsetX) == 4 * 13);
static_assert(offsetof(ControlDescriptor, stepRule) == 4 * 17);
static_assert(offsetof(ControlDescriptor, stepCount) == 4 * 18);
static_assert(offsetof(ControlDescriptor, word20) == 4 * 20);
static_assert(offsetof(ControlDescriptor, word23) == 4 * 23);
static_assert(offsetof(ControlDescriptor, displayScale) == 4 * 24);
static_assert(offsetof(ControlDescriptor, displayOffset) == 4 * 25);
static_assert(offsetof(ControlDescriptor, backColour) == 4 * 26);
static_assert(offsetof(ControlDescriptor, textColour) == 4 * 28);
static_assert(offsetof(ControlDescriptor, styleFlags) == 4 * 30);
static_assert(offsetof(ControlDescriptor, firstValue) == 4 * 31);

// ---------------------------------------------------------------------------
// The table.
// Rows 0..64 are the parameters' controls, in parameter order; rows 65..81
// the meters and lights, one per meter number, -1 first (layout.cpp checks
// both against the table).
constexpr int kFirstMeterRow = 65;
constexpr int kControlCount = kFirstMeterRow + kMeterCount;

// Tags: parameter indices 0..38, meter numbers -1..-17.
constexpr int kLowestTag = kLastMeterNumber;
constexpr int kHighestTag = kNumParams - 1;

// The 82 rows in table order (the order of creation and the index of each
// control in the editor's control array).
extern const LayoutRow kLayoutRows[kControlCount];

// The same rows as numbered records, each descriptorOf(kLayoutRows[row]).
extern const ControlDescriptor (&kControlTable)[kControlCount];

// Row `row` (0..81); nullptr for any other index.
const LayoutRow* layoutRow(int row);

// The record of row `row` (0..81); any other index answers an all-zero
// record (kind 0: no control).
const ControlDescriptor& controlRow(int row);

// The row indices whose tag is `tag`, ascending; empty for a tag no row has.
// Allocation-free and usable from any thread (the editor's parameter fan-out
// runs on the audio thread).
std::span<const int16_t> rowsWithTag(int tag);

// The first row with `tag`, or -1.
int firstRowWithTag(int tag);

// ---------------------------------------------------------------------------
// Panel bitmaps. A row's bitmap number n (1..12) names resource 100 + n.
// All are 24-bit images; strips hold their frames stacked top to bottom.
constexpr int kBitmapBackground = 1;   // 101: panel background, 619 x 206
constexpr int kBitmapKnob = 2;         // 102: knob strip, 31 frames of 19 x 19
constexpr int kBitmapModeSwitch = 3;   // 103: switch strip, 4 frames of 9 x 40
constexpr int kBitmapGreenLight = 4;   // 104: light, 2 frames of 9 x 9: off, on
constexpr int kBitmapButton = 5;       // 105: button, 2 frames of 9 x 9: off, on
constexpr int kBitmapInputButton = 6;  // 106: input button, 2 frames of 13 x 11: off, on
constexpr int kBitmapWideRedLight = 7; // 107: 13 frames of 26 x 9, dark to bright red
constexpr int kBitmapRedLight = 8;     // 108: 13 frames of 9 x 9, dark to bright red
constexpr int kBitmapMeterUnlit = 9;   // 109: vertical meter, unlit, 8 x 136
constexpr int kBitmapMeterLit = 10;    // 110: vertical meter, lit, 8 x 136
constexpr int kBitmapBarUnlit = 11;    // 111: horizontal bar, unlit, 130 x 4
constexpr int kBitmapBarLit = 12;      // 112: horizontal bar, lit, 130 x 4
constexpr int kBitmapCount = 12;
constexpr int kBitmapResourceBase = 100;

constexpr int bitmapResourceId(int bitmapNumber) {
    return kBitmapResourceBase + bitmapNumber;
}

// The same twelve bitmaps drawn at twice the resolution (each side twice as
// long, frames stacked the same way) are resources 201..212: bitmap number n
// at scale 2 is resource 200 + n. Scale 1 is the set above.
constexpr int kBitmap2xResourceBase = 200;
constexpr int bitmapResourceId(int bitmapNumber, int scale) {
    return (scale == 2 ? kBitmap2xResourceBase : kBitmapResourceBase) + bitmapNumber;
}

struct BitmapInfo {
    int32_t resourceId;
    int32_t width;
    int32_t height;      // whole image
    int32_t frameCount;  // 1 for a single image
    int32_t frameHeight; // height of one frame; frames are stacked top to bottom
    const char* content;
};

// Indexed by bitmap number - 1.
inline constexpr BitmapInfo kBitmapInfo[kBitmapCount] = {
    {101, 619, 206, 1, 206, "panel background"},
    {102, 19, 589, 31, 19, "knob strip, pointer -150..150 degrees"},
    {103, 9, 160, 4, 40, "mode switch, positions 0..3"},
    {104, 9, 18, 2, 9, "green light: off, on"},
    {105, 9, 18, 2, 9, "button: off, on"},
    {106, 13, 22, 2, 11, "input button: off, on"},
    {107, 26, 117, 13, 9, "wide red light, dark to bright"},
    {108, 9, 117, 13, 9, "red light, dark to bright"},
    {109, 8, 136, 1, 136, "vertical meter, unlit"},
    {110, 8, 136, 1, 136, "vertical meter, lit"},
    {111, 130, 4, 1, 4, "horizontal bar, unlit"},
    {112, 130, 4, 1, 4, "horizontal bar, lit"},
};

// The bitmap of number n (1..12); nullptr otherwise.
constexpr const BitmapInfo* bitmapInfo(int bitmapNumber) {
    return bitmapNumber >= 1 && bitmapNumber <= kBitmapCount ? &kBitmapInfo[bitmapNumber - 1] : nullptr;
}

// The panel is the size of its background bitmap.
constexpr int kPanelWidth = kBitmapInfo[kBitmapBackground - 1].width;
constexpr int kPanelHeight = kBitmapInfo[kBitmapBackground - 1].height;

static_assert(kBitmapInfo[kBitmapKnob - 1].frameCount * kBitmapInfo[kBitmapKnob - 1].frameHeight ==
              kBitmapInfo[kBitmapKnob - 1].height);
