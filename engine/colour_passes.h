// Small vector steps of the drive and refresh passes.
#pragma once

#include "engine/sections.h"

#include <cstddef>

namespace engine_detail {

// Four floats as two pairs of doubles, in order. (With SSE2 one move and
// two conversions: GCC converts the upper pair one float at a time.)
VE_ALWAYS_INLINE void doubles(Float4 v, Stereo& low, Stereo& high) {
#if defined(__SSE2__)
    const __m128 f = reinterpret_cast<__m128>(v);
    low = reinterpret_cast<Stereo>(_mm_cvtps_pd(f));
    high = reinterpret_cast<Stereo>(_mm_cvtps_pd(_mm_movehl_ps(f, f)));
#else
    low = Stereo{v[0], v[1]};
    high = Stereo{v[2], v[3]};
#endif
}

// Two pairs of doubles rounded to four floats, in order. (With SSE2 two
// conversions and one move: through GCC's vector conversion each half is
// cleared and moved on its own.)
VE_ALWAYS_INLINE Float4 floats(Stereo low, Stereo high) {
#if defined(__SSE2__)
    return reinterpret_cast<Float4>(_mm_movelh_ps(_mm_cvtpd_ps(reinterpret_cast<__m128d>(low)),
                                                  _mm_cvtpd_ps(reinterpret_cast<__m128d>(high))));
#else
    return Float4{static_cast<float>(low[0]), static_cast<float>(low[1]), static_cast<float>(high[0]),
                  static_cast<float>(high[1])};
#endif
}

// Two float fields of the state that lie side by side (the first at byte
// offset `offset`), read as a pair of doubles in one load and conversion,
// and stored from one (each lane rounded to a float).
// (With SSE2 through load2 and store2: GCC splits a generic vector
// conversion of two loaded floats into two scalar ones.)
VE_ALWAYS_INLINE Stereo loadFieldPair(const EngineState* s, size_t offset) {
#if defined(__SSE2__)
    return load2(reinterpret_cast<const float*>(reinterpret_cast<const char*>(s) + offset));
#else
    float v[2];
    std::memcpy(v, reinterpret_cast<const char*>(s) + offset, sizeof v);
    return Stereo{v[0], v[1]};
#endif
}
VE_ALWAYS_INLINE void storeFieldPair(EngineState* s, size_t offset, Stereo v) {
#if defined(__SSE2__)
    store2(reinterpret_cast<float*>(reinterpret_cast<char*>(s) + offset), v);
#else
    const float f[2] = {static_cast<float>(v[0]), static_cast<float>(v[1])};
    std::memcpy(reinterpret_cast<char*>(s) + offset, f, sizeof f);
#endif
}

// A light's count over a chunk, per lane of the four-at-a-time steps: the
// samples counted one at a time (the tail of a chunk) go to lane 0.
VE_ALWAYS_INLINE void addToLane0(Mask4& lanes, int32_t count) {
    lanes += Mask4{count, 0, 0, 0};
}

// The lane sums of two light counts (each lane holds the count of its
// lane's samples). (With SSE2 both in one set of shuffles and additions,
// the two results side by side.)
struct CountPair {
#if defined(__SSE2__)
    __m128i lanes; // the first count in lane 0, the second in lane 1
#else
    int32_t first, second;
#endif
};
VE_ALWAYS_INLINE CountPair countPair(Mask4 first, Mask4 second) {
#if defined(__SSE2__)
    const __m128i a = reinterpret_cast<__m128i>(first), b = reinterpret_cast<__m128i>(second);
    const __m128i t =
        _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b)); // a0+a2 b0+b2 a1+a3 b1+b3
    return {_mm_add_epi32(t, _mm_shuffle_epi32(t, 0x4e))};                 // a b a b
#else
    return {sumLanes(first), sumLanes(second)};
#endif
}
// The same with the counts of tail samples added (when there are any).
VE_ALWAYS_INLINE CountPair countPair(Mask4 first, Mask4 second, int32_t firstTail, int32_t secondTail) {
#if defined(__SSE2__)
    CountPair counts = countPair(first, second);
    if ((firstTail | secondTail) != 0)
        counts.lanes = _mm_add_epi32(
            counts.lanes, _mm_unpacklo_epi32(_mm_cvtsi32_si128(firstTail), _mm_cvtsi32_si128(secondTail)));
    return counts;
#else
    return {sumLanes(first) + firstTail, sumLanes(second) + secondTail};
#endif
}

// Adds the two counts of a chunk to two light counters that lie side by
// side in the state (the first at byte offset `offset`), as addCount does
// for each: while neither counter's bits are above kCountsAtOnceBits (their
// bits or-ed together are not, so neither is, and neither is negative) both
// take their counts at once, as two single-precision sums in one addition.
VE_ALWAYS_INLINE void addCountPair(EngineState* s, size_t offset, CountPair counts) {
    char* const at = reinterpret_cast<char*>(s) + offset;
    uint32_t first, second; // the bits, each read alone (the test then needs no shifts)
    std::memcpy(&first, at, sizeof first);
    std::memcpy(&second, at + sizeof first, sizeof second);
#if defined(__SSE2__)
    if ((first | second) <= kCountsAtOnceBits) [[likely]] {
        const __m128 counters = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
        _mm_storel_pi(reinterpret_cast<__m64*>(at), _mm_add_ps(counters, _mm_cvtepi32_ps(counts.lanes)));
        return;
    }
    const int32_t firstCount = _mm_cvtsi128_si32(counts.lanes);
    const int32_t secondCount = _mm_cvtsi128_si32(_mm_shuffle_epi32(counts.lanes, 1));
#else
    const int32_t firstCount = counts.first, secondCount = counts.second;
#endif
    float counters[2];
    std::memcpy(counters, at, sizeof counters);
    addCount(counters[0], firstCount);
    addCount(counters[1], secondCount);
    std::memcpy(at, counters, sizeof counters);
}

} // namespace engine_detail
