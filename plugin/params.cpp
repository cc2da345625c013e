/*
 * Holds the constant table of parameter names, defaults and flags, and copies its default column
 * into a plain float array. A row carries no index of its own: its position is the parameter
 * number. A row left out would still compile, moving each later parameter up by one and leaving a
 * zero-filled last entry.
 */
#include "plugin/params.h"

// Names are exactly eight characters (padded with spaces), except the input
// switch's, which carries two trailing spaces. Defaults are the nearest
// 32-bit floats to the decimals written here.
const ParamInfo kParamInfo[kNumParams] = {
    {0, "GteONOFF", 0.00000f, true}, {0, "GteThres", 0.68731f, true}, {0, "GteHoldT", 0.07505f, true},
    {0, "GteAttak", 0.14267f, true}, {0, "GteRelea", 0.34999f, true}, {0, "EQ1ONOFF", 0.00000f, true},
    {0, "EQ1Gain ", 0.60855f, true}, {0, "EQ1Freq ", 0.26679f, true}, {0, "EQ1Q    ", 0.00000f, true},
    {0, "EQ1Mode ", 0.00000f, true}, {0, "CmpONOFF", 1.00000f, true}, {0, "CmpThres", 0.81469f, true},
    {0, "CmpRatio", 0.28104f, true}, {0, "CmpGain ", 0.58750f, true}, {0, "CmpAttak", 0.00000f, true},
    {0, "CmpRelea", 0.74288f, true}, {0, "CmpAuto ", 0.00000f, true}, {0, "SdcONOFF", 0.00000f, true},
    {0, "SdcGain ", 0.87542f, true}, {0, "SdcFreq ", 0.30855f, true}, {0, "SdcQ    ", 0.00000f, true},
    {0, "SdcMonit", 0.00000f, true}, {0, "SdcAuto ", 0.00000f, true}, {0, "EQ2ONOFF", 0.00000f, true},
    {0, "EQ2Gain ", 0.09113f, true}, {0, "EQ2Freq ", 0.60855f, true}, {0, "EQ2Q    ", 0.00000f, true},
    {0, "EQ2Mode ", 0.33334f, true}, {0, "DrvONOFF", 0.00000f, true}, {0, "DrvIGain", 0.50000f, true},
    {0, "DrvBias ", 0.73145f, true}, {0, "DrvOGain", 0.41292f, true}, {0, "RfsONOFF", 1.00000f, true},
    {0, "RfsDrive", 0.60855f, true}, {0, "RfsShape", 0.00000f, true}, {0, "RfsTune ", 0.91010f, true},
    {0, "RfsIntsy", 0.15253f, true}, {0, "OutGain ", 0.50000f, true}, {0, "inpONOFF  ", 1.00000f, true},
};

// The array bound in the signature is not enforced, so the caller must provide room for kNumParams
// floats. Each one is overwritten; values[10], for example, becomes 1.0 from the "CmpONOFF" row.
void defaultParameterValues(float values[kNumParams]) {
    for (int i = 0; i < kNumParams; ++i)
        values[i] = kParamInfo[i].defaultValue;
}
