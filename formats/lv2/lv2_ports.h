// The LV2 plug-in's identity and port layout, shared by the plug-in, its UI
// and the generator of the bundle's description (tools/lv2_bundle), so that
// a port index, a symbol or a URI is written once.
//
// Ports, in index order: the two audio inputs, the two audio outputs, the 39
// parameters as control inputs in parameter order, then the 17 meter values
// as control outputs in meter-number order (-1 first), named after the meter
// table's names (see meterPortValue for what they carry).
#pragma once

#include "contract/meter_table.h"
#include "contract/parameters.h"

#include <cstdint>

namespace lv2ports {

inline constexpr char kPluginUri[] = "urn:vocal-enhancer:lv2:vocal-enhancer";
inline constexpr char kUiUri[] = "urn:vocal-enhancer:lv2:vocal-enhancer#ui";
inline constexpr char kPresetUriPrefix[] = "urn:vocal-enhancer:lv2:vocal-enhancer:preset:";

constexpr uint32_t kAudioInLeft = 0;
constexpr uint32_t kAudioInRight = 1;
constexpr uint32_t kAudioOutLeft = 2;
constexpr uint32_t kAudioOutRight = 3;
constexpr uint32_t kFirstParameter = 4;
constexpr uint32_t kFirstMeter = kFirstParameter + kNumParams;
constexpr uint32_t kPortCount = kFirstMeter + kMeterCount;

constexpr bool isParameterPort(uint32_t port) {
    return port >= kFirstParameter && port < kFirstMeter;
}
constexpr bool isMeterPort(uint32_t port) {
    return port >= kFirstMeter && port < kPortCount;
}
constexpr int32_t parameterOfPort(uint32_t port) {
    return int32_t(port - kFirstParameter);
}
// Meter number -1 .. -17 of a meter port, and back.
constexpr int32_t meterNumberOfPort(uint32_t port) {
    return -1 - int32_t(port - kFirstMeter);
}
constexpr uint32_t portOfMeterNumber(int32_t meterNumber) {
    return kFirstMeter + uint32_t(-1 - meterNumber);
}

// A meter port carries its meter's distance from rest, so that 0 (where
// hosts start output ports before the plug-in has run) shows every meter at
// rest: the meters resting at 1, the gate's and the compressor's gain, carry
// the reduction (1 - value); the others the value less its resting value
// (the level change becomes a signed change around 0).
constexpr bool meterPortIsReduction(const MeterInfo& meter) {
    return meter.restingValue >= 1.0f;
}
constexpr float meterPortValue(const MeterInfo& meter, float value) {
    return meterPortIsReduction(meter) ? meter.restingValue - value : value - meter.restingValue;
}
constexpr float meterValueOfPort(const MeterInfo& meter, float port) {
    return meterPortIsReduction(meter) ? meter.restingValue - port : port + meter.restingValue;
}
// The port's range for a meter value range of 0..1.
constexpr float meterPortMinimum(const MeterInfo& meter) {
    return meterPortIsReduction(meter) ? 0.0f : 0.0f - meter.restingValue;
}
constexpr float meterPortMaximum(const MeterInfo& meter) {
    return meterPortIsReduction(meter) ? meter.restingValue : 1.0f - meter.restingValue;
}

} // namespace lv2ports
