// Scoped flush-to-zero / denormals-are-zero for the duration of a block.
//
// Decaying filter and envelope memories would otherwise fall into subnormal
// numbers after a loud passage, and subnormal arithmetic costs a hundred
// cycles or more per operation on x86. The guard sets FTZ (results that would
// be subnormal become 0) and DAZ (subnormal operands read as 0) in the SSE
// control register and restores the caller's register on destruction, so the
// host's own floating-point mode is untouched outside the block.
//
// Every x86 target of this project computes with SSE2 (the 32-bit builds use
// -msse2 -mfpmath=sse), so MXCSR governs all of the engine's arithmetic.
#pragma once

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64) || defined(_M_IX86)
#include <xmmintrin.h>
#define VE_DENORMAL_GUARD_MXCSR 1
#endif

class ScopedDenormalGuard {
  public:
#if defined(VE_DENORMAL_GUARD_MXCSR)
    static constexpr unsigned kFlushToZero = 0x8000;      // MXCSR.FTZ
    static constexpr unsigned kDenormalsAreZero = 0x0040; // MXCSR.DAZ

    ScopedDenormalGuard() : savedMode(_mm_getcsr()) {
        _mm_setcsr(savedMode | kFlushToZero | kDenormalsAreZero);
    }
    ~ScopedDenormalGuard() {
        _mm_setcsr(savedMode);
    }
#else
    ScopedDenormalGuard() = default;
    ~ScopedDenormalGuard() = default;
#endif
    ScopedDenormalGuard(const ScopedDenormalGuard&) = delete;
    ScopedDenormalGuard& operator=(const ScopedDenormalGuard&) = delete;

  private:
#if defined(VE_DENORMAL_GUARD_MXCSR)
    unsigned savedMode;
#endif
};
