// Counting every malloc of a test program, those of dlopened modules
// included: linking malloc_counter.cpp replaces the C library's malloc,
// calloc, realloc, aligned_alloc and posix_memalign with counting versions.
// A plug-in module that links its C++ runtime statically allocates through
// these, where a replaced operator new (allocation_counter.h) never sees it.
#pragma once

namespace malloccount {

// Counting on or off, for every thread of the program.
void setCounting(bool on);
// The allocations counted since the last take(); take() also resets.
long counted();
long take();

} // namespace malloccount
