// The CLAP view of the parameter description: one CLAP parameter per row,
// its id the parameter index. On/off values are stepped 0..1; the two
// four-position mode switches are stepped 0..3, the position number (the
// nearest one to the value), because a stepped CLAP parameter takes whole
// values only and a four-position switch on 0..1 would lose its middle
// positions; every other parameter is
// its normalized value 0..1. Each parameter's module (the host's grouping)
// is its panel section. Everything here is derived from the parameter
// description (contract/parameters.h).
#pragma once

#include "formats/clap/clap_abi.h"

#include <cstdint>

// Whether `id` names a parameter.
bool isClapParamId(clap_id id);
// The parameter's description for the host (false for an index outside 0..38).
bool clapParamInfo(uint32_t index, clap_param_info& info);
// The largest host value of parameter `id` (its smallest is 0).
double clapMaxValue(clap_id id);
// The host's value of parameter `id` for a normalized value, and back. A host
// value outside 0..clapMaxValue(id) is taken as the nearer end of the range;
// NaN is no value at all and comes back as NaN (callers ignore it).
double clapPlainValue(clap_id id, float normalized);
float clapNormalizedValue(clap_id id, double plain);
