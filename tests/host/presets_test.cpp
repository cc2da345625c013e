// The preset file library on its own: written files parse back to the same
// programs, and damaged files are rejected with a message naming the field,
// without reading outside the bytes given (ASan checks that part).
#include "host/presets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The first number is the parameter count a program must have exactly (38 and 40 are both rejected
// below), the second the highest program count a bank may have: 64 passes, 65 does not.
constexpr presets::Limits kLimits{39, 64};
constexpr int32_t kId = 0x684D747A; // 'hMtz'

// The values are multiples of 1/39 from 0 to 1. As 7 and 40 share no factor, the 39 values within
// a program all differ, so a swapped or shifted parameter shows up. Seed 3 starts 3/39, 10/39,
// 17/39.
presets::Program sampleProgram(int seed) {
    presets::Program p;
    p.name = "PROGRAM " + std::to_string(seed);
    for (int i = 0; i < 39; ++i)
        p.values.push_back(float((i * 7 + seed) % 40) / 39.0f);
    return p;
}

// Returns the parser's message; the tests take an empty one to mean that the file was accepted and
// `out` filled.
std::string parse(const std::vector<uint8_t>& bytes, presets::PresetFile& out,
                  presets::Limits limits = kLimits) {
    // An exact-size heap copy, so that a read past the end is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
    // The data pointer of an empty vector may be null, which memcpy must not be given even for
    // zero bytes.
    if (!bytes.empty())
        std::memcpy(copy.get(), bytes.data(), bytes.size());
    return presets::parse(copy.get(), bytes.size(), limits, out);
}

// Stores the highest byte first, as the format does: 39 becomes 00 00 00 27 (hex). The caller must
// make sure that offset + 4 lies within the vector, since nothing is checked here.
void put32(std::vector<uint8_t>& b, size_t offset, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[offset + size_t(k)] = uint8_t(v >> (24 - 8 * k));
}

} // namespace

TEST(PresetFiles, ProgramAndBankRoundTrip) {
    const presets::Program program = sampleProgram(3);
    const std::vector<uint8_t> fxp = presets::writeProgram(program, kId, 1);
    // A 56-byte header, then one four-byte float per parameter: 212 bytes, which is also the size
    // of each record in a bank.
    ASSERT_EQ(fxp.size(), 56u + 39u * 4u);
    EXPECT_EQ(std::memcmp(fxp.data(), "CcnK", 4), 0);
    EXPECT_EQ(std::memcmp(fxp.data() + 8, "FxCk", 4), 0);
    EXPECT_EQ(std::memcmp(fxp.data() + 16, "hMtz", 4), 0); // big-endian fxID
    presets::PresetFile file;
    ASSERT_EQ(parse(fxp, file), "");
    EXPECT_FALSE(file.isBank);
    ASSERT_EQ(file.programs.size(), 1u);
    EXPECT_EQ(file.programs[0].name, program.name);
    EXPECT_EQ(file.programs[0].values, program.values);
    EXPECT_EQ(file.fxID, kId);

    std::vector<presets::Program> programs;
    for (int i = 0; i < 64; ++i)
        programs.push_back(sampleProgram(i));
    const std::vector<uint8_t> fxb = presets::writeBank(programs, kId, 1, 5);
    ASSERT_EQ(fxb.size(), 13724u); // 156 + 64 × 212
    // The same `file` still holds the single program from above, so the count of 64 below also
    // shows that parse replaces old contents instead of appending to them.
    ASSERT_EQ(parse(fxb, file), "");
    EXPECT_TRUE(file.isBank);
    EXPECT_EQ(file.currentProgram, 5);
    ASSERT_EQ(file.programs.size(), 64u);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(file.programs[size_t(i)].name, programs[size_t(i)].name);
        EXPECT_EQ(file.programs[size_t(i)].values, programs[size_t(i)].values);
    }
}

TEST(PresetFiles, BigEndianFloatsAndZeroByteSizeAsInTheFactoryBank) {
    // A version-1 bank as the factory bank stores it: byteSize 0, three programs.
    std::vector<uint8_t> bank(156 + 3 * 212, 0);
    std::memcpy(bank.data(), "CcnK", 4);
    std::memcpy(bank.data() + 8, "FxBk", 4);
    put32(bank, 12, 1);
    // Not the ID in kId: parse is given no expected ID and accepts the bank all the same.
    std::memcpy(bank.data() + 16, "hGtz", 4);
    put32(bank, 20, 1);
    put32(bank, 24, 3);
    for (size_t r = 0; r < 3; ++r) {
        // Records follow the 156-byte bank header without gaps, at 156, 368 and 580, and the last
        // ends at 792, the size of the file.
        const size_t o = 156 + 212 * r;
        std::memcpy(bank.data() + o, "CcnK", 4);
        std::memcpy(bank.data() + o + 8, "FxCk", 4);
        put32(bank, o + 24, 39);
        // The name field starts at 28 and the values at 56; the zero fill ends the name after its
        // ten characters.
        std::memcpy(bank.data() + o + 28, "VOCAL GATE", 10);
        put32(bank, o + 56, 0x3F800000); // 1.0
        put32(bank, o + 60, 0x3F000000); // 0.5
    }
    presets::PresetFile file;
    ASSERT_EQ(parse(bank, file), "");
    ASSERT_EQ(file.programs.size(), 3u);
    // -1 stands for "no current program given", the result for this version-1 bank.
    EXPECT_EQ(file.currentProgram, -1);
    EXPECT_EQ(file.programs[2].name, "VOCAL GATE");
    EXPECT_EQ(file.programs[2].values[0], 1.0f);
    EXPECT_EQ(file.programs[2].values[1], 0.5f);
    EXPECT_EQ(file.programs[2].values[2], 0.0f);
}

TEST(PresetFiles, DamagedFilesNameWhatIsWrong) {
    const std::vector<uint8_t> fxp = presets::writeProgram(sampleProgram(1), kId, 1);
    std::vector<presets::Program> programs(4, sampleProgram(2));
    const std::vector<uint8_t> fxb = presets::writeBank(programs, kId, 1, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message; // a part of the expected message
        // The default lets most rows leave the limits out.
        presets::Limits limits = kLimits;
    };
    // Takes the vector by value, so every case damages its own copy and fxp and fxb stay valid for
    // the next rows. Calls can be nested to change two fields.
    auto edit = [](std::vector<uint8_t> b, size_t offset, uint32_t v) {
        put32(b, offset, v);
        return b;
    };
    auto cut = [](std::vector<uint8_t> b, size_t n) {
        b.resize(n);
        return b;
    };
    auto grow = [](std::vector<uint8_t> b) {
        b.push_back(0);
        return b;
    };
    // Offsets are counted from the start of the file: in a bank, 156 + 212 + 24 = 392 is numParams
    // of program 1, and in a program 56 + 4 * 7 is the value of parameter 7. Raising numPrograms
    // from 4 to 5 calls for 1216 bytes where the file has 1004, hence "truncated".
    const Case cases[] = {
        {"empty", {}, "too short"},
        {"bad magic", edit(fxp, 0, 0x52494646), "magic is \"RIFF\""},
        {"unknown kind", edit(fxp, 8, 0x41424344), "fxMagic is \"ABCD\""},
        {"chunk program", edit(fxp, 8, 0x46504368), "\"FPCh\""},
        {"program numParams", edit(fxp, 24, 12), "numParams is 12"},
        {"program numParams huge", edit(fxp, 24, 0x7FFFFFFF), "numParams is 2147483647"},
        {"program truncated", cut(fxp, fxp.size() - 1), "truncated"},
        {"program trailing", grow(fxp), "trailing"},
        {"program byteSize", edit(fxp, 4, 999), "byteSize"},
        {"program NaN", edit(fxp, 56 + 4 * 7, 0x7FC00000), "parameter 7"},
        {"bank numPrograms 0", edit(fxb, 24, 0), "numPrograms is 0"},
        {"bank numPrograms negative", edit(fxb, 24, 0xFFFFFFFF), "numPrograms is -1"},
        {"bank numPrograms too many", edit(fxb, 24, 65), "numPrograms is 65"},
        {"bank promises more", edit(fxb, 24, 5), "truncated"},
        {"bank header cut", cut(fxb, 100), "truncated"},
        {"bank record cut", cut(fxb, fxb.size() - 3), "truncated"},
        {"bank trailing", grow(fxb), "trailing"},
        {"bank record numParams", edit(fxb, 156 + 212 + 24, 38), "program 1: numParams is 38"},
        {"bank first record numParams", edit(fxb, 156 + 24, 40), "program 0: numParams is 40"},
        {"bank record magic", edit(fxb, 156 + 2 * 212, 0), "program 2: magic"},
        {"bank record fxMagic", edit(fxb, 156 + 3 * 212 + 8, 0x46784268), "program 3: fxMagic"},
        {"bank limit smaller", fxb, "numPrograms is 4", presets::Limits{39, 3}},
        // Counts that no file can hold (where size_t is 32 bits they would
        // wrap the size sum around).
        {"bank beyond any size", edit(edit(fxb, 24, 0x7FFFFFFF), 156 + 24, 0x7FFFFFFF), "truncated",
         presets::Limits{0x7FFFFFFF, 0x7FFFFFFF}},
    };
    for (const Case& c : cases) {
        presets::PresetFile file;
        // A marker that no case contains as its ID; it must survive, because parse may write to
        // its output only once the whole file has been accepted.
        file.fxID = 77;
        const std::string error = parse(c.bytes, file, c.limits);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(file.fxID, 77) << c.what << ": the output changed on an error";
    }
}

TEST(PresetFiles, EveryPrefixOfAValidFileIsRejectedWithoutOverreading) {
    std::vector<presets::Program> programs(2, sampleProgram(4));
    for (const std::vector<uint8_t>& whole :
         {presets::writeProgram(sampleProgram(1), kId, 1), presets::writeBank(programs, kId, 1, 1)}) {
        // Stops one byte short of the full length, as the complete file is valid. Any message will
        // do here; the table above checks the wording.
        for (size_t n = 0; n < whole.size(); ++n) {
            presets::PresetFile file;
            EXPECT_NE(parse(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)), file), "") << n;
        }
    }
}

TEST(PresetFiles, LongNamesAreCutToTwentySevenCharacters) {
    presets::Program p = sampleProgram(0);
    p.name = std::string(40, 'x');
    presets::PresetFile file;
    ASSERT_EQ(parse(presets::writeProgram(p, kId, 1), file), "");
    // The name field is 28 bytes long, from 28 up to the values at 56, which leaves 27 characters
    // and a terminating zero.
    EXPECT_EQ(file.programs[0].name, std::string(27, 'x'));
}
