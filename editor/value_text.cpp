#include "editor/value_text.h"

#include "contract/parameters.h"
#include "editor/formatters.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The parameter's row of the description, or nullptr for an index that
// names no parameter.
const ParamInfo* parameterOf(int index) {
    return isParameterIndex(index) ? &kParamInfo[index] : nullptr;
}

void formatDisplayText(const ParamFormat& format, float value, char* text, size_t capacity) {
    formatValue(format.formatter, parameterDisplayValue(format, value), text, capacity);
}

// The normalized value of step k of a grid: k / steps, or on the
// fourth-power curve for the quartic step rules.
float gridValue(const ParamGrid& grid, long k) {
    const double t = double(k) / double(grid.steps);
    if (grid.rule == kStepQuarticFineLow1000 || grid.rule == kStepQuarticFineLow650)
        return static_cast<float>(std::pow(t, 0.25));
    return static_cast<float>(t);
}

void copyText(const char* from, char* to, size_t capacity) {
    if (capacity == 0)
        return;
    std::snprintf(to, capacity, "%s", from);
}

// Lower case without spaces.
void squeeze(const char* text, char* out, size_t capacity) {
    size_t n = 0;
    for (; *text != 0 && n + 1 < capacity; ++text)
        if (!std::isspace(static_cast<unsigned char>(*text)))
            out[n++] = char(std::tolower(static_cast<unsigned char>(*text)));
    out[n] = 0;
}

bool endsWith(const char* s, const char* suffix) {
    const size_t a = std::strlen(s), b = std::strlen(suffix);
    return a >= b && std::strcmp(s + a - b, suffix) == 0;
}

// A number as the displays write it: "12", "-9.9", ".150", "2k7" (2700),
// "2.7k"; "-ce" is the threshold floor, -96. Answers false unless the whole
// text is one.
bool readNumber(const char* s, double& out) {
    if (std::strcmp(s, "-ce") == 0) {
        out = -96.0;
        return true;
    }
    if (*s == 0)
        return false;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (end == s || !std::isfinite(v))
        return false;
    if (*end == 'k') {
        ++end;
        if (std::isdigit(static_cast<unsigned char>(*end))) {
            // "2k7": thousands, then the hundreds digit(s) as a fraction.
            const char* digits = end;
            while (std::isdigit(static_cast<unsigned char>(*end)))
                ++end;
            v = v * 1000.0 +
                std::copysign(std::strtod(digits, nullptr) * std::pow(10.0, 3.0 - double(end - digits)), v);
        } else {
            v *= 1000.0;
        }
    }
    if (*end != 0)
        return false;
    out = v;
    return true;
}

// The ratio forms "N:1" (N) and "1:Ne" (-N).
bool readRatio(const char* s, double& out) {
    char* end = nullptr;
    if (endsWith(s, ":1")) {
        const double n = std::strtod(s, &end);
        if (end == s || std::strcmp(end, ":1") != 0)
            return false;
        out = n;
        return true;
    }
    if (std::strncmp(s, "1:", 2) == 0 && endsWith(s, "e")) {
        const double n = std::strtod(s + 2, &end);
        if (end == s + 2 || std::strcmp(end, "e") != 0)
            return false;
        out = -n;
        return true;
    }
    return false;
}

// The user's number in the display's unit: the unit may be left out;
// "ms" and "kHz" scale to seconds and hertz.
bool readQuantity(const ParamFormat& format, const char* s, double& out) {
    char body[kValueTextCapacity];
    copyText(s, body, sizeof body);
    const char* unit = format.unit;
    double scale = 1.0;
    auto strip = [&](const char* suffix, double factor) {
        if (endsWith(body, suffix) && std::strlen(body) > std::strlen(suffix)) {
            body[std::strlen(body) - std::strlen(suffix)] = 0;
            scale = factor;
            return true;
        }
        return false;
    };
    if (std::strcmp(unit, "dB") == 0)
        strip("db", 1.0);
    else if (std::strcmp(unit, "Hz") == 0)
        strip("khz", 1000.0) || strip("hz", 1.0);
    else if (std::strcmp(unit, "s") == 0)
        strip("ms", 0.001) || strip("s", 1.0);
    if (format.formatter == kFormatRatio)
        return readRatio(body, out);
    double v = 0.0;
    if (!readNumber(body, v))
        return false;
    out = v * scale;
    return true;
}

// Text of the grid's end values for a range message: "-ce dB to 0.0 dB".
void rangeText(int index, const ParamGrid& grid, char* text, size_t capacity) {
    char low[kValueTextCapacity / 2], high[kValueTextCapacity / 2];
    formatParameterValue(index, gridValue(grid, 0), low, sizeof low);
    formatParameterValue(index, gridValue(grid, long(grid.steps)), high, sizeof high);
    std::snprintf(text, capacity, "%s to %s", low, high);
}

bool fail(char* error, size_t capacity, const char* message) {
    copyText(message, error, capacity);
    return false;
}

bool parseDisplay(int index, const ParamInfo& parameter, const char* squeezed, float& normalized, char* error,
                  size_t capacity) {
    const ParamFormat& format = parameter.format;
    const ParamGrid& grid = parameter.grid;
    char range[3 * kValueTextCapacity];
    rangeText(index, grid, range, sizeof range);
    double wanted = 0.0;
    if (!readQuantity(format, squeezed, wanted)) {
        char message[4 * kValueTextCapacity];
        const char* unit = format.unit;
        std::snprintf(message, sizeof message, "expected %s%s%s, from %s",
                      format.formatter == kFormatRatio ? "a ratio N:1 or 1:Ne" : "a number",
                      *unit ? " in " : "", unit, range);
        return fail(error, capacity, message);
    }
    // The panel's texts of the grid, and the numbers behind them: the step
    // whose text is nearest wins, among equal texts the one whose exact
    // value is nearest. The exact values rise (or fall) along the grid, so
    // a bisection finds the neighbourhood, and only the steps around it
    // that can share a text are compared.
    const long steps = long(grid.steps);
    const auto exactAt = [&](long k) {
        return formatterQuantity(format.formatter, parameterDisplayValue(format, gridValue(grid, k)));
    };
    const auto textAt = [&](long k, double& q) {
        char text[kFormatterTextSize], shown[kFormatterTextSize];
        formatDisplayText(format, gridValue(grid, k), text, sizeof text);
        squeeze(text, shown, sizeof shown);
        return readQuantity(format, shown, q);
    };
    double first = 0.0, last = 0.0;
    if (!textAt(0, first) || !textAt(steps, last))
        return fail(error, capacity, "the panel shows no number here");
    const double low = std::fmin(first, last), high = std::fmax(first, last);
    const double slack = 1e-9 * std::fmax(1.0, std::fmax(std::fabs(low), std::fabs(high)));
    if (wanted < low - slack || wanted > high + slack) {
        char message[4 * kValueTextCapacity];
        std::snprintf(message, sizeof message, "out of range: the panel shows %s", range);
        return fail(error, capacity, message);
    }
    const bool rising = exactAt(steps) >= exactAt(0);
    long a = 0, b = steps; // the first step at or beyond `wanted`
    while (a < b) {
        const long m = a + (b - a) / 2;
        if (rising ? exactAt(m) < wanted : exactAt(m) > wanted)
            a = m + 1;
        else
            b = m;
    }
    // A text covers at most a few hundred steps (a hundred hertz or
    // milliseconds on the fourth-power grids).
    constexpr long kWindow = 300;
    long best = -1;
    double bestText = 0.0, bestExact = 0.0;
    for (long k = std::max(0L, a - kWindow); k <= std::min(steps, a + kWindow); ++k) {
        double q = 0.0;
        if (!textAt(k, q))
            continue;
        const double dText = std::fabs(q - wanted), dExact = std::fabs(exactAt(k) - wanted);
        if (best < 0 || dText < bestText || (dText == bestText && dExact < bestExact)) {
            best = k;
            bestText = dText;
            bestExact = dExact;
        }
    }
    if (best < 0)
        return fail(error, capacity, "the panel shows no number here");
    normalized = gridValue(grid, best);
    return true;
}

} // namespace

const char* parameterUnitText(int index) {
    const ParamInfo* parameter = parameterOf(index);
    return parameter == nullptr ? nullptr : parameter->format.unit;
}

bool formatParameterValue(int index, float value, char* text, size_t capacity) {
    if (capacity == 0)
        return false;
    text[0] = 0;
    const ParamInfo* parameter = parameterOf(index);
    if (parameter == nullptr)
        return false;
    switch (parameter->kind) {
    case ParamKind::kOnOff:
        copyText(value != 0.0f ? "on" : "off", text, capacity);
        return true;
    case ParamKind::kFourPosition:
        copyText(kFourPositionNames[fourPositionOf(value)], text, capacity);
        return true;
    case ParamKind::kContinuous: {
        char shown[kFormatterTextSize];
        formatDisplayText(parameter->format, value, shown, sizeof shown);
        const char* unit = parameter->format.unit;
        std::snprintf(text, capacity, "%s%s%s", shown, *unit ? " " : "", unit);
        return true;
    }
    }
    return false;
}

bool parseParameterValue(int index, const char* text, float& normalized, char* error, size_t errorCapacity) {
    if (errorCapacity > 0)
        error[0] = 0;
    const ParamInfo* parameter = parameterOf(index);
    if (parameter == nullptr)
        return fail(error, errorCapacity, "no such parameter");
    char squeezed[kValueTextCapacity];
    squeeze(text == nullptr ? "" : text, squeezed, sizeof squeezed);
    switch (parameter->kind) {
    case ParamKind::kOnOff:
        if (std::strcmp(squeezed, "on") == 0 || std::strcmp(squeezed, "off") == 0) {
            normalized = squeezed[1] == 'n' ? 1.0f : 0.0f;
            return true;
        }
        return fail(error, errorCapacity, "expected on or off");
    case ParamKind::kFourPosition:
        for (int p = 0; p < kFourPositions; ++p) {
            char name[8];
            squeeze(kFourPositionNames[p], name, sizeof name);
            if (std::strcmp(squeezed, name) == 0) {
                normalized = fourPositionValue(p);
                return true;
            }
        }
        return fail(error, errorCapacity, "expected lp, hp, boost or cut");
    case ParamKind::kContinuous:
        break;
    }
    return parseDisplay(index, *parameter, squeezed, normalized, error, errorCapacity);
}
