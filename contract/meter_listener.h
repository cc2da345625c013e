// A host-side copy of the meter values the effect sends to its editor.
//
// The effect passes meter values (the numbers of contract/meter_table.h) to
// its editor through its own setParameter, which no host sees. A host that wants them (the
// command-line renderer writes them as CSV) registers a listener through the
// vendor-specific dispatcher opcode:
//
//   dispatcher(effVendorSpecific, kVendorMeterListener, 0, &listener, 0)
//
// answers 1 and keeps a copy of `listener`; a null pointer removes it. From
// then on every value that reaches the editor under a negative index is also
// passed to listener.deliver, on the same thread (the audio thread during
// processing) and in the same order. The deliver function must not block.
// Register and remove the listener while processing is stopped: the effect
// keeps it in a plain field that the audio thread reads.
#pragma once

#include "contract/four_char_code.h"

#include <cstdint>

struct MeterListener {
    void (*deliver)(void* context, int32_t meterNumber, float value);
    void* context;
};

// The index that selects the meter listener among vendor-specific requests.
constexpr int32_t kVendorMeterListener = fourCharCode("VEml");
