// Scoped floating-point mode for the duration of a block: flush-to-zero,
// denormals-are-zero and round-to-nearest.
//
// Decaying filter and envelope memories would otherwise fall into subnormal
// numbers after a loud passage, and subnormal arithmetic costs a hundred
// cycles or more per operation on x86. The guard sets FTZ (results that
// would be subnormal become 0) and DAZ (subnormal operands read as 0) in the
// SSE control register. It also sets the rounding to nearest: a host that
// runs its thread rounding down, up or toward zero would otherwise change
// every result, and with it the sound. On destruction the caller's register
// comes back as it was, so the host's own floating-point mode is untouched
// outside the block.
//
// Every x86 target of this project computes with SSE2 (the 32-bit builds use
// -msse2 -mfpmath=sse), so MXCSR governs all of the engine's arithmetic; the
// 32-bit builds' maths library still computes some functions on the x87
// unit, whose rounding control is set to nearest the same way (its precision
// control stays the host's).
#pragma once

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64) || defined(_M_IX86)
#include <xmmintrin.h>
#define VE_DENORMAL_GUARD_MXCSR 1
#endif
#if defined(VE_DENORMAL_GUARD_MXCSR) && (defined(__i386__) || defined(_M_IX86)) && defined(__GNUC__)
#define VE_DENORMAL_GUARD_X87 1
#endif

class ScopedDenormalGuard {
  public:
#if defined(VE_DENORMAL_GUARD_MXCSR)
    static constexpr unsigned kFlushToZero = 0x8000;      // MXCSR.FTZ
    static constexpr unsigned kDenormalsAreZero = 0x0040; // MXCSR.DAZ
    static constexpr unsigned kRoundingMask = 0x6000;     // MXCSR.RC: 00 is to nearest

    ScopedDenormalGuard() : savedMode(_mm_getcsr()) {
        _mm_setcsr((savedMode & ~kRoundingMask) | kFlushToZero | kDenormalsAreZero);
#if defined(VE_DENORMAL_GUARD_X87)
        __asm__ __volatile__("fnstcw %0" : "=m"(savedControl));
        const unsigned short nearest = static_cast<unsigned short>(savedControl & ~kX87RoundingMask);
        if (nearest != savedControl)
            __asm__ __volatile__("fldcw %0" : : "m"(nearest));
#endif
    }
    ~ScopedDenormalGuard() {
        _mm_setcsr(savedMode);
#if defined(VE_DENORMAL_GUARD_X87)
        __asm__ __volatile__("fldcw %0" : : "m"(savedControl));
#endif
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
#if defined(VE_DENORMAL_GUARD_X87)
    static constexpr unsigned short kX87RoundingMask = 0x0C00; // x87 control word RC: 00 is to nearest
    unsigned short savedControl = 0;
#endif
};
