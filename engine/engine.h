// The vocal enhancer's DSP engine: free functions over one EngineState.
//
// Engine units: a sample is a 32-bit float on a scale where host full scale
// 1.0 is 32768. The kernel converts on entry (x 32768) and exit (/ 32768).
// Two levels recur in every section: the signal level 4096 (1/8 of full
// scale, about -18 dB) and the clip level 36000 (about 1.1 x full scale).
//
// Chain, per sample: input switch -> gate -> EQ1 -> compressor (sidechain
// peaking filter / de-ess detector, monitor) -> EQ2 -> drive -> refresh ->
// output gain -> monitor substitution.
//
// Usage, once per host block:
//   if (parameters changed) { s = makeEngineSettings(values); engineApplySettings(&s, state); }
//   engineProcessReplacing(inL, inR, outL, outR, frames, state);   // or engineProcess
//   engineQuery(&snapshot, kQueryMeters, state);   // or engineEndMeterPeriod(state): nobody reads them
// The state block must be zero-filled (engineStateSize() bytes) before the
// first engineApplySettings.
#pragma once

#include "engine/meter_snapshot.h"
#include "engine/parameters.h"

#include <cstdint>

// One equalizer's settings (both equalizers have the same five).
struct EqualizerSettings {
    float on;
    float gain;
    float freq; // value^4
    float q;
    float mode; // mode number
};

// The settings in the order the engine keeps them (its chain order, which
// differs from the parameter order in a few places: the input switch first,
// the gate attack before its hold, ...): switches and amounts as normalized
// values, five lengths raised to the fourth power, the equalizer modes as
// mode numbers 0..3 and the input switch inverted (1.0 = input off).
struct EngineSettings {
    float inputOff; // 1 - input switch parameter
    float gateOn;
    float gateThreshold;
    float gateAttack;
    float gateHold;
    float gateRelease; // value^4
    EqualizerSettings eq1;
    float compOn;
    float compThreshold;
    float compRatio;
    float compGain;
    float compAuto;
    float compAttack;
    float compRelease; // value^4
    float sidechainOn;
    float sidechainMonitor;
    float sidechainGain;
    float sidechainFreq; // value^4
    float sidechainQ;
    float sidechainAuto; // de-ess
    EqualizerSettings eq2;
    float driveOn;
    float driveInGain;
    float driveBias;
    float driveOutGain;
    float refreshOn;
    float refreshDrive;
    float refreshShape;
    float refreshTune;
    float refreshIntensity;
    float outputGain;
};
static_assert(sizeof(EngineSettings) == kNumParams * sizeof(float));

// Band-pass coefficient tables: c0, c1, c2 of H(z) = c0 (1 - z^-2) / (1 + c1 z^-1 + c2 z^-2).
constexpr int kBandPrototypeCount = 7;
constexpr int kRefreshTableSize = 600;    // 100 steps per prototype interval
constexpr int kSidechainTableSize = 6000; // 1000 steps per prototype interval

// One equalizer's part of the state: its settings in engine terms, the
// input weight derived from them, its two lights' counters and its 16
// filter slots (stage k of channel c in 4(k-1)+2c for low/high-pass;
// low-pass 2c and band 2c+1 for the peak modes). Both equalizers are an
// instance of it, run by the same routines.
struct EqualizerState {
    float on;
    float gain;   // G
    float length; // F, one-pole length (pole F/(F+1))
    float q;
    float mode;   // mode number
    float weight; // 1/(F+1), input weight of each stage
    float signalCount;
    float clipCount;
    float memory[16];
};

// The four-character tag "zqlm" (first character in the most significant byte).
constexpr uint32_t kEngineTag =
    (uint32_t('z') << 24) | (uint32_t('q') << 16) | (uint32_t('l') << 8) | uint32_t('m');

// Glossary (engine units unless stated; "switch" = on at exactly 1.0):
//   tag, initialised        tag kEngineTag after the first application; 1 after every application
//   inputOff .. outputGain  the 39 settings in engine terms: thresholds 0..32767 (whole numbers),
//                           gate attack A 0..150, gate hold 0..88200 samples, release factors per
//                           sample, EQ gain G and one-pole length F (pole F/(F+1)), ratio R +4..-4,
//                           gain factors 0.25..4, compressor attack 0..800, sidechain gain in dB,
//                           sidechain table index 0..5999
//   inputPeak .. outputClipCount   meter accumulators of one processing call (counters grow by 1)
//   gateEnvelope            gate gain x 32768 (0 = closed); gateHoldCounter samples below threshold
//   eq1, eq2                each equalizer's settings, weight, lights and memories (EqualizerState)
//   compReduction           GR, overshoot above the compressor threshold (>= 0)
//   compEnvelope            timed detector's smoothed level
//   driveEnvelope           slow average of |mean|/2; driveLowpass one-pole of the mean;
//   driveLowpassLevel       one-pole average of |driveLowpass|
//   sidechainY1/Y2, refreshY1/Y2   two-pole resonator outputs one and two samples back
//   bandPrototypes          seven band-pass triples (60 Hz .. 15 kHz at 44100 Hz)
//   refreshTable, sidechainTable   prototypes interpolated linearly, [coefficient][index]
//   sidechainBandPrev       previous sidechain band output (fed back by 4q)
//   refreshBand, refreshBandPrev, refreshSlopePrev   limited band output, its previous value,
//                           previous first difference; refreshPeak peak follower P
//   refreshC0..C2, sidechainC0..C2   coefficients picked from the tables
//   deEssHistory            compressor input of the previous six samples, newest first
//   deEssPrevHigh, deEssRate   previous high-passed value; zero-crossing density 0..32768
//   sidechainFeedback 4q, sidechainBandGain q+1, sidechainInputNorm 1/(4q+1),
//   sidechainBoost G (-1..+8), sidechainOutputNorm 1/(|G|/4+1), sidechainGainRaw the setting
//   meterResetPending       1 between a meter query and the next processing call
struct EngineState {
    uint32_t tag;
    int32_t initialised;

    // Converted settings, in EngineSettings order (each equalizer's with the
    // rest of its part).
    float inputOff;
    float gateOn;
    float gateThreshold;
    float gateAttack;
    float gateHold;
    float gateRelease;
    EqualizerState eq1;
    float compOn;
    float compThreshold;
    float compRatio;
    float compGain;
    float compAuto;
    float compAttack;
    float compRelease;
    float sidechainOn;
    float sidechainMonitor;
    float sidechainGainDb;
    float sidechainFreqIndex;
    float sidechainQ;
    float sidechainAuto;
    EqualizerState eq2;
    float driveOn;
    float driveInGain;
    float driveBias;
    float driveOutGain;
    float refreshOn;
    float refreshDrive;
    float refreshShape;
    float refreshTune;
    float refreshIntensity;
    float outputGain;

    // Meter accumulators.
    float inputPeak;
    float gateSignalCount;
    float gateGainMeter;
    float compSignalCount;
    float compClipCount;
    float sidechainClipCount;
    float compGainMeter;
    float compLevelChange;
    float driveSignalCount;
    float driveClipCount;
    float refreshSignalCount;
    float refreshClipCount;
    float outputClipCount;

    // Per-sample memories.
    float gateEnvelope;
    float gateHoldCounter;
    float compReduction;
    float driveEnvelope;
    float driveLowpass;
    float driveLowpassLevel;
    float compEnvelope;
    float sidechainY1;
    float sidechainY2;
    float refreshY1;
    float refreshY2;

    float bandPrototypes[kBandPrototypeCount][3];
    float refreshTable[3][kRefreshTableSize];
    float sidechainTable[3][kSidechainTableSize];

    float sidechainBandPrev;
    float refreshBand;
    float refreshPeak;
    float refreshBandPrev;
    float refreshSlopePrev;

    float refreshC0;
    float refreshC1;
    float refreshC2;

    float deEssHistory[6];
    float deEssPrevHigh;
    float deEssRate;

    float sidechainC0;
    float sidechainC1;
    float sidechainC2;

    float sidechainFeedback;
    float sidechainBandGain;
    float sidechainInputNorm;
    float sidechainBoost;
    float sidechainOutputNorm;
    float sidechainGainRaw;

    int32_t meterResetPending;
};

// Running the chain at another sample rate.
//
// The chain is defined at 44100 Hz: its time constants count samples and its
// filters are tuned for that rate, and the entry points above run it so at
// any rate (the VST 2 build does, bit for bit). The entry points below run
// the same chain at a sample rate fs (22050 to 192000 Hz) with every time
// constant and frequency the same in seconds and hertz: engine/rate.cpp has
// the table of derivations. At exactly 44100 Hz every coefficient and every
// output sample are those of the entry points above.
//
// One EngineRate goes with one EngineState (both zero-filled before first use):
//   engineSetRate(fs, rate);                           // builds the rate's tables: not real-time,
//                                                      // call at activation, before any block
//   engineApplySettingsAtRate(&settings, rate, state); // instead of engineApplySettings
//   engineProcessReplacingAtRate(inL, inR, outL, outR, frames, state, rate); // or engineProcessAtRate
//   engineQuery / engineResetMeters as above.
// After a change of rate apply the settings again before the next block.
constexpr int kMaxDeEssTaps = 32;   // the de-ess high-pass's taps at 192000 Hz fit
constexpr int kRefreshHistory = 12; // band values 2/44100 s back at 192000 Hz fit
struct EngineRate {
    double sampleRate; // fs, limited to 22050..192000
    double ratio;      // fs / 44100

    // Derived from fs alone (engineSetRate). One-pole lengths N give the pole
    // N / (N + 1).
    float autoReductionLength;               // automatic compressor (5000 at 44100 Hz)
    float driveEnvelopeLength;               // 3000
    float driveLowpassLength;                // 500
    float driveLevelLength;                  // 600
    float refreshPeakLength;                 // 6000
    float deEssRiseWeight;                   // 500: rate = (w rate + 32768) / d at a crossing
    float deEssRiseDivisor;                  // 501
    float deEssFallLength;                   // 900: rate = rate N / (N + 1) between crossings
    int32_t deEssTaps;                       // the high-pass's last tap K (6 at 44100 Hz)
    float deEssTapWeight[kMaxDeEssTaps + 1]; // weights of inputs 0..K samples back
    float deEssTapScale;                     // 0.166 / (fs / 44100)

    // Written by engineApplySettingsAtRate: the settings' values at 44100 Hz
    // that set a level rather than a time, and the release factors per
    // sample in double (a float factor this close to 1 would be up to 0.2 %
    // off in time at 192 kHz; the state's fields hold them rounded).
    float gateTargetAttack; // A: the gate's gain settles at 1 + A / 150
    float compLevelAttack;  // Att: the timed detector's level scale 1 + 0.0025 Att
    double gateRelease;
    double compRelease;

    // At rates other than 44100 Hz: the de-ess high-pass's inputs, newest
    // first, and the refresh band's last values, oldest first.
    float deEssInputs[kMaxDeEssTaps];
    float refreshHistory[kRefreshHistory];

    // Each equalizer's length and gain at fs and the length, mode, Q and
    // gain at 44100 Hz they were found for (a search that
    // engineApplySettingsAtRate makes again only when one of them changes).
    float eqLengthFrom[2][4];
    float eqLength[2];
    float eqGain[2];

    // The band-pass prototypes and tables at fs (see EngineState).
    float bandPrototypes[kBandPrototypeCount][3];
    float refreshTable[3][kRefreshTableSize];
    float sidechainTable[3][kSidechainTableSize];
};

// Derives everything of rate that depends on fs alone (fs outside
// 22050..192000 Hz, or NaN, is taken as the nearest bound, or 44100).
void engineSetRate(double sampleRate, EngineRate* rate);

// engineApplySettings at the rate of rate (after engineSetRate).
void engineApplySettingsAtRate(const EngineSettings* settings, EngineRate* rate, EngineState* state);

// engineProcess and engineProcessReplacing at the rate of rate.
void engineProcessAtRate(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                         int32_t frames, EngineState* state, EngineRate* rate);
void engineProcessReplacingAtRate(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                  int32_t frames, EngineState* state, EngineRate* rate);

// Size in bytes of an EngineState; the caller allocates and zero-fills it.
uint32_t engineStateSize();

// Builds settings from the 39 normalized parameter values (ParamIndex order).
EngineSettings makeEngineSettings(const float* parameters);

// Converts settings into engine terms, derives coefficients, and on first use
// or a change of one of the eight section switches clears the section
// memories and rebuilds the coefficient tables.
void engineApplySettings(const EngineSettings* settings, EngineState* state);

// Runs frames stereo samples through the chain. engineProcess adds its result
// to the outputs, engineProcessReplacing overwrites them. Inputs may be the
// same buffers as the outputs.
void engineProcess(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t frames,
                   EngineState* state);
void engineProcessReplacing(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                            int32_t frames, EngineState* state);

constexpr int32_t kQueryMeters = 68; // writes a MeterSnapshot (engine/meter_snapshot.h)

// With kQueryMeters writes a MeterSnapshot (17 floats) to destination and
// marks the accumulators for reset at the next processing call; any other
// command, or a state without the engine tag, writes nothing.
void engineQuery(void* destination, int32_t command, EngineState* state);

// Clears the peak, the counters and the level change (not the two gain meters).
void engineResetMeters(EngineState* state);

// Ends the meter period without reading it, for a caller that has nobody to
// give the values to: the next processing call starts its meters afresh, as
// after engineQuery. A state without the engine tag is left as it is.
void engineEndMeterPeriod(EngineState* state);
