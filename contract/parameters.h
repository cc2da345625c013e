// The parameter description: what each of the effect's 39 parameters is, in
// one constant table that every part reads. The format adapters answer their
// hosts from it (names, kinds, defaults, sections), the panel's layout rows
// take their step grids and display formats from it, value_text formats and
// parses values by it, and the generators (panel artwork, LV2 description)
// write it out. Nothing else restates a parameter's name, kind, default,
// unit, format or grid.
//
// Rows are in parameter order (ParamIndex, the order hosts see). Values are
// normalized 0..1 everywhere; what a value means to the user is its row:
//
//   kind      kContinuous: a knob and a value display; the value moves on
//             the step grid and shows as formatter(scale * value + offset)
//             followed by the unit.
//             kOnOff: a button; 0 is off, any other value on.
//             kFourPosition: a four-position switch; position p (0..3) is
//             the value p / 3, and a value v selects position trunc(3 * v)
//             (limited to 0..3). The positions are named by
//             kFourPositionNames (top frame first).
//   section   the panel section the control sits in; parameterSectionName
//             gives its heading as hosts show it ("EQ 1").
//   grid      the steps an arrow key or a display drag moves through:
//             a ValueStepRule number and the number of steps spanning 0..1
//             (1 for on/off, 3 for four positions).
//
// Plain constant data without allocation; it reads only the engine's
// parameter order, so a host, a tool or a test may include it.
#pragma once

#include "engine/parameters.h"

#include <cstddef>
#include <cstdint>

// Value step rule numbers (the panel's ValueStepRule functions, in
// editor/ValueStepRule.h, in this order).
enum StepRuleNumber : int32_t {
    kStepLinear = 0,
    kStepCoarseLow = 1,
    kStepFineLow1000 = 2,
    kStepFineLow100 = 3,
    kStepQuarticFineLow1000 = 4,
    kStepFineMiddle = 5,
    kStepQuarticFineLow650 = 6,
};

// Formatter numbers (the value displays' text formatters in
// editor/formatters.h), named after the text each one writes.
enum FormatterNumber : int32_t {
    kFormatTenthsGain = 0,       // gains, -12.0 .. 12
    kFormatHundredths = 1,       // "%d.%.2d"
    kFormatInteger = 2,          // "%d"
    kFormatTenthsHertz = 3,      // "%2.1f Hz"
    kFormatRaw = 4,              // "%2.5f", unrounded
    kFormatMillisecondsUnit = 5, // "%d ms"
    kFormatThreshold = 6,        // thresholds, "-ce" at the bottom
    kFormatHoldSeconds = 7,      // gate hold, ".150" / "1.50"
    kFormatEqGain = 8,           // equalizer gains
    kFormatFrequency = 9,        // equalizer frequencies, "2k5"
    kFormatReleaseSeconds = 10,  // releases on the fourth-power curve
    kFormatRatio = 11,           // "4:1" / "1:3e"
    kFormatSidechainFrequency = 12,
    kFormatCurveHertz = 13,        // "%d Hz" of a curve
    kFormatTenths = 14,            // "%2.1f"
    kFormatShortTime = 15,         // "250m" / "1s"
    kFormatHundredthsDecimal = 16, // "%2.2f" of hundredths
    kFormatHundredsK = 17,         // "3k05"
};
constexpr int32_t kNoFormatter = -1;

enum class ParamKind : uint8_t {
    kContinuous,
    kOnOff,
    kFourPosition,
};

// Panel sections, left to right (the input switch last: it is the last parameter).
enum class ParamSection : uint8_t {
    kGate,
    kEq1,
    kCompressor,
    kSidechain,
    kEq2,
    kDrive,
    kRefresh,
    kOutput,
    kInput,
};

// The step grid of a value: rule number and the steps spanning 0..1.
struct ParamGrid {
    StepRuleNumber rule;
    float steps;
};

// How a continuous value is shown: formatter(scale * value + offset) and the unit.
struct ParamFormat {
    int32_t formatter; // FormatterNumber, kNoFormatter for a button or switch
    int32_t scale;
    int32_t offset;
    const char* unit; // "dB", "Hz", "s" or ""
};

struct ParamInfo {
    char name[32]; // short name, zero-terminated; written whole into host buffers
    ParamSection section;
    ParamKind kind;
    float defaultValue; // normalized; set at construction and the panel's reset value
    bool automatable;
    ParamGrid grid;
    ParamFormat format;
};

constexpr int kFourPositions = 4;

// The four-position switches' positions, position 0 (value 0, the top
// frame) first; the engine turns them into band cut, band boost, high-pass
// and low-pass (engine/parameters.h, EqMode).
inline constexpr const char* kFourPositionNames[kFourPositions] = {"CUT", "BOOST", "HP", "LP"};
// What each position does, in words, for hosts that label a switch's values.
inline constexpr const char* kFourPositionLabels[kFourPositions] = {"Peak cut", "Peak boost", "High-pass",
                                                                    "Low-pass"};

namespace parameter_rows {
constexpr ParamFormat kNoFormat{kNoFormatter, 0, 0, ""};

template <size_t N>
constexpr ParamInfo onOff(const char (&name)[N], ParamSection section, float defaultValue) {
    static_assert(N <= 32, "a short name fits its 32 bytes");
    ParamInfo p{};
    for (size_t i = 0; i < N; ++i)
        p.name[i] = name[i];
    p.section = section;
    p.kind = ParamKind::kOnOff;
    p.defaultValue = defaultValue;
    p.automatable = true;
    p.grid = {kStepLinear, 1.0f};
    p.format = kNoFormat;
    return p;
}

template <size_t N>
constexpr ParamInfo fourPosition(const char (&name)[N], ParamSection section, float defaultValue) {
    ParamInfo p = onOff(name, section, defaultValue);
    p.kind = ParamKind::kFourPosition;
    p.grid = {kStepLinear, float(kFourPositions - 1)};
    return p;
}

template <size_t N>
constexpr ParamInfo continuous(const char (&name)[N], ParamSection section, float defaultValue,
                               ParamGrid grid, ParamFormat format) {
    ParamInfo p = onOff(name, section, defaultValue);
    p.kind = ParamKind::kContinuous;
    p.grid = grid;
    p.format = format;
    return p;
}

using enum ParamSection;

// Step grids and formats shared by several parameters.
constexpr ParamGrid kThresholdGrid{kStepCoarseLow, 960};
constexpr ParamGrid kQuarticGrid{kStepQuarticFineLow1000, 20000};
constexpr ParamGrid kGainGrid{kStepFineMiddle, 240};
constexpr ParamGrid kEqGainGrid{kStepFineLow100, 180};
constexpr ParamGrid kQGrid{kStepLinear, 15};
constexpr ParamGrid kTimeGrid{kStepLinear, 200};
constexpr ParamGrid kRefreshGrid{kStepLinear, 99};
constexpr ParamFormat kThresholdFormat{kFormatThreshold, 96, -96, "dB"};
constexpr ParamFormat kReleaseFormat{kFormatReleaseSeconds, 1, 0, "s"};
constexpr ParamFormat kGainFormat{kFormatTenthsGain, 240, -120, "dB"};
constexpr ParamFormat kEqGainFormat{kFormatEqGain, 180, 0, "dB"};
constexpr ParamFormat kFrequencyFormat{kFormatFrequency, 1, 0, "Hz"};
constexpr ParamFormat kQFormat{kFormatInteger, 15, 0, ""};
constexpr ParamFormat kTimeFormat{kFormatInteger, 200, 0, ""};
constexpr ParamFormat kRefreshFormat{kFormatInteger, 99, 0, ""};

// Names are exactly eight characters (padded with spaces), except the input
// switch's, which carries two trailing spaces. Defaults are the nearest
// 32-bit floats to the decimals written here.
inline constexpr ParamInfo kTable[kNumParams] = {
    onOff("GteONOFF", kGate, 0.00000f),
    continuous("GteThres", kGate, 0.68731f, kThresholdGrid, kThresholdFormat),
    continuous("GteHoldT", kGate, 0.07505f, {kStepFineLow1000, 2000}, {kFormatHoldSeconds, 2000, 0, "s"}),
    continuous("GteAttak", kGate, 0.14267f, kTimeGrid, kTimeFormat),
    continuous("GteRelea", kGate, 0.34999f, kQuarticGrid, kReleaseFormat),
    onOff("EQ1ONOFF", kEq1, 0.00000f),
    continuous("EQ1Gain ", kEq1, 0.60855f, kEqGainGrid, kEqGainFormat),
    continuous("EQ1Freq ", kEq1, 0.26679f, kQuarticGrid, kFrequencyFormat),
    continuous("EQ1Q    ", kEq1, 0.00000f, kQGrid, kQFormat),
    fourPosition("EQ1Mode ", kEq1, 0.00000f),
    onOff("CmpONOFF", kCompressor, 1.00000f),
    continuous("CmpThres", kCompressor, 0.81469f, kThresholdGrid, kThresholdFormat),
    continuous("CmpRatio", kCompressor, 0.28104f, {kStepLinear, 49}, {kFormatRatio, 49, 0, ""}),
    continuous("CmpGain ", kCompressor, 0.58750f, kGainGrid, kGainFormat),
    continuous("CmpAttak", kCompressor, 0.00000f, kTimeGrid, kTimeFormat),
    continuous("CmpRelea", kCompressor, 0.74288f, kQuarticGrid, kReleaseFormat),
    onOff("CmpAuto ", kCompressor, 0.00000f),
    onOff("SdcONOFF", kSidechain, 0.00000f),
    continuous("SdcGain ", kSidechain, 0.87542f, kGainGrid, kGainFormat),
    continuous("SdcFreq ", kSidechain, 0.30855f, {kStepQuarticFineLow650, 20000},
               {kFormatSidechainFrequency, 1, 0, "Hz"}),
    continuous("SdcQ    ", kSidechain, 0.00000f, kQGrid, kQFormat),
    onOff("SdcMonit", kSidechain, 0.00000f),
    onOff("SdcAuto ", kSidechain, 0.00000f),
    onOff("EQ2ONOFF", kEq2, 0.00000f),
    continuous("EQ2Gain ", kEq2, 0.09113f, kEqGainGrid, kEqGainFormat),
    continuous("EQ2Freq ", kEq2, 0.60855f, kQuarticGrid, kFrequencyFormat),
    continuous("EQ2Q    ", kEq2, 0.00000f, kQGrid, kQFormat),
    fourPosition("EQ2Mode ", kEq2, 0.33334f),
    onOff("DrvONOFF", kDrive, 0.00000f),
    continuous("DrvIGain", kDrive, 0.50000f, kGainGrid, kGainFormat),
    continuous("DrvBias ", kDrive, 0.73145f, {kStepLinear, 198}, {kFormatInteger, 198, -99, ""}),
    continuous("DrvOGain", kDrive, 0.41292f, kGainGrid, kGainFormat),
    onOff("RfsONOFF", kRefresh, 1.00000f),
    continuous("RfsDrive", kRefresh, 0.60855f, kRefreshGrid, kRefreshFormat),
    continuous("RfsShape", kRefresh, 0.00000f, kRefreshGrid, kRefreshFormat),
    continuous("RfsTune ", kRefresh, 0.91010f, kRefreshGrid, kRefreshFormat),
    continuous("RfsIntsy", kRefresh, 0.15253f, kRefreshGrid, kRefreshFormat),
    continuous("OutGain ", kOutput, 0.50000f, kGainGrid, kGainFormat),
    onOff("inpONOFF  ", kInput, 1.00000f),
};
} // namespace parameter_rows

// The 39 rows, in parameter order.
inline constexpr const ParamInfo (&kParamInfo)[kNumParams] = parameter_rows::kTable;

constexpr bool isParameterIndex(int index) {
    return index >= 0 && index < kNumParams;
}

// The heading of a panel section as hosts show it: "Gate", "EQ 1",
// "Compressor", "Sidechain", "EQ 2", "Drive", "Refresh", "Output", "Input".
constexpr const char* parameterSectionName(ParamSection section) {
    switch (section) {
    case ParamSection::kGate:
        return "Gate";
    case ParamSection::kEq1:
        return "EQ 1";
    case ParamSection::kCompressor:
        return "Compressor";
    case ParamSection::kSidechain:
        return "Sidechain";
    case ParamSection::kEq2:
        return "EQ 2";
    case ParamSection::kDrive:
        return "Drive";
    case ParamSection::kRefresh:
        return "Refresh";
    case ParamSection::kOutput:
        return "Output";
    case ParamSection::kInput:
        return "Input";
    }
    return "";
}

// The number a value display shows before formatting: scale * value +
// offset, in double precision, rounded to float. The one place of this rule:
// the panel's displays, the layout rows (displayValueOf), the artwork and
// value_text all come here.
constexpr float scaledDisplayValue(int32_t scale, int32_t offset, float value) {
    return static_cast<float>(double(scale) * double(value) + double(offset));
}

// The display value of a continuous parameter's value.
constexpr float parameterDisplayValue(const ParamFormat& format, float value) {
    return scaledDisplayValue(format.scale, format.offset, value);
}

// A four-position value's position 0..3: trunc(3 * value), limited.
constexpr int fourPositionOf(float value) {
    const double frame = double(kFourPositions - 1) * double(value);
    if (!(frame >= 0.0)) // also NaN
        return 0;
    return frame >= double(kFourPositions - 1) ? kFourPositions - 1 : int(frame);
}

// The value of position p (0..3) of a four-position switch: p / 3.
constexpr float fourPositionValue(int position) {
    return static_cast<float>(double(position) / double(kFourPositions - 1));
}

// The table's defaults in index order (the values of the factory program "Default").
constexpr void defaultParameterValues(float values[kNumParams]) {
    for (int i = 0; i < kNumParams; ++i)
        values[i] = kParamInfo[i].defaultValue;
}
