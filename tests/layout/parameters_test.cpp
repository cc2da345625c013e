// The parameter description against the parts that give its rows meaning:
// the engine's reading of the four-position values, and the texts every
// adapter shows for values a host may send outside the panel's range.
#include "contract/parameters.h"
#include "editor/value_text.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The engine mode each position selects, for both equalizers: the position
// names and labels say what the engine does there.
TEST(ParameterDescription, FourPositionsSelectTheModesTheirNamesSay) {
    const EqMode expected[kFourPositions] = {kEqBandCut, kEqBandBoost, kEqHighPass, kEqLowPass};
    for (const ParamIndex index : {kEq1Mode, kEq2Mode}) {
        ASSERT_EQ(kParamInfo[index].kind, ParamKind::kFourPosition);
        for (int p = 0; p < kFourPositions; ++p) {
            float values[kNumParams];
            defaultParameterValues(values);
            values[index] = fourPositionValue(p);
            const EngineSettings s = makeEngineSettings(values);
            EXPECT_EQ(int(index == kEq1Mode ? s.eq1.mode : s.eq2.mode), int(expected[p]))
                << kParamInfo[index].name << " position " << p << " (" << kFourPositionNames[p] << ")";
            EXPECT_EQ(fourPositionOf(fourPositionValue(p)), p);
        }
    }
    // The factory default of the second equalizer's mode sits just above 1/3.
    EXPECT_EQ(fourPositionOf(kParamInfo[kEq2Mode].defaultValue), 1);
}

// Hosts may send any float: a position is always one of the four, a value
// outside 0..1 shows its nearest end.
TEST(ParameterDescription, AnyValueOfASwitchNamesAPosition) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), "CUT"},
        {-inf, "CUT"},
        {-0.5f, "CUT"},
        {0.0f, "CUT"},
        {0.33334f, "BOOST"},
        {0.6666f, "BOOST"},
        {0.6667f, "HP"},
        {0.99f, "HP"},
        {1.0f, "LP"},
        {7.0f, "LP"},
        {inf, "LP"},
    };
    for (const auto& c : cases) {
        char text[kValueTextCapacity];
        ASSERT_TRUE(formatParameterValue(kEq1Mode, c.value, text, sizeof text));
        EXPECT_EQ(std::string(text), c.text) << "value " << c.value;
    }
}

} // namespace
