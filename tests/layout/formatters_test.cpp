// The value display formatters: a table of display values and the texts they
// give, the panel's displays over their whole range, and hostile input.
#include "contract/parameters.h"
#include "editor/formatters.h"
#include "editor/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::string format(int formatter, float value) {
    char text[kFormatterTextSize];
    std::memset(text, 'x', sizeof text);
    formatValue(formatter, value, text, sizeof text);
    return text;
}

// The display value a display hands its formatter: scale * value + offset in
// double precision, stored as a float.
float displayValue(const ControlDescriptor& d, float normalized) {
    return static_cast<float>(static_cast<double>(d.displayScale) * normalized + d.displayOffset);
}

} // namespace

TEST(Formatters, TextsOfTheTable) {
    struct Case {
        int formatter;
        float value;
        const char* text;
    };
    const Case cases[] = {
        // 0: gains in tenths of a dB.
        {0, 21.0f, "2.1"},
        {0, -83.39f, "-8.3"},
        {0, 99.4f, "9.9"},
        {0, 120.0f, "12"},
        {0, -120.0f, "-12"},
        {0, 0.0f, "0.0"},
        {0, -99.6f, "-10"},
        {0, 2.5f, "0.3"},
        {0, -2.5f, "-0.2"},
        // 1: hundredths.
        {1, 1234.0f, "12.3"},
        {1, 999.0f, "9.99"},
        {1, 5.0f, "0.05"},
        // 2: integers, halves upward.
        {2, -99.0f, "-99"},
        {2, 98.6f, "99"},
        {2, 2.5f, "3"},
        {2, -2.5f, "-2"},
        {2, 0.0f, "0"},
        // 3, 4, 5.
        {3, 1234.0f, "123.4 Hz"},
        {4, 0.25f, "0.25000"},
        {5, 12.4f, "12 ms"},
        // 6: thresholds.
        {6, -96.0f, "-ce"},
        {6, -48.0f, "-48"},
        {6, -10.0f, "-10"},
        {6, -10.04f, "-10"},
        {6, -9.95f, "-9.9"},
        {6, 0.0f, "0.0"},
        {6, -12.6f, "-12"},
        {6, -95.5f, "-95"},
        {6, -95.96f, "-ce"},
        // 7: hold in seconds; below 100 ms zero-padded.
        {7, 150.1f, ".150"},
        {7, 1500.0f, "1.50"},
        {7, 2000.0f, "2.00"},
        {7, 999.4f, ".999"},
        {7, 50.0f, ".050"},
        {7, 5.0f, ".005"},
        {7, 0.0f, ".000"},
        {7, 99.5f, ".100"},
        // 8: equalizer gains.
        {8, 54.0f, "5.4"},
        {8, 109.54f, "11"},
        {8, 180.0f, "18"},
        {8, 99.0f, "9.9"},
        {8, 100.0f, "10"},
        // 9: frequencies from the normalized value.
        {9, 0.5f, "1k2"},
        {9, 0.2f, "32"},
        {9, 1.0f, "20k0"},
        {9, 0.0f, "0"},
        // 10: release in seconds; below 100 ms zero-padded.
        {10, 0.4f, ".512"},
        {10, 0.5f, "1.3"},
        {10, 1.0f, "20.0"},
        {10, 0.2f, ".032"},
        {10, 0.0f, ".000"},
        // 11: ratio.
        {11, 0.0f, "25:1"},
        {11, 13.77f, "11:1"},
        {11, 24.0f, "1:1"},
        {11, 24.5f, "1:1e"},
        {11, 49.0f, "1:25e"},
        // 12: sidechain frequency, clamped to 20 kHz.
        {12, 0.0f, "0"},
        {12, 1.0f, "20k0"},
        // 14..17.
        {14, 123.0f, "12.3"},
        {15, 250.0f, "250m"},
        {15, 1000.0f, "1s"},
        {16, 123.0f, "1.23"},
        {17, 345.0f, "3k45"},
        {17, 305.0f, "3k05"},
        // No formatter.
        {-1, 0.5f, "0.50"},
        {18, 1.0f, "1.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format(c.formatter, c.value), c.text)
            << "formatter " << c.formatter << " value " << c.value;
}

// The sidechain frequency follows its bent curve: rising, below 1 kHz for
// small values, in "NkN" form above, never beyond 20k0.
TEST(Formatters, SidechainFrequencyCurve) {
    // m = 1000: 1500 sqrt(2/3) + 3300 * 0.1^2.15 = 1224.7 + 23.3 -> 1248 -> "1k2".
    const float v1000 = static_cast<float>(std::pow(1000.0 / 20000.0, 0.25));
    EXPECT_EQ(format(12, v1000), "1k2");
    // m = 32 (v = 0.2): 1500 sqrt(32/1500) = 219.1.
    EXPECT_EQ(format(12, 0.2f), "219");
    // m = 1250 (v = 0.5): 1369.3 + 3300 * 0.125^2.15 = 1369.3 + 37.6 -> "1k4".
    EXPECT_EQ(format(12, 0.5f), "1k4");
}

// The displays of the panel over their range, through their rows' scale,
// offset and formatter: the texts at the ends and at the centre.
TEST(Formatters, PanelDisplaysAtTheirEnds) {
    struct Case {
        int tag;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {kGateThreshold, 0.0f, "-ce"},
        {kGateThreshold, 0.5f, "-48"},
        {kGateThreshold, 1.0f, "0.0"},
        {kGateHold, 0.0f, ".000"},
        {kGateHold, 0.025f, ".050"},
        {kGateHold, 1.0f, "2.00"},
        {kGateAttack, 1.0f, "200"},
        {kGateRelease, 1.0f, "20.0"},
        {kGateRelease, 0.0f, ".000"},
        {kEq1Gain, 0.0f, "0.0"},
        {kEq1Gain, 1.0f, "18"},
        {kEq1Freq, 0.5f, "1k2"},
        {kEq1Q, 1.0f, "15"},
        {kCompRatio, 0.0f, "25:1"},
        {kCompRatio, 1.0f, "1:25e"},
        {kCompGain, 0.0f, "-12"},
        {kCompGain, 0.5f, "0.0"},
        {kCompGain, 1.0f, "12"},
        {kSidechainFreq, 1.0f, "20k0"},
        {kDriveBias, 0.0f, "-99"},
        {kDriveBias, 1.0f, "99"},
        {kRefreshTune, 1.0f, "99"},
        {kOutputGain, 0.5f, "0.0"},
        {kEq2Freq, 1.0f, "20k0"},
    };
    for (const Case& c : cases) {
        const int row = rowsWithTag(c.tag).back();
        const ControlDescriptor& d = kControlTable[row];
        ASSERT_EQ(d.kind, kKindValueDisplay) << c.tag;
        EXPECT_EQ(format(d.formatterIndex(), displayValue(d, c.value)), c.text)
            << "tag " << c.tag << " value " << c.value;
    }
}

// Every display shows a short text for every value a knob or a preset can
// give it, including values outside 0..1 (parameters are not clamped).
TEST(Formatters, PanelTextsStayShort) {
    for (const ControlDescriptor& d : kControlTable) {
        if (d.kind != kKindValueDisplay)
            continue;
        for (int i = -10; i <= 110; ++i) {
            const float value = static_cast<float>(i) / 100.0f;
            const std::string text = format(d.formatterIndex(), displayValue(d, value));
            EXPECT_GT(text.size(), 0u);
            EXPECT_LE(text.size(), 6u) << "tag " << d.tag << " value " << value << ": " << text;
        }
    }
}

// Hostile numbers (NaN, infinities, huge magnitudes) give a bounded text and
// no undefined behaviour; a small buffer is filled but not overrun.
TEST(Formatters, HostileInputAndSmallBuffers) {
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            3e38f,
                            -3e38f,
                            1e10f,
                            -1e10f};
    for (int formatter = 0; formatter < kFormatterCount; ++formatter)
        for (float value : values) {
            char text[kFormatterTextSize + 1];
            text[kFormatterTextSize] = 'x';
            formatValue(formatter, value, text, kFormatterTextSize);
            EXPECT_LT(std::strlen(text), kFormatterTextSize) << formatter;
            EXPECT_EQ(text[kFormatterTextSize], 'x');
        }

    char small[6];
    std::memset(small, 'x', sizeof small);
    formatValue(4, 0.123456f, small, 4); // "0.12346" cut to 3 characters
    EXPECT_STREQ(small, "0.1");
    EXPECT_EQ(small[4], 'x');
    formatValue(4, 1.0f, small, 0); // nothing written
    EXPECT_EQ(small[0], '0');
    formatValue(4, 1.0f, nullptr, 0);

    EXPECT_EQ(valueFormatter(-1), nullptr);
    EXPECT_EQ(valueFormatter(kFormatterCount), nullptr);
    for (int formatter = 0; formatter < kFormatterCount; ++formatter)
        EXPECT_NE(valueFormatter(formatter), nullptr);
}
