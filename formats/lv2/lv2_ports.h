// The LV2 plug-in's identity and port layout, shared by the plug-in, its UI
// and the generator of the bundle's description (tools/lv2_bundle), so that
// a port index, a symbol or a URI is written once.
//
// Ports, in index order: the two audio inputs, the two audio outputs, the 39
// parameters as control inputs in parameter order, then the 17 meter values
// as control outputs in meter-number order (-1 first), named after the meter
// table's names.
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

} // namespace lv2ports
