// The saved-state record: what a later version relies on (layout, version
// field), and every way a damaged or foreign record is refused without
// touching the values it would have replaced.
#include "formats/clap/state_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A valid record for the cases to start from. With 39 parameters the values climb in steps of 1/38
// from 0 to 1, so neighbours differ and a value stored in the wrong place shows.
SavedState sampleState() {
    SavedState state{};
    state.program = 9;
    for (int i = 0; i < kNumParams; ++i)
        state.values[i] = static_cast<float>(i) / 38.0f;
    state.values[12] = 1.0f; // the ends of the range are values like any other
    state.values[13] = 0.0f;
    return state;
}

std::vector<unsigned char> encoded(const SavedState& state) {
    unsigned char bytes[kStateBytes];
    encodeState(state, bytes);
    // Two pointers select the vector's range constructor, which copies the array before it goes
    // out of scope.
    return {bytes, bytes + kStateBytes};
}

// The 32-bit FNV-1a hash: XOR with the byte first, then multiply, wrapping modulo 2^32. It is
// computed here apart from the encoder and must agree with the decoder's checksum, or resealed
// records could fail for the wrong reason.
uint32_t fnv1a(const unsigned char* data, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

// Lowest byte first on any machine: 160 becomes a0 00 00 00. The four bytes from `at` on must
// already exist, as the vector is not grown.
void putU32(std::vector<unsigned char>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Rewrites the checksum so that only the field a case changed is wrong.
void reseal(std::vector<unsigned char>& bytes) {
    // The checksum is the record's last four bytes, 176 to 179, and covers the 176 before it.
    putU32(bytes, kStateBytes - 4, fnv1a(bytes.data(), kStateBytes - 4));
}

// Five fields of 4 bytes make 20, the 39 values 156 and the checksum 4, together 180. The body
// size of 164 counts program, parameter count and values: 4 + 4 + 156.
TEST(StateFormat, RecordLayoutIsVersionOneLittleEndian) {
    SavedState state = sampleState();
    state.values[12] = 1.5f; // written as it is (reading refuses it)
    const std::vector<unsigned char> bytes = encoded(state);
    ASSERT_EQ(bytes.size(), 180u);
    EXPECT_EQ(std::memcmp(bytes.data(), "VEst", 4), 0);
    EXPECT_EQ(bytes[4], 1);   // version
    EXPECT_EQ(bytes[8], 164); // body size
    EXPECT_EQ(bytes[12], 9);  // program
    EXPECT_EQ(bytes[16], 39); // parameter count
    uint32_t bits = 0;
    // Value 12 starts at byte 20 + 48 = 68. Shifting the bytes together tests the record's byte
    // order without relying on the machine's own.
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(bytes[20 + 4 * 12 + i]) << (8 * i);
    EXPECT_EQ(std::bit_cast<float>(bits), 1.5f);
}

TEST(StateFormat, RoundTripKeepsEveryBit) {
    const SavedState original = sampleState();
    const std::vector<unsigned char> bytes = encoded(original);
    SavedState read{};
    ASSERT_EQ(decodeState(bytes.data(), bytes.size(), read), StateError::none);
    EXPECT_EQ(read.program, original.program);
    // Comparing bytes is stricter than comparing floats, for which 0.0 and -0.0 are equal.
    EXPECT_EQ(std::memcmp(read.values, original.values, sizeof read.values), 0);
}

TEST(StateFormat, DamagedOrForeignRecordsAreRefusedAndChangeNothing) {
    struct Case {
        const char* what;
        // A plain function pointer suffices, since the lambdas below capture nothing.
        void (*damage)(std::vector<unsigned char>&);
        StateError expected;
    };
    const Case cases[] = {
        {"empty", [](std::vector<unsigned char>& b) { b.clear(); }, StateError::size},
        {"cut in the header", [](std::vector<unsigned char>& b) { b.resize(8); }, StateError::size},
        {"cut in the values", [](std::vector<unsigned char>& b) { b.resize(100); }, StateError::size},
        {"one byte missing", [](std::vector<unsigned char>& b) { b.pop_back(); }, StateError::size},
        {"one byte too many", [](std::vector<unsigned char>& b) { b.push_back(0); }, StateError::size},
        {"another plug-in's magic", [](std::vector<unsigned char>& b) { b[0] = 'X'; }, StateError::magic},
        {"a text file",
         [](std::vector<unsigned char>& b) {
             // Six bytes are also too few for a record, yet the expected error is magic: the
             // decoder has to look at the first bytes before it judges the length.
             b.assign({'<', '?', 'x', 'm', 'l', ' '});
         },
         StateError::magic},
        {"a later version",
         [](std::vector<unsigned char>& b) {
             putU32(b, 4, 2);
             reseal(b);
         },
         StateError::version},
        {"version 0",
         [](std::vector<unsigned char>& b) {
             putU32(b, 4, 0);
             reseal(b);
         },
         StateError::version},
        {"body size changed",
         [](std::vector<unsigned char>& b) {
             // 160 is the body size that 38 parameters would have (4 + 4 + 152), while the record
             // still holds 39.
             putU32(b, 8, 160);
             reseal(b);
         },
         StateError::layout},
        {"parameter count changed",
         [](std::vector<unsigned char>& b) {
             // The reverse of the case above: the count disagrees with a body size that is still
             // right.
             putU32(b, 16, 38);
             reseal(b);
         },
         StateError::layout},
        {"a flipped bit in a value", [](std::vector<unsigned char>& b) { b[60] ^= 0x10; },
         StateError::checksum},
        {"a flipped bit in the checksum", [](std::vector<unsigned char>& b) { b[178] ^= 0x01; },
         StateError::checksum},
        {"program 64",
         [](std::vector<unsigned char>& b) {
             putU32(b, 12, 64);
             reseal(b);
         },
         StateError::program},
        {"program -1",
         [](std::vector<unsigned char>& b) {
             // These are the bits of -1 as a signed 32-bit integer, so the range is tested below
             // its start too.
             putU32(b, 12, 0xffffffffu);
             reseal(b);
         },
         StateError::program},
        {"a NaN value",
         [](std::vector<unsigned char>& b) {
             // Comparisons with NaN are false, so a check that only asks whether a value is below
             // 0 or above 1 would let it pass.
             putU32(b, 20 + 4 * 5, std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN()));
             reseal(b);
         },
         StateError::value},
        {"an infinite value",
         [](std::vector<unsigned char>& b) {
             // Index 38 is the last value, at bytes 172 to 175, right before the checksum; a loop
             // that stops one short would miss it.
             putU32(b, 20 + 4 * 38, std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity()));
             reseal(b);
         },
         StateError::value},
        // Values out of range, even finite ones, with a valid checksum: a
        // compressor ratio of -1e30 would reach the engine.
        {"a value below 0",
         [](std::vector<unsigned char>& b) {
             putU32(b, 20 + 4 * 12, std::bit_cast<uint32_t>(-1e30f));
             reseal(b);
         },
         StateError::value},
        {"a value just above 1",
         [](std::vector<unsigned char>& b) {
             // The next float after 1, about 1.00000012, so the upper limit is exact and has no
             // tolerance.
             putU32(b, 20 + 4 * 37, std::bit_cast<uint32_t>(std::nextafter(1.0f, 2.0f)));
             reseal(b);
         },
         StateError::value},
    };
    for (const Case& c : cases) {
        // The cases share the checks below, so a failure needs the case's name to be told apart.
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = encoded(sampleState());
        c.damage(bytes);
        // The target holds nothing the sample does: program 3 against 9, and 0.25 lies between
        // 9/38 and 10/38. Even one value copied before the refusal would therefore show.
        SavedState target{};
        target.program = 3;
        for (float& v : target.values)
            v = 0.25f;
        const SavedState before = target;
        EXPECT_EQ(decodeState(bytes.data(), bytes.size(), target), c.expected);
        EXPECT_EQ(std::memcmp(&target, &before, sizeof target), 0);
    }
}

} // namespace
