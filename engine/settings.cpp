// Parameter mapping (makeEngineSettings) and settings application
// (engineApplySettings): engine units, derived coefficients, the first-use
// initialisation and the band-pass coefficient tables.
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/parameters.h"

#include <cmath>
#include <cstring>

using namespace engine_detail;

namespace engine_detail {

const double kBandPrototypeFrequency[kBandPrototypeCount] = {60, 150, 400, 1000, 2400, 6000, 15000};
const double kBandPrototypeQ[kBandPrototypeCount] = {5.0 / 3, 5.0 / 3, 5.0 / 3, 5.0 / 3,
                                                     5.0 / 3, 5.0 / 3, 0.7};

} // namespace engine_detail

namespace {

float fourthPower(float value) {
    return static_cast<float>(std::pow(static_cast<double>(value), 4.0));
}

// Four-position switch value to mode number: 3 - trunc(value x 3.99f) as a
// signed 16-bit integer, so 0 -> 3, 1/3 -> 2, 2/3 -> 1, 1 -> 0.
float modeNumber(float value) {
    const int16_t t = truncToInt16(static_cast<double>(value) * static_cast<double>(3.99f));
    return static_cast<float>(kEqBandCut - t);
}

// -96..0 dB (setting 0..1) at exactly 6 dB per doubling, times 32767,
// truncated to a whole number of engine units.
float thresholdLevel(double s) {
    const double decibels = -96.0 * (1.0 - s);
    const double factor = std::exp(decibels * 0.11552453009332421); // ln 2 / 6
    return static_cast<float>(truncToInt32(32767.0 * factor));
}

// 0.25 (-12 dB) at 0, 1.0 at 0.5, 4 (+12 dB) at 1.
float gainFactor(double s) {
    return static_cast<float>((3.0 * s + 1.0) / (4.0 - 3.0 * s));
}

// Equalizer one-pole length F: 110.5 at 0 (about 63 Hz) down to 0 (no filtering) at 1.
float equalizerLength(double s) {
    const double rest = 1.0 - s;
    return static_cast<float>((std::pow(rest, 40.0) * 220.0 + rest) * 0.5);
}

// Gain coefficient G: 0..32, times 10 x frequency setting + 1 in mode 2 (peak boost).
float equalizerGain(double gain, float mode, double freq) {
    const double m = mode == static_cast<float>(kEqBandBoost) ? 10.0 * freq + 1.0 : 1.0;
    return static_cast<float>(gain * m * 32.0);
}

// One equalizer's settings from its five parameters, which follow each
// other from its switch on (the same order for both equalizers).
EqualizerSettings equalizerSettings(const float* p, int on) {
    static_assert(kEq1Gain == kEq1On + 1 && kEq1Freq == kEq1On + 2 && kEq1Q == kEq1On + 3 &&
                  kEq1Mode == kEq1On + 4);
    static_assert(kEq2Gain == kEq2On + 1 && kEq2Freq == kEq2On + 2 && kEq2Q == kEq2On + 3 &&
                  kEq2Mode == kEq2On + 4);
    return EqualizerSettings{p[on], p[on + 1], fourthPower(p[on + 2]), p[on + 3], modeNumber(p[on + 4])};
}

// One equalizer's settings in engine terms: G, F and the input weight 1/(F+1).
void applyEqualizer(const EqualizerSettings& s, EqualizerState& eq) {
    eq.on = s.on;
    eq.gain = equalizerGain(s.gain, s.mode, s.freq);
    eq.length = equalizerLength(s.freq);
    eq.weight = static_cast<float>(1.0 / (static_cast<double>(eq.length) + 1.0));
    eq.q = s.q;
    eq.mode = s.mode;
}

// Index 0..5999 into the sidechain table: 5999 s^0.25 above s = 1/32, below
// it a blend that starts at 0 and meets the power curve at s = 1/32.
float sidechainIndex(double s) {
    if (s > 0.03125)
        return static_cast<float>(5999.0 * std::pow(s, 0.25));
    const double x = 32.0 * s;
    return static_cast<float>(187.46875 * (1.0 - x) * std::pow(x, 0.03) +
                              5999.0 * std::pow(0.03125, 0.25) * x);
}

// Clamps a table index into 0..size-1 (settings far outside 0..1 could
// otherwise point outside the table).
int clampIndex(int index, int size) {
    return index < 0 ? 0 : (index >= size ? size - 1 : index);
}

// Fills one coefficient table: entry n interpolates linearly between
// prototypes i and i + 1 with t = n x step, i = trunc(t), f = t - i.
template <int Size>
constexpr void buildTable(float (&table)[3][Size], double step,
                          const float (&prototypes)[kBandPrototypeCount][3]) {
    for (int n = 0; n < Size; ++n) {
        const double t = n * step;
        const int i = static_cast<int>(t);
        const double f = t - i;
        const double u = 1.0 - f;
        for (int c = 0; c < 3; ++c)
            table[c][n] = static_cast<float>(u * prototypes[i][c] + f * prototypes[i + 1][c]);
    }
}

// The two coefficient tables depend on the prototypes alone: computed by the
// compiler (the same IEEE double arithmetic, rounded the same way) and
// copied into each state.
constexpr CoefficientTables buildTables() {
    CoefficientTables tables{};
    buildTable(tables.sidechain, 0.001, kBandPrototypes); // 1000 steps per interval
    buildTable(tables.refresh, 0.01, kBandPrototypes);    // 100 steps per interval
    return tables;
}

constexpr CoefficientTables kTables = buildTables();

// The band-pass prototypes and tables: the 44100 Hz ones, or those of rate.
void copyTables(EngineState* state, const EngineRate* rate) {
    static_assert(sizeof kTables.sidechain == sizeof state->sidechainTable);
    static_assert(sizeof kTables.refresh == sizeof state->refreshTable);
    static_assert(sizeof rate->sidechainTable == sizeof state->sidechainTable);
    static_assert(sizeof rate->refreshTable == sizeof state->refreshTable);
    std::memcpy(state->bandPrototypes, rate ? rate->bandPrototypes : kBandPrototypes,
                sizeof state->bandPrototypes);
    std::memcpy(state->sidechainTable, rate ? rate->sidechainTable : kTables.sidechain,
                sizeof state->sidechainTable);
    std::memcpy(state->refreshTable, rate ? rate->refreshTable : kTables.refresh, sizeof state->refreshTable);
}

// First use, or a section switch changed: clear the section memories (not
// the refresh and de-ess memories, not the meters) and rebuild the tables.
void initialise(EngineState* state, const EngineRate* rate) {
    state->tag = kEngineTag;
    clearSectionMemories(state);
    copyTables(state, rate);
}

} // namespace

namespace engine_detail {
const CoefficientTables kCoefficientTables = kTables;
} // namespace engine_detail

uint32_t engineStateSize() {
    return sizeof(EngineState);
}

EngineSettings makeEngineSettings(const float* p) {
    EngineSettings s;
    s.inputOff = 1.0f - p[kInputOn];
    s.gateOn = p[kGateOn];
    s.gateThreshold = p[kGateThreshold];
    s.gateAttack = p[kGateAttack];
    s.gateHold = p[kGateHold];
    s.gateRelease = fourthPower(p[kGateRelease]);
    s.eq1 = equalizerSettings(p, kEq1On);
    s.compOn = p[kCompOn];
    s.compThreshold = p[kCompThreshold];
    s.compRatio = p[kCompRatio];
    s.compGain = p[kCompGain];
    s.compAuto = p[kCompAuto];
    s.compAttack = p[kCompAttack];
    s.compRelease = fourthPower(p[kCompRelease]);
    s.sidechainOn = p[kSidechainOn];
    s.sidechainMonitor = p[kSidechainMonitor];
    s.sidechainGain = p[kSidechainGain];
    s.sidechainFreq = fourthPower(p[kSidechainFreq]);
    s.sidechainQ = p[kSidechainQ];
    s.sidechainAuto = p[kSidechainAuto];
    s.eq2 = equalizerSettings(p, kEq2On);
    s.driveOn = p[kDriveOn];
    s.driveInGain = p[kDriveInGain];
    s.driveBias = p[kDriveBias];
    s.driveOutGain = p[kDriveOutGain];
    s.refreshOn = p[kRefreshOn];
    s.refreshDrive = p[kRefreshDrive];
    s.refreshShape = p[kRefreshShape];
    s.refreshTune = p[kRefreshTune];
    s.refreshIntensity = p[kRefreshIntensity];
    s.outputGain = p[kOutputGain];
    return s;
}

namespace {

void applySettings(const EngineSettings* settings, EngineState* state, EngineRate* rate) {
    const EngineSettings& s = *settings;

    // Step 1: did one of the eight section switches change? (Compared as floats.)
    const bool changed = state->inputOff != s.inputOff || state->gateOn != s.gateOn ||
                         state->eq1.on != s.eq1.on || state->compOn != s.compOn ||
                         state->sidechainOn != s.sidechainOn || state->eq2.on != s.eq2.on ||
                         state->driveOn != s.driveOn || state->refreshOn != s.refreshOn;

    // Step 2: settings in engine terms.
    state->inputOff = s.inputOff;
    state->gateOn = s.gateOn;
    state->gateThreshold = thresholdLevel(s.gateThreshold);
    {
        const double a = s.gateAttack;
        state->gateAttack = static_cast<float>((2.0 * a - a * a) * 150.0); // A, 0..150 samples
    }
    state->gateHold = static_cast<float>(s.gateHold * 88200.0); // up to 2 s at 44100 Hz
    state->gateRelease =
        static_cast<float>(0.9995 + 0.000499 * std::pow(static_cast<double>(s.gateRelease), 0.06));

    applyEqualizer(s.eq1, state->eq1);

    state->compOn = s.compOn;
    state->compThreshold = thresholdLevel(s.compThreshold);
    state->compRatio = static_cast<float>((s.compRatio - 0.5) * -8.0); // R: +4 .. -4
    state->compGain = gainFactor(s.compGain);
    state->compAuto = s.compAuto;
    {
        const double a = s.compAttack;
        state->compAttack = static_cast<float>((2.0 * a - a * a) * 800.0);
    }
    state->compRelease =
        static_cast<float>(0.9995 + 0.000499 * std::pow(static_cast<double>(s.compRelease), 0.075));

    state->sidechainOn = s.sidechainOn;
    state->sidechainMonitor = s.sidechainMonitor;
    state->sidechainGainDb = static_cast<float>((s.sidechainGain - 0.5) * 96.0); // -48..+48 dB
    state->sidechainGainRaw = s.sidechainGain;
    state->sidechainFreqIndex = sidechainIndex(s.sidechainFreq);
    state->sidechainQ = s.sidechainQ;
    state->sidechainAuto = s.sidechainAuto;

    applyEqualizer(s.eq2, state->eq2);

    state->driveOn = s.driveOn;
    state->driveInGain = gainFactor(s.driveInGain);
    state->driveBias = s.driveBias;
    state->driveOutGain = gainFactor(s.driveOutGain);
    state->refreshOn = s.refreshOn;
    state->refreshDrive = s.refreshDrive;
    state->refreshShape = s.refreshShape;
    state->refreshTune = s.refreshTune;
    state->refreshIntensity = s.refreshIntensity;
    state->outputGain = gainFactor(s.outputGain);

    // Derived sidechain values: resonator feedback 4q with its input
    // normalisation, band gain q + 1, boost G (dB / 6 above 0 dB, dB / 48
    // below, so -1..+8) and the output normalisation 1 / (|G| / 4 + 1).
    const double q = s.sidechainQ;
    state->sidechainFeedback = static_cast<float>(4.0 * q);
    state->sidechainInputNorm = static_cast<float>(1.0 / (4.0 * q + 1.0));
    state->sidechainBandGain = static_cast<float>(static_cast<double>(state->sidechainFeedback) * 0.25 + 1.0);
    {
        const double db = state->sidechainGainDb;
        state->sidechainBoost = static_cast<float>(db > 0.0 ? db / 6.0 : db / 48.0);
        state->sidechainOutputNorm =
            static_cast<float>(1.0 / (std::fabs(static_cast<double>(state->sidechainBoost)) * 0.25 + 1.0));
    }

    // At another rate: the times and frequencies at that rate.
    if (rate)
        applyRateToSettings(state, rate);

    // Step 3: initialisation (and the tables of a new rate).
    if (state->initialised == 0 || changed)
        initialise(state, rate);
    else if (rate &&
             std::memcmp(state->bandPrototypes, rate->bandPrototypes, sizeof state->bandPrototypes) != 0)
        copyTables(state, rate);

    // Step 4: coefficient picks (indices clamped into their tables).
    const int n = clampIndex(truncToInt16(state->sidechainFreqIndex), kSidechainTableSize);
    state->sidechainC0 = state->sidechainTable[0][n];
    state->sidechainC1 = state->sidechainTable[1][n];
    state->sidechainC2 = state->sidechainTable[2][n];
    int k = truncToInt16((static_cast<double>(state->refreshTune) * 0.3 + 0.7) * 599.0);
    if (k > 599)
        k = 599;
    k = clampIndex(k, kRefreshTableSize);
    state->refreshC0 = state->refreshTable[0][k];
    state->refreshC1 = state->refreshTable[1][k];
    state->refreshC2 = state->refreshTable[2][k];

    state->initialised = 1;
}

} // namespace

void engineApplySettings(const EngineSettings* settings, EngineState* state) {
    applySettings(settings, state, nullptr);
}

void engineApplySettingsAtRate(const EngineSettings* settings, EngineRate* rate, EngineState* state) {
    applySettings(settings, state, rate);
}
