// The toolkit's clock: milliseconds, wrapping at 2^32 like the system tick
// count. By default it is the system's (platform::tickCount); the headless
// backend's scripted user replaces it with its own time while it exists, so
// tests drive every timed behaviour (idle pacing, 100 ms ticks) exactly.
#pragma once

#include <cstdint>

namespace toolkit {

using TickSource = uint32_t (*)(void* context);

uint32_t ticks();
// Replaces the clock; nullptr restores the system's.
void setTickSource(TickSource source, void* context);
// The clock installed now (nullptr: the system's).
TickSource tickSource(void** context);

} // namespace toolkit
