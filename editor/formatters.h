// The value displays' text formatters. A display turns its normalized value
// into a display value (scale * value + offset, from its layout row) and hands
// that number to the formatter its row names; the formatter knows nothing of
// parameters, only of the number it is given.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the text for display value `value` into `text`, NUL-terminated and
// never more than `capacity` bytes including the terminator (a too small
// buffer gets a truncated text; capacity 0 writes nothing).
using ValueFormatter = void (*)(float value, char* text, size_t capacity);

// Formatter numbers (a display row's formatter word), named after the text
// each one writes.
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
constexpr int kFormatterCount = kFormatHundredsK + 1;
constexpr int kNoFormatter = -1;

// Buffer size the displays use; every formatter's text fits with plenty to spare.
constexpr size_t kFormatterTextSize = 256;

// The formatter numbered `index` (0..17); nullptr for any other index.
ValueFormatter valueFormatter(int index);

// The text of formatter `index` for `value`; an index that names no formatter
// (kNoFormatter or out of range) prints the value with "%2.2f", as a display
// without a formatter does.
void formatValue(int index, float value, char* text, size_t capacity);

// The number formatter `index`'s text stands for, before its rounding, in
// the unit the text reads in: dB for the gains and thresholds (display
// value x 0.1 for the tenths formatters), seconds for the hold and release
// times, Hz for the frequencies (the quartic and sidechain curves applied).
// A ratio "N:1" is N, an expansion "1:Ne" is -N. Other formatters answer the
// display value itself.
double formatterQuantity(int index, float value);
