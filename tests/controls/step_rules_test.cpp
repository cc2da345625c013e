// The seven value step rules: fine and coarse zones and the transition zones
// between them, and the clamped step of the control base.
#include "editor/CEditorControl.h"
#include "editor/ValueStepRule.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct StepCase {
    int rule;
    float steps;
    int index; // starting step index (on the fourth-power curve for rules 4 and 6)
    float d;
    int expected; // resulting index; -1: the result is exactly 0.0
};

bool quartic(int rule) {
    return rule == 4 || rule == 6;
}

float valueOfIndex(int rule, int index, float steps) {
    return quartic(rule) ? float(std::pow(index / double(steps), 0.25)) : float(index / double(steps));
}

int indexOfValue(int rule, float v, float steps) {
    const double x = quartic(rule) ? double(v) * v * v * v : double(v);
    return int(std::floor(x * steps + 0.5));
}

class StepRules : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepRules, MovesTheIndexAsItsZoneSays) {
    const StepCase c = GetParam();
    ValueStepRule rule = valueStepRule(c.rule);
    ASSERT_NE(rule, nullptr);
    const float result = rule(c.d, valueOfIndex(c.rule, c.index, c.steps), c.steps);
    if (c.expected < 0)
        EXPECT_EQ(result, 0.0f);
    else
        EXPECT_EQ(indexOfValue(c.rule, result, c.steps), c.expected) << "result " << result;
}

INSTANTIATE_TEST_SUITE_P(
    Zones, StepRules,
    ::testing::Values(
        // rule 0: even steps, also by several at once (display drags)
        StepCase{0, 200, 100, 1, 101}, StepCase{0, 200, 100, -3, 97},
        // rule 1: coarse up to 850, fine from 861
        StepCase{1, 960, 855, 1, 861}, StepCase{1, 960, 855, -1, 845}, StepCase{1, 960, 861, -1, 860},
        StepCase{1, 960, 900, 1, 901}, StepCase{1, 960, 800, 1, 810}, StepCase{1, 960, 850, 1, 860},
        // rule 2: fine up to 999, coarse from 1010
        StepCase{2, 2000, 1005, -1, 999}, StepCase{2, 2000, 1005, 1, 1015}, StepCase{2, 2000, 999, 1, 1000},
        StepCase{2, 2000, 1010, -1, 1000},
        // rule 3: fine up to 99, coarse from 110
        StepCase{3, 180, 105, -1, 99}, StepCase{3, 180, 105, 1, 115}, StepCase{3, 180, 99, 1, 100},
        StepCase{3, 180, 150, -1, 140},
        // rule 4: on value^4; fine up to 999, steps of 100 from 1100
        StepCase{4, 20000, 0, -1, -1}, StepCase{4, 20000, 1050, -1, 999}, StepCase{4, 20000, 1050, 1, 1150},
        StepCase{4, 20000, 999, 1, 1000}, StepCase{4, 20000, 5000, -1, 4900}, StepCase{4, 20000, 500, 1, 501},
        // rule 5: coarse at both ends, fine in 21..219
        StepCase{5, 240, 15, 1, 21}, StepCase{5, 240, 15, -1, 5}, StepCase{5, 240, 225, -1, 219},
        StepCase{5, 240, 225, 1, 235}, StepCase{5, 240, 120, 1, 121}, StepCase{5, 240, 5, 1, 15},
        StepCase{5, 240, 230, -1, 220},
        // rule 6: as rule 4 with the fine zone up to 649
        StepCase{6, 20000, 700, -1, 649}, StepCase{6, 20000, 700, 1, 800}, StepCase{6, 20000, 649, 1, 650},
        StepCase{6, 20000, 0, -1, -1}));

TEST(StepRuleTable, HasSevenRulesAndNothingBeyond) {
    for (int n = 0; n < kValueStepRuleCount; ++n)
        EXPECT_NE(valueStepRule(n), nullptr) << n;
    EXPECT_EQ(valueStepRule(-1), nullptr);
    EXPECT_EQ(valueStepRule(7), nullptr);
}

TEST(ControlStep, ClampsToTheRangeUsesRuleZeroWithoutARuleAndNeedsASteps) {
    EditorControlSetup setup;
    setup.size = CRect(0, 0, 10, 10);
    setup.stepCount = 10.0f;
    CEditorControl c(setup);
    c.setValue(0.95f);
    c.step(1.0f); // rule 0 when none is set: index 10 + 1 -> 1.1, clamped
    EXPECT_EQ(c.getValue(), 1.0f);
    c.setValue(0.02f);
    c.step(-1.0f);
    EXPECT_EQ(c.getValue(), 0.0f);
    c.setStepRule(valueStepRule(3));
    c.setValue(0.5f);
    c.step(1.0f);
    EXPECT_FLOAT_EQ(c.getValue(), 0.6f);

    c.setStepCount(0.0f); // stepping disabled
    c.setValue(0.37f);
    c.step(5.0f);
    EXPECT_EQ(c.getValue(), 0.37f);
}

TEST(ControlStates, HighlightMarksDirtyOnlyOnChangeHoverEveryTime) {
    EditorControlSetup setup;
    setup.size = CRect(0, 0, 10, 10);
    CEditorControl c(setup);
    c.markDrawn();
    c.highlightOn();
    EXPECT_TRUE(c.isDirty());
    c.markDrawn();
    c.highlightOn();
    EXPECT_FALSE(c.isDirty());
    c.hoverEnter();
    EXPECT_TRUE(c.isDirty() && c.isHovered());
    c.markDrawn();
    c.hoverEnter();
    EXPECT_TRUE(c.isDirty());
    c.markDrawn();
    c.hoverLeave();
    EXPECT_TRUE(c.isDirty() && !c.isHovered());
    c.markDrawn();
    c.highlightOff();
    EXPECT_TRUE(c.isDirty() && !c.isHighlighted());
    c.markDrawn();
    c.highlightOff();
    EXPECT_FALSE(c.isDirty());
}

} // namespace
