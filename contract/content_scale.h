// The content-scale request a host sends a VST 2 plug-in whose editor it
// shows on a high-density screen (a vendor-specific opcode several hosts
// share; our own `edit` and `live` windows send it with the desktop's
// scale):
//
//   dispatcher(effVendorSpecific, kVendorContentScale, kVendorContentScaleValue, nullptr, scale)
//
// answers 1 when the editor takes the scale (1 .. 2): effEditGetRect then
// gives the panel's size at it (1238 x 412 at 2), and an open panel is
// rebuilt at that size. A host that never sends it keeps the 619 x 206
// editor.
#pragma once

#include "contract/four_char_code.h"

#include <cstdint>

constexpr int32_t kVendorContentScale = fourCharCode("PreS");
constexpr intptr_t kVendorContentScaleValue = fourCharCode("AeCs");
