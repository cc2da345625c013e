// Four-character codes as 32-bit numbers, the first character in the most
// significant byte ("CcnK" -> 0x43636e4b): the magic numbers of the bank
// format, the VST 2 record and the vendor-specific requests.
#pragma once

#include <cstdint>

constexpr int32_t fourCharCode(const char (&c)[5]) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
                                static_cast<uint32_t>(static_cast<unsigned char>(c[3])));
}
