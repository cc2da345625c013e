// The sections of the chain as the kernel runs them: each one processes a
// chunk of up to kChunk samples (engine units, in place) on its own fields
// of the state and counts its signal and clip lights. The tests call the
// same functions, also one sample at a time.
//
// Arithmetic: every value the engine keeps is a 32-bit float and every
// expression is evaluated in double (see internal.h). The sections copy
// their fields into double locals for the length of a chunk and round with
// stored() exactly where the value is kept; helper terms that only
// abbreviate part of an expression stay in double.
//
// Time constants at 44.1 kHz (a per-sample factor p, or a one-pole
// y = (N y + x) / (N + 1) with p = N / (N + 1), decays by 1/e in
// -1 / ln p samples):
//   factor / pole             samples     time        where
//   0.9995                    2000        45 ms       release factor at setting 0 (gate, compressor)
//   0.999999                  1000000     23 s        release factor at setting 1
//   A / (A + 1), A = 0..150   0..151      0..3.4 ms   gate attack
//   800 / 801                 801         18 ms       compressor attack at 800
//   5000 / 5001               5001        113 ms      automatic compressor's reduction
//   3000 / 3001               3001        68 ms       drive envelope
//   500 / 501                 501         11 ms       drive low-pass; de-ess rate rising at a crossing
//   600 / 601                 601         14 ms       drive low-pass level
//   900 / 901                 901         20 ms       de-ess rate falling between crossings
//   6000 / 6001               6001        136 ms      refresh peak falling
//   F / (F + 1), F = length   F + 1                   equalizer stages and band filter
// At another rate the same times and frequencies come from the table in
// engine/rate.cpp: engineApplySettingsAtRate writes them into the settings'
// fields and the sections read the fixed ones from the EngineRate they are
// given (none: the values above).
#pragma once

#include "engine/engine.h"
#include "engine/internal.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__)
#define VE_ALWAYS_INLINE inline __attribute__((always_inline))
#define VE_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#else
#define VE_ALWAYS_INLINE inline
#define VE_ALWAYS_INLINE_LAMBDA
#endif

namespace engine_detail {

// The longest run of samples one section call processes.
constexpr int32_t kChunk = 512;

// Two doubles side by side: the two channels of one sample, or one
// channel's value for two successive samples. Vector arithmetic is the same
// IEEE arithmetic per lane, so the results are the bits of the scalar code;
// it halves the instructions.
using Stereo = double __attribute__((vector_size(16)));
using StereoFloat = float __attribute__((vector_size(8)));
using StereoMask = long long __attribute__((vector_size(16)));
using Float4 = float __attribute__((vector_size(16)));
using Mask4 = int __attribute__((vector_size(16)));

constexpr double kEps = kEpsilon;

// Rounds to a 32-bit float and back: the value as the engine keeps it.
// (With SSE2 both conversions in one register: the compiler would convert
// into a fresh register and clear it first, one instruction more.)
VE_ALWAYS_INLINE double stored(double v) {
#if defined(__SSE2__) && defined(__GNUC__)
    __asm__("cvtsd2ss %0, %0\n\tcvtss2sd %0, %0" : "+x"(v));
    return v;
#else
    return static_cast<float>(v);
#endif
}
VE_ALWAYS_INLINE Stereo stored(Stereo v) {
#if defined(__SSE2__)
    return reinterpret_cast<Stereo>(_mm_cvtps_pd(_mm_cvtpd_ps(reinterpret_cast<__m128d>(v))));
#else
    return __builtin_convertvector(__builtin_convertvector(v, StereoFloat), Stereo);
#endif
}

// Whether a double v, given as its bits, rounds to a float far from a tie:
// the 29 bits a float drops are not within 8 units of 0x10000000 (the
// midpoint between two floats; tested on those bits times 8, which shifts
// the others out), and |v| is at least the magnitude floor (given as the
// bits of a positive double shifted left by one, which is |v| compared as an
// integer). With a floor of at least 2^-125 the value and anything within a
// few units of it round as normal floats (no flushing, no subnormal
// rounding). Above the float range everything within a few units rounds to
// the same infinity (the overflow threshold is a midpoint like the others),
// and a NaN or an infinity comes out of the multiplication as out of the
// division.
constexpr uint64_t kTwoPowMinus125 = uint64_t{1023 - 125} << 53;
VE_ALWAYS_INLINE bool roundsClearOfTies(uint64_t bits, uint64_t floor) {
    return static_cast<uint32_t>(static_cast<uint32_t>(bits) * 8u - 0x7fffffc0u) > 128u &&
           (bits << 1) >= floor;
}
VE_ALWAYS_INLINE uint64_t bitsOf(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The switches tested on the settings' bits: a float is 1.0 exactly when its
// bits are those of 1.0f, and it is not 0.0 exactly when its bits other than
// the sign are not all clear (a NaN is not 0). One integer test each, where a
// comparison of floats takes a load and tests of two flags.
VE_ALWAYS_INLINE uint32_t bitsOf(const float& v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
VE_ALWAYS_INLINE bool isOne(const float& v) {
    return bitsOf(v) == 0x3f800000u;
}
VE_ALWAYS_INLINE bool isNonZero(const float& v) {
    return (bitsOf(v) & 0x7fffffffu) != 0;
}

// stored(x / d) for a divisor d with r = 1 / d (rounded to double), by a
// multiplication where that gives the same float. (Round to nearest, as the
// block's floating-point mode sets.) Both q = x r and the quotient rounded
// to double lie within 3.0000001 units in the last place of q from each
// other, so when q rounds clear of ties both round to the same float.
// Anything else (about one sample in 2^25, zero and tiny values) divides.
// The multiplication has a fraction of the division's latency, and these
// divisions sit on the sections' recurrences.
VE_ALWAYS_INLINE double storedQuotient(double x, double d, double r) {
    const double q = x * r;
    if (roundsClearOfTies(bitsOf(q), kTwoPowMinus125))
        return stored(q);
    return stored(x / d);
}

// stored(x / d + c) the same way. With y = q + c (rounded) and |y| >= 2 |c|
// (so no cancellation: |q| <= 1.5 |y| (1 + 2^-53)), the quotient's error is
// under 4.6 units in the last place of y, and the two roundings of the sums
// add at most 1.5: under 8 units of y apart, so y rounding clear of ties
// rounds to the float of the division's sum. (The floor folds to a constant
// for a constant c.)
VE_ALWAYS_INLINE double storedQuotientPlus(double x, double d, double r, double c) {
    const double q = x * r;
    const double y = q + c;
    const uint64_t cancel = bitsOf(2.0 * std::fabs(c)) << 1;
    if (roundsClearOfTies(bitsOf(y), cancel > kTwoPowMinus125 ? cancel : kTwoPowMinus125))
        return stored(y);
    return stored(x / d + c);
}

// storedQuotient for a dividend whose last term is kEps (x = s + kEps for
// a double s): with kEps above 2^-17, either |s| is under half of it and x
// above the other half, or both terms are at least 2^-18 and x is a multiple
// of 2^-70. So x is 0 or at least 2^-70 in magnitude, whatever s is, a
// quotient by d < 2^40 is far above the float range's bottom, and the tie
// test alone decides.
VE_ALWAYS_INLINE double storedQuotientOfSumWithEps(double x, double d, double r) {
    const double q = x * r;
    if (roundsClearOfTies(bitsOf(q), 0))
        return stored(q);
    return stored(x / d);
}

// The sum of two stored values, in double.
VE_ALWAYS_INLINE double sum(float a, float b) {
    return static_cast<double>(a) + b;
}

VE_ALWAYS_INLINE Stereo broadcast(double v) {
    return Stereo{v, v};
}

VE_ALWAYS_INLINE Stereo magnitude(Stereo v) {
    return reinterpret_cast<Stereo>(reinterpret_cast<StereoMask>(v) &
                                    ~reinterpret_cast<StereoMask>(broadcast(-0.0)));
}

// a > b ? a : c without a branch (for choices the signal makes at random,
// where a branch would often be mispredicted).
// (Written out with SSE2: the intrinsics clear the upper lanes at every
// step, which costs more instructions than the choice itself.)
VE_ALWAYS_INLINE double greaterOr(double a, double b, double c) {
#if defined(__SSE2__) && defined(__GNUC__)
    double mask = b;
    __asm__("cmpltsd %[a], %[m]\n\t" // m = b < a: all ones, else 0 (also for NaN)
            "andpd %[m], %[a]\n\t"   // a where set
            "andnpd %[c], %[m]\n\t"  // c where not
            "orpd %[a], %[m]"
            : [m] "+x"(mask), [a] "+x"(a)
            : [c] "x"(c));
    return mask;
#elif defined(__SSE2__)
    const __m128d va = _mm_set_sd(a);
    const __m128d mask = _mm_cmpgt_sd(va, _mm_set_sd(b));
    return _mm_cvtsd_f64(_mm_or_pd(_mm_and_pd(mask, va), _mm_andnot_pd(mask, _mm_set_sd(c))));
#else
    return a > b ? a : c;
#endif
}

// The part of x above t, 0 at or below it (or for NaN): stored(x - t) is
// positive exactly when x > t, so the larger of it and 0 is the same value.
// (maxsd returns its source, here 0, for a NaN and for two zeros, and
// otherwise the larger: the same choice in one instruction.)
VE_ALWAYS_INLINE double overshoot(double x, double t) {
#if defined(__SSE2__) && defined(__GNUC__)
    double over = stored(x - t);
    __asm__("maxsd %1, %0" : "+x"(over) : "x"(0.0));
    return over;
#else
    const double over = stored(x - t);
    return over > 0.0 ? over : 0.0;
#endif
}

// Per lane: where mask is set a, elsewhere b (no branch).
VE_ALWAYS_INLINE Stereo select(StereoMask mask, Stereo a, Stereo b) {
    return reinterpret_cast<Stereo>((mask & reinterpret_cast<StereoMask>(a)) |
                                    (~mask & reinterpret_cast<StereoMask>(b)));
}

// Whether both lanes of x are non-zero and both of v finite. (With SSE2 in
// one mask move: the lane-wise test compiles to two lane extractions.)
VE_ALWAYS_INLINE bool nonZeroAndFinite(Stereo x, Stereo v) {
#if defined(__SSE2__)
    const __m128d nonZero = _mm_cmpneq_pd(reinterpret_cast<__m128d>(x), _mm_setzero_pd());
    const __m128d finite = _mm_cmple_pd(reinterpret_cast<__m128d>(magnitude(v)), _mm_set1_pd(DBL_MAX));
    return _mm_movemask_pd(_mm_and_pd(nonZero, finite)) == 3;
#else
    const StereoMask plain = (x != 0.0) & (magnitude(v) <= DBL_MAX);
    return (plain[0] & plain[1]) != 0;
#endif
}

// Two successive samples of a channel, and their store as 32-bit floats
// (one 64-bit move and one conversion each).
VE_ALWAYS_INLINE Stereo load2(const float* p) {
#if defined(__SSE2__)
    return reinterpret_cast<Stereo>(
        _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))));
#else
    return Stereo{p[0], p[1]};
#endif
}
VE_ALWAYS_INLINE void store2(float* p, Stereo v) {
#if defined(__SSE2__)
    const __m128 f = _mm_cvtpd_ps(reinterpret_cast<__m128d>(v));
    std::memcpy(p, &f, 2 * sizeof(float));
#else
    p[0] = static_cast<float>(v[0]);
    p[1] = static_cast<float>(v[1]);
#endif
}
VE_ALWAYS_INLINE Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
VE_ALWAYS_INLINE void store4(float* p, Float4 v) {
    std::memcpy(p, &v, sizeof v);
}

// Both channels of one sample rounded to 32-bit floats and stored (with
// SSE2 both rounded in one conversion).
VE_ALWAYS_INLINE void output(float& left, float& right, Stereo y) {
#if defined(__SSE2__)
    const __m128 f = _mm_cvtpd_ps(reinterpret_cast<__m128d>(y));
    _mm_store_ss(&left, f);
    _mm_store_ss(&right, _mm_shuffle_ps(f, f, 1));
#else
    left = static_cast<float>(y[0]);
    right = static_cast<float>(y[1]);
#endif
}

// The sum of four lanes, and whether every lane (any lane) of a comparison is
// set. (With SSE2 two shuffles and additions, or one mask move: the lane by
// lane forms compile to four extractions.)
VE_ALWAYS_INLINE int32_t sumLanes(Mask4 v) {
#if defined(__SSE2__)
    __m128i x = reinterpret_cast<__m128i>(v);
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4e)); // lanes 2 3 0 1
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xb1)); // lanes 1 0 3 2
    return _mm_cvtsi128_si32(x);
#else
    return v[0] + v[1] + v[2] + v[3];
#endif
}
VE_ALWAYS_INLINE bool allLanes(Mask4 v) {
#if defined(__SSE2__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(v)) == 15;
#else
    return (v[0] & v[1] & v[2] & v[3]) != 0;
#endif
}

// A light's counter grows by 1.0 per counted sample. Adding the number of
// events at once gives the same float while the sum stays within 2^24 (the
// counters are whole numbers); beyond that it adds them one at a time.
// The events are those of one chunk (0 to kChunk samples counted), so a
// counter from +0 to 2^24 - kChunk (as bits: those floats are the bit
// patterns up to that one's) takes them at once without the exact test.
constexpr uint32_t kCountsAtOnceBits = 0x4b7ffe00u; // 16776704.0f = 2^24 - 512
static_assert(kChunk == 512);
VE_ALWAYS_INLINE void addCount(float& counter, int32_t events) {
    assert(events >= 0 && events <= kChunk);
    uint32_t bits;
    std::memcpy(&bits, &counter, sizeof bits);
    if (bits <= kCountsAtOnceBits) [[likely]] {
        counter += static_cast<float>(events);
        return;
    }
    // No events leave the counter as it is (adding +0 would turn a -0 into +0).
    if (events > 0 && counter >= 0.0f && counter <= 16777216.0f - static_cast<float>(events)) {
        counter += static_cast<float>(events);
        return;
    }
    for (int32_t i = 0; i < events; ++i)
        counter += 1.0f;
}

// Samples with |a| or |b| above level.
VE_ALWAYS_INLINE int32_t countEitherAbove(const float* a, const float* b, int32_t n, double level) {
    const float bound = static_cast<float>(level); // the levels are whole numbers, exact as floats
    const Float4 bounds{bound, bound, bound, bound};
    const Mask4 sign{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    Mask4 counts{};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Float4 x = reinterpret_cast<Float4>(reinterpret_cast<Mask4>(load4(a + i)) & ~sign);
        const Float4 y = reinterpret_cast<Float4>(reinterpret_cast<Mask4>(load4(b + i)) & ~sign);
        counts -= (x > bounds) | (y > bounds); // a set lane is -1
    }
    int32_t count = sumLanes(counts);
    for (; i < n; ++i)
        count += std::fabs(a[i]) > level || std::fabs(b[i]) > level;
    return count;
}
// Samples with |x| above level.
inline int32_t countAbove(const float* x, int32_t n, double level) {
    return countEitherAbove(x, x, n, level);
}
// Each sample's (l + r) / 2 + offset (in double) rounded to a float into
// mean, and the number of samples whose value is above the signal level in
// magnitude. (An offset of -0 leaves every mean as it is; +0 would turn a -0
// into +0.)
VE_ALWAYS_INLINE int32_t storeMeans(const float* left, const float* right, float* mean, int32_t n,
                                    double offset) {
    const Float4 level{4096.0f, 4096.0f, 4096.0f, 4096.0f};
    const Mask4 sign{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    Mask4 counts{};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const StereoFloat a =
            __builtin_convertvector((load2(left + i) + load2(right + i)) / 2.0 + offset, StereoFloat);
        const StereoFloat b =
            __builtin_convertvector((load2(left + i + 2) + load2(right + i + 2)) / 2.0 + offset, StereoFloat);
        const Float4 m = __builtin_shufflevector(a, b, 0, 1, 2, 3);
        store4(mean + i, m);
        counts -= reinterpret_cast<Float4>(reinterpret_cast<Mask4>(m) & ~sign) > level;
    }
    int32_t count = sumLanes(counts);
    for (; i < n; ++i) {
        mean[i] = static_cast<float>(sum(left[i], right[i]) / 2.0 + offset);
        count += std::fabs(mean[i]) > kSignalLevel;
    }
    return count;
}

// The means (l + r) / 2 of four samples rounded to floats (the values
// storeMeans gives with an offset of -0), in single precision: double carries more than twice a float's
// precision and two bits, so the sum rounded to double and then to a float is the float sum; halving is exact
// down to the normal range, and below it the sum was exact (a multiple of 2^-149 under 2^-125) and is rounded
// once either way.
VE_ALWAYS_INLINE Float4 halfSums(Float4 a, Float4 b) {
    const Float4 half{0.5f, 0.5f, 0.5f, 0.5f};
    return (a + b) * half;
}
VE_ALWAYS_INLINE Float4 magnitude(Float4 v) {
    const Mask4 sign{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    return reinterpret_cast<Float4>(reinterpret_cast<Mask4>(v) & ~sign);
}

// The sections. Each reads its settings and memories from the state at the
// start and writes them back at the end.
void gateChunk(float* left, float* right, int32_t n, EngineState* s, const EngineRate* rate = nullptr);
// The compressor; monitor receives the monitor signal (the sidechain output
// or 0.33 x the de-ess detector) when the sidechain is on.
void compressorChunk(float* left, float* right, float* monitor, int32_t n, EngineState* s,
                     EngineRate* rate = nullptr);
// The compressor's detectors on its input s0, each sample's detector value to d.
void sidechainChunk(const float* s0, float* d, int32_t n, EngineState* s);
void deEssChunk(const float* s0, float* d, int32_t n, EngineState* s, EngineRate* rate = nullptr);
void driveChunk(float* left, float* right, int32_t n, EngineState* s, const EngineRate* rate = nullptr);
void refreshChunk(float* left, float* right, int32_t n, EngineState* s, EngineRate* rate = nullptr);

// Bends one channel beyond +-e towards the axis: x -/+ b (|x| - e)^2 / 32768.
// (q is a subexpression here, not a stored value: with e = 0 and b = 1,
// 32767 comes out just under 1.) Both lanes at once, without branches (the
// signal crosses +-e all the time, so a branch would often be mispredicted):
// a lane above e gets x - b q; one below -e (and not above e, which a
// negative e allows) gets x + b q; any other is returned as it is.
//
// |x| - e is positive exactly where x > e or x < -e (the difference of two
// distinct floats is never rounded to 0), and x - (-t) is x + t, so that is
// x minus b q, its sign flipped where x is not above e, or minus +0 where
// no bound is passed (x - +0 is x, -0 and NaN included). (Only a NaN b q,
// from an infinite x that the chain's bounded gains never produce, would
// come out with the other sign.)
VE_ALWAYS_INLINE Stereo driveShape(Stereo x, Stereo e, double b) {
    const Stereo over = magnitude(x) - e;
    const Stereo q = over * over / 32768.0;
    const StereoMask flip = ~(x > e) & reinterpret_cast<StereoMask>(broadcast(-0.0));
    const StereoMask bend = (reinterpret_cast<StereoMask>(b * q) ^ flip) & (over > 0.0);
    return stored(x - reinterpret_cast<Stereo>(bend));
}
// The same with one e for both lanes.
VE_ALWAYS_INLINE Stereo driveShape(Stereo x, double e, double b) {
    return driveShape(x, broadcast(e), b);
}
// One equalizer over a chunk, with its signal and clip lights. The signal
// light tests the mean of the input plus signalOffset: equalizer 1's test
// includes epsilon (kEq1SignalOffset), equalizer 2's does not.
using EqChunkRoutine = void (*)(float* left, float* right, int32_t frames, EqualizerState* equalizer,
                                double signalOffset);
constexpr double kEq1SignalOffset = kEps;
constexpr double kEq2SignalOffset = 0.0;
// The routine for a mode number (see eqRoutineIndex).
EqChunkRoutine eqRoutine(float mode);

} // namespace engine_detail
