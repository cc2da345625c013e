#include "editor/layout.h"

#include "plugin/params.h"

#include <array>

namespace {

// Row builders: each fills the words that are the same for every row of its
// kind, so a table line carries only what differs between rows.

constexpr DescriptorColour kDisplayBack{148, 148, 173, 0};
constexpr DescriptorColour kDisplayHighlightBack{0, 255, 255, 0};
constexpr DescriptorColour kDisplayText{0, 0, 0, 0};

// Knob: 19 x 19, a 31-frame strip of 19-pixel frames, pointer from -150 to
// 150 degrees (clockwise from straight up).
constexpr ControlDescriptor knob(int32_t tag, int32_t x, int32_t y, int32_t rule, float steps) {
    ControlDescriptor d{};
    d.kind = kKindKnob;
    d.tag = tag;
    d.x = x;
    d.y = y;
    d.width = 19;
    d.height = 19;
    d.backgroundBitmap = kBitmapKnob;
    d.stepRule = rule;
    d.stepCount = steps;
    d.word20 = 31;
    d.word21 = 19;
    d.word22 = -150;
    d.word23 = 150;
    return d;
}

// Value display: 12 pixels high, font 0 at size 10, centred, black on grey,
// cyan while highlighted; display value = scale * normalized + offset.
constexpr ControlDescriptor display(int32_t tag, int32_t x, int32_t y, int32_t width, int32_t rule,
                                    float steps, int32_t formatter, int32_t scale, int32_t offset) {
    ControlDescriptor d{};
    d.kind = kKindValueDisplay;
    d.tag = tag;
    d.x = x;
    d.y = y;
    d.width = width;
    d.height = 12;
    d.stepRule = rule;
    d.stepCount = steps;
    d.word20 = 0;  // font 0, the bold sans
    d.word21 = 10; // font size
    d.word22 = kAlignCentre;
    d.word23 = formatter;
    d.displayScale = scale;
    d.displayOffset = offset;
    d.backColour = kDisplayBack;
    d.highlightBackColour = kDisplayHighlightBack;
    d.textColour = kDisplayText;
    return d;
}

// On/off button: 9 x 9 with bitmap 105 (the input button is 13 x 11 with 106).
constexpr ControlDescriptor button(int32_t tag, int32_t x, int32_t y) {
    ControlDescriptor d{};
    d.kind = kKindButton;
    d.tag = tag;
    d.x = x;
    d.y = y;
    d.width = 9;
    d.height = 9;
    d.backgroundBitmap = kBitmapButton;
    return d;
}

constexpr ControlDescriptor inputButton(int32_t tag, int32_t x, int32_t y) {
    ControlDescriptor d = button(tag, x, y);
    d.width = 13;
    d.height = 11;
    d.backgroundBitmap = kBitmapInputButton;
    return d;
}

// Mode switch: 9 x 40, four positions of 40-pixel frames, rule 0. The switch
// derives its step count from the positions; word 18 holds 15 and is unused.
constexpr ControlDescriptor modeSwitch(int32_t tag, int32_t x, int32_t y) {
    ControlDescriptor d{};
    d.kind = kKindModeSwitch;
    d.tag = tag;
    d.x = x;
    d.y = y;
    d.width = 9;
    d.height = 40;
    d.backgroundBitmap = kBitmapModeSwitch;
    d.stepRule = 0;
    d.stepCount = 15.0f;
    d.word20 = 4;
    d.word21 = 40;
    d.word22 = 4;
    return d;
}

// Bar meter with an unlit and a lit image, bar length quantum 1 pixel.
constexpr ControlDescriptor barMeter(int32_t tag, int32_t x, int32_t y, int32_t width, int32_t height,
                                     int32_t unlit, int32_t lit, int32_t style, float first) {
    ControlDescriptor d{};
    d.kind = kKindBarMeter;
    d.tag = tag;
    d.x = x;
    d.y = y;
    d.width = width;
    d.height = height;
    d.backgroundBitmap = unlit;
    d.foregroundBitmap = lit;
    d.word20 = 1;
    d.styleFlags = style;
    d.firstValue = first;
    return d;
}

// Peak light: 13 red frames of 9 pixels, held 1800 ms, falling over 1310 ms.
constexpr ControlDescriptor peakLight(int32_t tag, int32_t x, int32_t y, int32_t width, int32_t bitmap) {
    ControlDescriptor d{};
    d.kind = kKindPeakLight;
    d.tag = tag;
    d.x = x;
    d.y = y;
    d.width = width;
    d.height = 9;
    d.backgroundBitmap = bitmap;
    d.word20 = 13;
    d.word21 = 9;
    d.word22 = 1800;
    d.word23 = 1310;
    return d;
}

// Frame light: 9 x 9, the frame its value selects from a strip of 9-pixel frames.
constexpr ControlDescriptor frameLight(int32_t tag, int32_t x, int32_t y, int32_t bitmap, int32_t frames,
                                       int32_t style, float first) {
    ControlDescriptor d{};
    d.kind = kKindFrameLight;
    d.tag = tag;
    d.x = x;
    d.y = y;
    d.width = 9;
    d.height = 9;
    d.backgroundBitmap = bitmap;
    d.word20 = frames;
    d.word21 = 9;
    d.styleFlags = style;
    d.firstValue = first;
    return d;
}

constexpr int G = kBitmapGreenLight;
constexpr int R = kBitmapRedLight;

} // namespace

constexpr ControlDescriptor kControlTable[kControlCount] = {
    // Gate: switch, threshold, hold, attack, release.
    button(kGateOn, 74, 2),                                  // 0
    knob(kGateThreshold, 34, 37, 1, 960),                    // 1
    display(kGateThreshold, 54, 40, 31, 1, 960, 6, 96, -96), // 2
    knob(kGateHold, 34, 91, 2, 2000),                        // 3
    display(kGateHold, 54, 94, 31, 2, 2000, 7, 2000, 0),     // 4
    knob(kGateAttack, 34, 133, 0, 200),                      // 5
    display(kGateAttack, 54, 136, 25, 0, 200, 2, 200, 0),    // 6
    knob(kGateRelease, 34, 175, 4, 20000),                   // 7
    display(kGateRelease, 54, 178, 31, 4, 20000, 10, 1, 0),  // 8
    // First equalizer: switch, gain, frequency, Q, mode.
    button(kEq1On, 133, 2),                            // 9
    knob(kEq1Gain, 100, 37, 3, 180),                   // 10
    display(kEq1Gain, 120, 40, 25, 3, 180, 8, 180, 0), // 11
    knob(kEq1Freq, 100, 83, 4, 20000),                 // 12
    display(kEq1Freq, 120, 86, 31, 4, 20000, 9, 1, 0), // 13
    knob(kEq1Q, 100, 129, 0, 15),                      // 14
    display(kEq1Q, 120, 132, 19, 0, 15, 2, 15, 0),     // 15
    modeSwitch(kEq1Mode, 121, 163),                    // 16
    // Compressor: switch, threshold, ratio, make-up gain, attack, release, auto timing.
    button(kCompOn, 255, 2),                                  // 17
    knob(kCompThreshold, 173, 37, 1, 960),                    // 18
    display(kCompThreshold, 192, 40, 32, 1, 960, 6, 96, -96), // 19
    knob(kCompRatio, 237, 37, 0, 49),                         // 20
    display(kCompRatio, 257, 40, 37, 0, 49, 11, 49, 0),       // 21
    knob(kCompGain, 301, 37, 5, 240),                         // 22
    display(kCompGain, 321, 40, 31, 5, 240, 0, 240, -120),    // 23
    knob(kCompAttack, 190, 79, 0, 200),                       // 24
    display(kCompAttack, 210, 82, 25, 0, 200, 2, 200, 0),     // 25
    knob(kCompRelease, 251, 79, 4, 20000),                    // 26
    display(kCompRelease, 271, 82, 31, 4, 20000, 10, 1, 0),   // 27
    button(kCompAuto, 336, 85),                               // 28
    // Sidechain filter: switch, gain, frequency, Q, monitor, de-ess.
    button(kSidechainOn, 243, 140),                              // 29
    knob(kSidechainGain, 172, 163, 5, 240),                      // 30
    display(kSidechainGain, 192, 166, 31, 5, 240, 0, 240, -120), // 31
    knob(kSidechainFreq, 234, 163, 6, 20000),                    // 32
    display(kSidechainFreq, 254, 166, 31, 6, 20000, 12, 1, 0),   // 33
    knob(kSidechainQ, 303, 163, 0, 15),                          // 34
    display(kSidechainQ, 323, 166, 19, 0, 15, 2, 15, 0),         // 35
    button(kSidechainMonitor, 233, 194),                         // 36
    button(kSidechainAuto, 300, 194),                            // 37
    // Second equalizer: switch, gain, frequency, Q, mode.
    button(kEq2On, 401, 2),                            // 38
    knob(kEq2Gain, 365, 37, 3, 180),                   // 39
    display(kEq2Gain, 385, 40, 25, 3, 180, 8, 180, 0), // 40
    knob(kEq2Freq, 365, 83, 4, 20000),                 // 41
    display(kEq2Freq, 385, 86, 31, 4, 20000, 9, 1, 0), // 42
    knob(kEq2Q, 365, 129, 0, 15),                      // 43
    display(kEq2Q, 385, 132, 19, 0, 15, 2, 15, 0),     // 44
    modeSwitch(kEq2Mode, 387, 163),                    // 45
    // Drive: switch, input gain, bias, output gain.
    button(kDriveOn, 475, 2),                                   // 46
    knob(kDriveInGain, 437, 37, 5, 240),                        // 47
    display(kDriveInGain, 457, 40, 31, 5, 240, 0, 240, -120),   // 48
    knob(kDriveBias, 437, 83, 0, 198),                          // 49
    display(kDriveBias, 457, 86, 25, 0, 198, 2, 198, -99),      // 50
    knob(kDriveOutGain, 437, 129, 5, 240),                      // 51
    display(kDriveOutGain, 457, 132, 31, 5, 240, 0, 240, -120), // 52
    // Refresh: switch, drive, shape, tune, intensity.
    button(kRefreshOn, 545, 2),                                // 53
    knob(kRefreshDrive, 504, 37, 0, 99),                       // 54
    display(kRefreshDrive, 524, 40, 19, 0, 99, 2, 99, 0),      // 55
    knob(kRefreshShape, 504, 83, 0, 99),                       // 56
    display(kRefreshShape, 524, 86, 19, 0, 99, 2, 99, 0),      // 57
    knob(kRefreshTune, 504, 129, 0, 99),                       // 58
    display(kRefreshTune, 524, 132, 19, 0, 99, 2, 99, 0),      // 59
    knob(kRefreshIntensity, 504, 175, 0, 99),                  // 60
    display(kRefreshIntensity, 524, 178, 19, 0, 99, 2, 99, 0), // 61
    // Output gain, and the input switch.
    knob(kOutputGain, 571, 37, 5, 240),                      // 62
    display(kOutputGain, 591, 40, 31, 5, 240, 0, 240, -120), // 63
    inputButton(kInputOn, 4, 43),                            // 64
    // Meters and lights: input level, signal lights (green), clip lights (red),
    // gate gain (inverted), gain reduction and level change bars.
    barMeter(-1, 7, 62, 8, 136, kBitmapMeterUnlit, kBitmapMeterLit, 0, 0.0f), // 65
    frameLight(-2, 26, 16, G, 2, 0, 0.0f),                                    // 66
    frameLight(-3, 32, 68, R, 13, kStyleInvert, 1.0f),                        // 67
    frameLight(-4, 92, 16, G, 2, 0, 0.0f),                                    // 68
    peakLight(-5, 144, 16, 9, R),                                             // 69
    frameLight(-6, 161, 16, G, 2, 0, 0.0f),                                   // 70
    barMeter(-7, 163, 119, 130, 4, kBitmapBarUnlit, kBitmapBarLit, kStyleHorizontal | kStyleFromEnd,
             1.0f),                                   // 71
    peakLight(-8, 341, 16, 9, R),                     // 72
    peakLight(-9, 341, 140, 9, R),                    // 73
    frameLight(-10, 358, 16, G, 2, 0, 0.0f),          // 74
    peakLight(-11, 409, 16, 9, R),                    // 75
    frameLight(-12, 426, 16, G, 2, 0, 0.0f),          // 76
    peakLight(-13, 476, 16, 9, R),                    // 77
    frameLight(-14, 493, 16, G, 2, 0, 0.0f),          // 78
    peakLight(-15, 543, 16, 9, R),                    // 79
    peakLight(-16, 592, 16, 26, kBitmapWideRedLight), // 80
    barMeter(-17, 163, 129, 130, 4, kBitmapBarUnlit, kBitmapBarLit, kStyleHorizontal | kStyleCentre,
             0.5f), // 81
};

namespace {

constexpr int kTagSlots = kHighestTag - kLowestTag + 1;

// Rows grouped by tag: rowIndex holds every row index sorted by tag (rows of
// one tag ascending), tagStart[t - kLowestTag] .. tagStart[t - kLowestTag + 1]
// is the slice of tag t. Built at compile time from the table.
struct TagIndex {
    std::array<int16_t, kControlCount> rowIndex{};
    std::array<int16_t, kTagSlots + 1> tagStart{};
};

constexpr TagIndex buildTagIndex() {
    TagIndex index;
    int next = 0;
    for (int slot = 0; slot < kTagSlots; ++slot) {
        index.tagStart[slot] = static_cast<int16_t>(next);
        for (int row = 0; row < kControlCount; ++row)
            if (kControlTable[row].tag == slot + kLowestTag)
                index.rowIndex[next++] = static_cast<int16_t>(row);
    }
    index.tagStart[kTagSlots] = static_cast<int16_t>(next);
    return index;
}

constexpr TagIndex kTagIndex = buildTagIndex();

// Every row's tag lies in the tag range, so every row is in the index once.
static_assert(kTagIndex.tagStart[kTagSlots] == kControlCount);

constexpr ControlDescriptor kNoControl{};

} // namespace

const ControlDescriptor& controlRow(int row) {
    return row >= 0 && row < kControlCount ? kControlTable[row] : kNoControl;
}

std::span<const int16_t> rowsWithTag(int tag) {
    if (tag < kLowestTag || tag > kHighestTag)
        return {};
    const int slot = tag - kLowestTag;
    const int begin = kTagIndex.tagStart[slot];
    const int end = kTagIndex.tagStart[slot + 1];
    return std::span<const int16_t>(kTagIndex.rowIndex.data() + begin, static_cast<size_t>(end - begin));
}

int firstRowWithTag(int tag) {
    const std::span<const int16_t> rows = rowsWithTag(tag);
    return rows.empty() ? -1 : rows.front();
}
