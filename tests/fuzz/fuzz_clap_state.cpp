// The CLAP plug-in's saved-state record read from any bytes: the decoder
// either refuses them, leaving the target as it was, or takes a record whose
// program is 0..63 and whose every value lies in 0..1, and that record
// written again gives exactly the bytes read.
#include "formats/clap/state_format.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SavedState state{};
    state.program = 7;
    for (float& v : state.values)
        v = 0.25f;
    const SavedState before = state;
    if (decodeState(data, size, state) != StateError::none) {
        if (std::memcmp(&state, &before, sizeof state) != 0)
            std::abort();
        return 0;
    }
    if (state.program < 0 || state.program >= kNumPrograms)
        std::abort();
    for (float v : state.values)
        if (!(v >= 0.0f && v <= 1.0f))
            std::abort();
    unsigned char again[kStateBytes];
    encodeState(state, again);
    if (size != kStateBytes || std::memcmp(again, data, kStateBytes) != 0)
        std::abort();
    return 0;
}
