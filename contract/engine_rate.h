// A private request of our own hosts (the command-line host's render with
// --engine-rate native, and live) to the VST 2 build: run the chain at the
// host's sample rate with its times and frequencies kept, as the LV2, CLAP
// and VST 3 builds do, instead of the fixed 44.1 kHz chain the VST 2 build
// otherwise runs at every rate (a host that never asks gets that, bit for
// bit):
//
//   dispatcher(effVendorSpecific, kVendorEngineRate, 1, nullptr, 0)
//
// answers 1; from then on the rate of effSetSampleRate (the current one and
// every later one) is the chain's. A value of 0 goes back to the fixed chain.
// Ask while the effect is suspended.
#pragma once

#include "contract/meter_listener.h"

constexpr int32_t kVendorEngineRate = fourCharCode("VEer");
