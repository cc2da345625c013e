// The block guard flushes subnormal results and operands and restores the caller's mode.
#include "engine/denormals.h"

#include <gtest/gtest.h>

#include <limits>

#if defined(VE_DENORMAL_GUARD_MXCSR)
TEST(ScopedDenormalGuard, FlushesInsideAndRestoresAfter) {
    const unsigned before = _mm_getcsr();
    volatile float tiny = std::numeric_limits<float>::min(); // smallest normal
    volatile float half = 0.5f;
    EXPECT_GT(tiny * half, 0.0f) << "subnormal result without the guard";
    {
        ScopedDenormalGuard guard;
        EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
        EXPECT_EQ(tiny * half, 0.0f);
        volatile float sub = std::numeric_limits<float>::denorm_min();
        volatile float one = 1.0f;
        EXPECT_EQ(sub * one, 0.0f) << "subnormal operand read as zero";
        { ScopedDenormalGuard nested; }
        EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
    }
    constexpr unsigned kStatusFlags = 0x3F; // sticky exception flags raised by the arithmetic above
    EXPECT_EQ(_mm_getcsr() & ~kStatusFlags, before & ~kStatusFlags);
    EXPECT_GT(tiny * half, 0.0f);
}
#endif
