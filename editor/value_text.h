// The parameters' values as the panel shows them, with their units, and
// text in those units back to the normalized value the panel would hold for
// it. Both directions go through the parameter description
// (contract/parameters.h) and the panel's formatters, as the panel's own
// controls do: a continuous value formats as its value display does ("-30"
// and "dB"), an on/off value reads "on" or "off", a four-position value names
// its position. Plain functions without state or allocation, usable from any
// thread.
#pragma once

#include <cstddef>

// Enough for every text and every message below.
constexpr size_t kValueTextCapacity = 128;

// The unit of parameter `index` as the panel's display reads in ("dB", "Hz",
// "s"), "" for a display without one, a button or a switch; nullptr for an
// index that names no parameter.
const char* parameterUnitText(int index);

// The value's text as the panel shows it, followed by a space and the unit
// when there is one: "-30 dB", "2k7 Hz", "6.1 s", "11:1", "on", "BOOST".
// NUL-terminated, truncated to `capacity` bytes. Answers false (and writes
// "") for an index that names no parameter.
bool formatParameterValue(int index, float value, char* text, size_t capacity);

// Reads `text` as a value in the panel's terms: a number with or without the
// display's unit ("-20dB", "-20 dB", "2.7kHz", "2k7", "150ms", ".150 s",
// "11:1", "1:2e"), "on"/"off" for a button, the position's name ("lp", "hp",
// "boost", "cut") for a mode switch; case and spaces are free. Answers true
// and the normalized value of the panel's step nearest to it, or false and a
// one-line message (what was expected, or the range for a value outside it).
bool parseParameterValue(int index, const char* text, float& normalized, char* error, size_t errorCapacity);
