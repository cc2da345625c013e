// The value displays' text formatters. A display turns its normalized value
// into a display value (scale * value + offset, from its layout row) and hands
// that number to the formatter its row names; the formatter knows nothing of
// parameters, only of the number it is given.
#pragma once

#include "contract/parameters.h"

#include <cstddef>
#include <cstdint>

// Writes the text for display value `value` into `text`, NUL-terminated and
// never more than `capacity` bytes including the terminator (a too small
// buffer gets a truncated text; capacity 0 writes nothing).
using ValueFormatter = void (*)(float value, char* text, size_t capacity);

constexpr int kFormatterCount = kFormatHundredsK + 1;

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
