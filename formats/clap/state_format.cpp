/*
 * Turns a SavedState into a fixed-size byte record and back. encodeState writes each field at its
 * offset and the checksum last, since it covers all bytes before it. decodeState tests magic,
 * version, size and layout before the checksum, then reads into a local copy that reaches the
 * caller once the last value has passed. Numbers are split into bytes by shifts, so the record
 * does not depend on the machine's byte order.
 */
#include "formats/clap/state_format.h"

#include <bit>
#include <cmath>

namespace {

constexpr unsigned char kMagic[4] = {'V', 'E', 's', 't'};
constexpr size_t kChecksumOffset = kStateBytes - 4;

void putU32(unsigned char* at, uint32_t v) {
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
    at[2] = static_cast<unsigned char>(v >> 16);
    at[3] = static_cast<unsigned char>(v >> 24);
}

uint32_t getU32(const unsigned char* at) {
    // Widened before shifting: a byte of 0x80 or more shifted by 24 would not fit a signed int.
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// 32-bit FNV-1a: offset basis 2166136261, prime 16777619.
uint32_t checksum(const unsigned char* data, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

void encodeState(const SavedState& state, unsigned char (&out)[kStateBytes]) {
    for (int i = 0; i < 4; ++i)
        out[i] = kMagic[i];
    putU32(out + 4, kStateFormatVersion);
    putU32(out + 8, kStateBodyBytes);
    putU32(out + 12, static_cast<uint32_t>(state.program));
    putU32(out + 16, kNumParams);
    // Stores the exact bits, so values return unrounded. The last one, index 38, fills bytes
    // 172..175, right before the checksum.
    for (int i = 0; i < kNumParams; ++i)
        putU32(out + 20 + 4 * i, std::bit_cast<uint32_t>(state.values[i]));
    putU32(out + kChecksumOffset, checksum(out, kChecksumOffset));
}

StateError decodeState(const unsigned char* data, size_t size, SavedState& state) {
    // The magic is looked at first, so a foreign record of any length is
    // named as foreign.
    if (data == nullptr || size < 4)
        return StateError::size;
    for (int i = 0; i < 4; ++i)
        if (data[i] != kMagic[i])
            return StateError::magic;
    if (size < kStateHeaderBytes)
        return StateError::size;
    if (getU32(data + 4) != kStateFormatVersion)
        return StateError::version;
    // Comes after the version test, so a longer record of a later version is reported as version,
    // not size. From here on the fixed offsets are within `data`.
    if (size != kStateBytes)
        return StateError::size;
    if (getU32(data + 8) != kStateBodyBytes || getU32(data + 16) != kNumParams)
        return StateError::layout;
    if (getU32(data + kChecksumOffset) != checksum(data, kChecksumOffset))
        return StateError::checksum;

    SavedState read{};
    // Compared unsigned: a stored -1 reads as 4294967295 and is refused.
    const uint32_t program = getU32(data + 12);
    if (program >= kNumPrograms)
        return StateError::program;
    read.program = static_cast<int32_t>(program);
    for (int i = 0; i < kNumParams; ++i) {
        read.values[i] = std::bit_cast<float>(getU32(data + 20 + 4 * i));
        // Every value the plug-in saves is within 0..1 (NaN fails the test too).
        if (!(read.values[i] >= 0.0f && read.values[i] <= 1.0f))
            return StateError::value;
    }
    state = read;
    return StateError::none;
}
