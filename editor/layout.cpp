#include "editor/layout.h"

#include <array>
#include <bit>

namespace {

// Row builders: each fills what is the same for every row of its kind, so a
// table line carries only what differs between rows. Frame counts and frame
// heights come from the bitmap the row draws.

constexpr DescriptorColour kDisplayBack{148, 148, 173, 0};
constexpr DescriptorColour kDisplayHighlightBack{0, 255, 255, 0};
constexpr DescriptorColour kDisplayText{0, 0, 0, 0};

constexpr RowPlace place(int32_t tag, int32_t x, int32_t y, int32_t width, int32_t height) {
    return {tag, x, y, width, height};
}

// The frames of a strip bitmap.
constexpr RowFrames framesOf(int32_t bitmap) {
    return {bitmapInfo(bitmap)->frameCount, bitmapInfo(bitmap)->frameHeight};
}

template <class Row>
constexpr Row stripRow(ParamIndex tag, int32_t x, int32_t y, int32_t width, int32_t height, int32_t bitmap) {
    Row r{};
    static_cast<RowPlace&>(r) = place(tag, x, y, width, height);
    r.bitmap = bitmap;
    return r;
}

// A meter or light starts at its meter's resting value.
template <class Row>
constexpr Row meterRow(MeterNumber number, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t bitmap, int32_t style) {
    Row r{};
    static_cast<RowPlace&>(r) = place(number, x, y, width, height);
    r.bitmap = bitmap;
    r.styleFlags = style;
    r.firstValue = meterInfo(number).restingValue;
    return r;
}

// Knob: 19 x 19, the knob strip, pointer from -150 to 150 degrees (clockwise
// from straight up); it steps on its parameter's grid.
constexpr KnobRow knob(ParamIndex tag, int32_t x, int32_t y) {
    KnobRow r = stripRow<KnobRow>(tag, x, y, 19, 19, kBitmapKnob);
    r.grid = kParamInfo[tag].grid;
    r.frames = framesOf(kBitmapKnob);
    r.startAngle = -150;
    r.endAngle = 150;
    return r;
}

// Value display: 12 pixels high, font 0 (the bold sans) at size 10, centred,
// black on grey, cyan while highlighted; it steps on its parameter's grid and
// shows its parameter's format (display value = scale * normalized + offset).
constexpr DisplayRow display(ParamIndex tag, int32_t x, int32_t y, int32_t width) {
    const ParamInfo& parameter = kParamInfo[tag];
    DisplayRow r{};
    static_cast<RowPlace&>(r) = place(tag, x, y, width, 12);
    r.grid = parameter.grid;
    r.fontId = 0;
    r.fontSize = 10;
    r.textAlign = kAlignCentre;
    r.formatter = parameter.format.formatter;
    r.displayScale = parameter.format.scale;
    r.displayOffset = parameter.format.offset;
    r.backColour = kDisplayBack;
    r.highlightBackColour = kDisplayHighlightBack;
    r.textColour = kDisplayText;
    return r;
}

// On/off button: 9 x 9 with the button bitmap (the input button is 13 x 11
// with its own).
constexpr ButtonRow button(ParamIndex tag, int32_t x, int32_t y) {
    return stripRow<ButtonRow>(tag, x, y, 9, 9, kBitmapButton);
}

constexpr ButtonRow inputButton(ParamIndex tag, int32_t x, int32_t y) {
    return stripRow<ButtonRow>(tag, x, y, 13, 11, kBitmapInputButton);
}

// Mode switch: 9 x 40, one position per frame of the switch strip, rule 0.
constexpr SwitchRow modeSwitch(ParamIndex tag, int32_t x, int32_t y) {
    SwitchRow r = stripRow<SwitchRow>(tag, x, y, 9, 40, kBitmapModeSwitch);
    r.positions = framesOf(kBitmapModeSwitch);
    r.stepRule = kStepLinear;
    return r;
}

// Bar meter with an unlit and a lit image, bar length quantum 1 pixel.
constexpr BarMeterRow barMeter(MeterNumber number, int32_t x, int32_t y, int32_t width, int32_t height,
                               int32_t unlit, int32_t lit, int32_t style) {
    BarMeterRow r = meterRow<BarMeterRow>(number, x, y, width, height, unlit, style);
    r.litBitmap = lit;
    r.pixelStep = 1;
    return r;
}

// Peak light: a red strip of 9-pixel frames, held 1800 ms, falling over 1310 ms.
constexpr PeakLightRow peakLight(MeterNumber number, int32_t x, int32_t y, int32_t width, int32_t bitmap) {
    PeakLightRow r = meterRow<PeakLightRow>(number, x, y, width, 9, bitmap, 0);
    r.frames = framesOf(bitmap);
    r.holdTime = 1800;
    r.fallTime = 1310;
    return r;
}

// Frame light: 9 x 9, the frame its value selects from its strip.
constexpr FrameLightRow frameLight(MeterNumber number, int32_t x, int32_t y, int32_t bitmap, int32_t style) {
    FrameLightRow r = meterRow<FrameLightRow>(number, x, y, 9, 9, bitmap, style);
    r.frames = framesOf(bitmap);
    return r;
}

constexpr int G = kBitmapGreenLight;
constexpr int R = kBitmapRedLight;

} // namespace

constexpr LayoutRow kLayoutRows[kControlCount] = {
    // Gate: switch, threshold, hold, attack, release.
    button(kGateOn, 74, 2),              // 0
    knob(kGateThreshold, 34, 37),        // 1
    display(kGateThreshold, 54, 40, 31), // 2
    knob(kGateHold, 34, 91),             // 3
    display(kGateHold, 54, 94, 31),      // 4
    knob(kGateAttack, 34, 133),          // 5
    display(kGateAttack, 54, 136, 25),   // 6
    knob(kGateRelease, 34, 175),         // 7
    display(kGateRelease, 54, 178, 31),  // 8
    // First equalizer: switch, gain, frequency, Q, mode.
    button(kEq1On, 133, 2),         // 9
    knob(kEq1Gain, 100, 37),        // 10
    display(kEq1Gain, 120, 40, 25), // 11
    knob(kEq1Freq, 100, 83),        // 12
    display(kEq1Freq, 120, 86, 31), // 13
    knob(kEq1Q, 100, 129),          // 14
    display(kEq1Q, 120, 132, 19),   // 15
    modeSwitch(kEq1Mode, 121, 163), // 16
    // Compressor: switch, threshold, ratio, make-up gain, attack, release, auto timing.
    button(kCompOn, 255, 2),              // 17
    knob(kCompThreshold, 173, 37),        // 18
    display(kCompThreshold, 192, 40, 32), // 19
    knob(kCompRatio, 237, 37),            // 20
    display(kCompRatio, 257, 40, 37),     // 21
    knob(kCompGain, 301, 37),             // 22
    display(kCompGain, 321, 40, 31),      // 23
    knob(kCompAttack, 190, 79),           // 24
    display(kCompAttack, 210, 82, 25),    // 25
    knob(kCompRelease, 251, 79),          // 26
    display(kCompRelease, 271, 82, 31),   // 27
    button(kCompAuto, 336, 85),           // 28
    // Sidechain filter: switch, gain, frequency, Q, monitor, de-ess.
    button(kSidechainOn, 243, 140),        // 29
    knob(kSidechainGain, 172, 163),        // 30
    display(kSidechainGain, 192, 166, 31), // 31
    knob(kSidechainFreq, 234, 163),        // 32
    display(kSidechainFreq, 254, 166, 31), // 33
    knob(kSidechainQ, 303, 163),           // 34
    display(kSidechainQ, 323, 166, 19),    // 35
    button(kSidechainMonitor, 233, 194),   // 36
    button(kSidechainAuto, 300, 194),      // 37
    // Second equalizer: switch, gain, frequency, Q, mode.
    button(kEq2On, 401, 2),         // 38
    knob(kEq2Gain, 365, 37),        // 39
    display(kEq2Gain, 385, 40, 25), // 40
    knob(kEq2Freq, 365, 83),        // 41
    display(kEq2Freq, 385, 86, 31), // 42
    knob(kEq2Q, 365, 129),          // 43
    display(kEq2Q, 385, 132, 19),   // 44
    modeSwitch(kEq2Mode, 387, 163), // 45
    // Drive: switch, input gain, bias, output gain.
    button(kDriveOn, 475, 2),             // 46
    knob(kDriveInGain, 437, 37),          // 47
    display(kDriveInGain, 457, 40, 31),   // 48
    knob(kDriveBias, 437, 83),            // 49
    display(kDriveBias, 457, 86, 25),     // 50
    knob(kDriveOutGain, 437, 129),        // 51
    display(kDriveOutGain, 457, 132, 31), // 52
    // Refresh: switch, drive, shape, tune, intensity.
    button(kRefreshOn, 545, 2),               // 53
    knob(kRefreshDrive, 504, 37),             // 54
    display(kRefreshDrive, 524, 40, 19),      // 55
    knob(kRefreshShape, 504, 83),             // 56
    display(kRefreshShape, 524, 86, 19),      // 57
    knob(kRefreshTune, 504, 129),             // 58
    display(kRefreshTune, 524, 132, 19),      // 59
    knob(kRefreshIntensity, 504, 175),        // 60
    display(kRefreshIntensity, 524, 178, 19), // 61
    // Output gain, and the input switch.
    knob(kOutputGain, 571, 37),        // 62
    display(kOutputGain, 591, 40, 31), // 63
    inputButton(kInputOn, 4, 43),      // 64
    // Meters and lights: input level, signal lights (green), clip lights (red),
    // gate gain (inverted), gain reduction and level change bars.
    barMeter(kMeterNumberInputLevel, 7, 62, 8, 136, kBitmapMeterUnlit, kBitmapMeterLit, 0), // 65
    frameLight(kMeterNumberGateSignal, 26, 16, G, 0),                                       // 66
    frameLight(kMeterNumberGateGain, 32, 68, R, kStyleInvert),                              // 67
    frameLight(kMeterNumberEq1Signal, 92, 16, G, 0),                                        // 68
    peakLight(kMeterNumberEq1Clip, 144, 16, 9, R),                                          // 69
    frameLight(kMeterNumberCompSignal, 161, 16, G, 0),                                      // 70
    barMeter(kMeterNumberCompGainReduction, 163, 119, 130, 4, kBitmapBarUnlit, kBitmapBarLit,
             kStyleHorizontal | kStyleFromEnd),                          // 71
    peakLight(kMeterNumberCompClip, 341, 16, 9, R),                      // 72
    peakLight(kMeterNumberSidechainClip, 341, 140, 9, R),                // 73
    frameLight(kMeterNumberEq2Signal, 358, 16, G, 0),                    // 74
    peakLight(kMeterNumberEq2Clip, 409, 16, 9, R),                       // 75
    frameLight(kMeterNumberDriveSignal, 426, 16, G, 0),                  // 76
    peakLight(kMeterNumberDriveClip, 476, 16, 9, R),                     // 77
    frameLight(kMeterNumberRefreshSignal, 493, 16, G, 0),                // 78
    peakLight(kMeterNumberRefreshClip, 543, 16, 9, R),                   // 79
    peakLight(kMeterNumberOutputClip, 592, 16, 26, kBitmapWideRedLight), // 80
    barMeter(kMeterNumberLevelChange, 163, 129, 130, 4, kBitmapBarUnlit, kBitmapBarLit,
             kStyleHorizontal | kStyleCentre), // 81
};

namespace {

// The records, each derived from its typed row.
struct Records {
    ControlDescriptor rows[kControlCount];
};

constexpr Records deriveRecords() {
    Records records{};
    for (int row = 0; row < kControlCount; ++row)
        records.rows[row] = descriptorOf(kLayoutRows[row]);
    return records;
}

constexpr Records kRecords = deriveRecords();

// The counts in layout.h against the table: every row is a placed control
// (a missing table line would leave an empty row); the parameter rows come
// first and show every parameter, the meter rows follow with one row per
// meter number in number order.
constexpr bool everyRowIsPlaced() {
    for (const LayoutRow& row : kLayoutRows)
        if (rowPlace(row).width <= 0 || rowPlace(row).height <= 0)
            return false;
    return true;
}
// Tags 0, 1, ... kHighestTag, each on one or more consecutive rows.
constexpr bool parameterRowsShowEveryParameter() {
    int tag = 0;
    for (int row = 0; row < kFirstMeterRow; ++row) {
        const int32_t rowTag = rowPlace(kLayoutRows[row]).tag;
        if (rowTag == tag + 1)
            ++tag;
        else if (rowTag != tag)
            return false;
    }
    return rowPlace(kLayoutRows[0]).tag == 0 && tag == kHighestTag;
}
constexpr bool meterRowsInNumberOrder() {
    for (int k = 0; k < kMeterCount; ++k)
        if (rowPlace(kLayoutRows[kFirstMeterRow + k]).tag != -(k + 1))
            return false;
    return true;
}
// Each parameter row's control is the one its parameter's kind calls for.
constexpr bool rowsMatchParameterKinds() {
    for (int row = 0; row < kFirstMeterRow; ++row) {
        const LayoutRow& r = kLayoutRows[row];
        switch (kParamInfo[rowPlace(r).tag].kind) {
        case ParamKind::kContinuous:
            if (!std::holds_alternative<KnobRow>(r) && !std::holds_alternative<DisplayRow>(r))
                return false;
            break;
        case ParamKind::kOnOff:
            if (!std::holds_alternative<ButtonRow>(r))
                return false;
            break;
        case ParamKind::kFourPosition:
            if (!std::holds_alternative<SwitchRow>(r) ||
                std::get<SwitchRow>(r).positions.count != kFourPositions)
                return false;
            break;
        }
    }
    return true;
}
// Each record reads back as the row it was derived from.
constexpr bool recordsReadBack() {
    for (int row = 0; row < kControlCount; ++row) {
        const std::optional<LayoutRow> read = layoutRowOf(kRecords.rows[row]);
        if (!read || read->index() != kLayoutRows[row].index())
            return false;
        const ControlDescriptor again = descriptorOf(*read);
        const ControlDescriptor& d = kRecords.rows[row];
        if (std::bit_cast<std::array<uint32_t, 32>>(again) != std::bit_cast<std::array<uint32_t, 32>>(d))
            return false;
    }
    return true;
}
static_assert(everyRowIsPlaced(), "kControlCount is the number of rows");
static_assert(parameterRowsShowEveryParameter(), "rows before kFirstMeterRow are the parameters' controls");
static_assert(meterRowsInNumberOrder(), "from kFirstMeterRow on, one row per meter number");
static_assert(rowsMatchParameterKinds(),
              "knobs and displays for continuous values, buttons, four-position switches");
static_assert(recordsReadBack(), "every record's words read back as its typed row");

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
            if (rowPlace(kLayoutRows[row]).tag == slot + kLowestTag)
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

constexpr const ControlDescriptor (&kControlTable)[kControlCount] = kRecords.rows;

const LayoutRow* layoutRow(int row) {
    return row >= 0 && row < kControlCount ? &kLayoutRows[row] : nullptr;
}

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
