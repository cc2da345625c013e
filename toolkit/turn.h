// A re-entrant try-lock for taking turns between two threads that never
// wait for each other: tryTake() takes the turn when it is free or already
// the calling thread's (counted), give() gives back one take. Written here
// rather than with std::recursive_mutex, which the Windows toolchain's
// thread model lacks.
#pragma once

#include "platform/platform.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace toolkit {

class Turn {
  public:
    bool tryTake() {
        const uintptr_t self = platform::currentThread();
        uintptr_t expected = 0;
        if (owner.compare_exchange_strong(expected, self)) {
            depth = 1;
            return true;
        }
        if (expected != self)
            return false;
        ++depth; // only the owner touches the count
        return true;
    }
    // Only after a tryTake that answered true, on the same thread.
    void give() {
        if (--depth == 0)
            owner.store(0);
    }
    // Returns once the turn is free or this thread's (no one else holds it).
    void waitUntilFree() {
        while (!tryTake())
            std::this_thread::yield();
        give();
    }

  private:
    std::atomic<uintptr_t> owner{0};
    int depth = 0;
};

// Holds a turn taken by tryTake for as long as it lives (if it was taken).
class TurnTaken {
  public:
    explicit TurnTaken(Turn& t) : turn(t), taken(t.tryTake()) {}
    ~TurnTaken() { release(); }
    TurnTaken(const TurnTaken&) = delete;
    TurnTaken& operator=(const TurnTaken&) = delete;
    bool owns() const { return taken; }
    void release() {
        if (taken)
            turn.give();
        taken = false;
    }

  private:
    Turn& turn;
    bool taken;
};

} // namespace toolkit
