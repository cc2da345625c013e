// Value step rules: how one step of an arrow key, or one pixel of a display
// drag, moves a normalized value. A rule takes the step d (signed, in steps),
// the value and the number of steps that span 0..1, and answers the new
// value (not yet clamped). Most parameters step evenly; some step finely in
// one part of their range and 10 or 100 times coarser in another, with a
// transition zone where a step toward the fine zone lands on its nearest index.
#pragma once

#include "contract/parameters.h"

#include <cstdint>

using ValueStepRule = float (*)(float d, float value, float stepCount);

constexpr int kValueStepRuleCount = kStepQuarticFineLow650 + 1;

// Rule `number` (0..6); nullptr for any other number.
ValueStepRule valueStepRule(int number);

// Rule 0: evenly spaced steps, t = k + d.
float stepRuleLinear(float d, float value, float stepCount);
// Rule 1 (thresholds, 960 steps): steps of 10 up to index 850, single steps from 861.
float stepRuleCoarseLow(float d, float value, float stepCount);
// Rule 2 (gate hold, 2000 steps): single steps up to 999, steps of 10 from 1010.
float stepRuleFineLow1000(float d, float value, float stepCount);
// Rule 3 (equalizer gains, 180 steps): single steps up to 99, steps of 10 from 110.
float stepRuleFineLow100(float d, float value, float stepCount);
// Rule 4 (times and frequencies on a fourth-power curve, 20000 steps): index
// of value^4; single steps up to 999, steps of 100 from 1100.
float stepRuleQuarticFineLow1000(float d, float value, float stepCount);
// Rule 5 (gains, 240 steps): steps of 10 at both ends, single steps in 21..219.
float stepRuleFineMiddle(float d, float value, float stepCount);
// Rule 6 (sidechain frequency, 20000 steps): as rule 4 with the fine zone up to 649.
float stepRuleQuarticFineLow650(float d, float value, float stepCount);
