// Counting the program's heap allocations: linking allocation_counter.cpp
// into a test program replaces every form of the global operator new and
// delete with malloc/free and a counter. The counter counts while counting
// is on for every thread (countEverywhere) or for the calling thread
// (CountOnThisThread); allocations cost the same either way.
#pragma once

#include <cstdint>

namespace alloccount {

// Counting on or off for every thread of the program.
void countEverywhere(bool on);

// Counting on for the calling thread while the object lives.
class CountOnThisThread {
  public:
    CountOnThisThread();
    ~CountOnThisThread();
    CountOnThisThread(const CountOnThisThread&) = delete;
    CountOnThisThread& operator=(const CountOnThisThread&) = delete;
};

// The allocations counted since the last reset; take() also resets.
int64_t counted();
int64_t take();
void reset();

} // namespace alloccount
