// The factory bank: the committed file is what the generator writes from the
// factory program table, the binary carries exactly that file, and the loader
// reads banks of any shape without reading past their end.
#include "platform/platform.h"
#include "plugin/factory_bank.h"
#include "tools/factory_bank/bank_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Binary mode matters where text mode would translate line endings and change the bytes. A file
// that cannot be opened gives an empty vector, which the callers' size checks then report.
std::vector<unsigned char> committedBank() {
    std::ifstream file(VE_FACTORY_BANK_PATH, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Each byte is widened to unsigned before the shift, since a high first byte would otherwise be
// shifted into the sign bit of an int. The bytes 3F 80 00 00 give 0x3F800000. The offset must
// leave four bytes in the vector.
uint32_t bigEndianWord(const std::vector<unsigned char>& bytes, size_t offset) {
    return (uint32_t(bytes[offset]) << 24) | (uint32_t(bytes[offset + 1]) << 16) |
           (uint32_t(bytes[offset + 2]) << 8) | uint32_t(bytes[offset + 3]);
}

// The shifts run 24, 16, 8, 0, so 3 is written as 00 00 00 03. Going through unsigned makes
// negative counts well defined: -1 becomes four FF bytes.
void setBigEndianWord(std::vector<unsigned char>& bytes, size_t offset, int32_t value) {
    const uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<unsigned char>(u >> (24 - 8 * i));
}

struct LoadResult {
    int count;
    std::vector<ProgramRecord> programs;
};

// Loads from a heap block of exactly the bank's size, so that a read past its
// end is caught by the address sanitizer.
LoadResult load(const std::vector<unsigned char>& bytes, size_t size) {
    // The size may be smaller than the vector, which is how a truncated file is imitated, but it
    // must not be larger, because the copy below reads that many bytes.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[size == 0 ? 1 : size]);
    std::memcpy(exact.get(), bytes.data(), size);
    // All records are filled with defaults beforehand, so the ones the loader leaves alone can be
    // recognised afterwards.
    LoadResult r{0, std::vector<ProgramRecord>(kNumPrograms, makeDefaultProgramRecord())};
    r.count = loadProgramBank(exact.get(), size, r.programs.data(), kNumPrograms);
    return r;
}

// Names are compared as strings, so bytes behind the terminator do not count, while the values
// must match bit for bit.
bool isDefaultRecord(const ProgramRecord& r) {
    const ProgramRecord d = makeDefaultProgramRecord();
    return std::strcmp(r.name, d.name) == 0 && std::memcmp(r.values, d.values, sizeof d.values) == 0;
}

void expectRecordsEqual(const ProgramRecord& a, const ProgramRecord& b, int program) {
    EXPECT_STREQ(a.name, b.name) << "program " << program;
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(a.values[i], b.values[i]) << "program " << program << " value " << i;
}

} // namespace

TEST(FactoryBank, CommittedFileIsWhatTheGeneratorWrites) {
    const std::vector<unsigned char> generated = buildFactoryBank();
    const std::vector<unsigned char> committed = committedBank();
    // The size follows from the layout: a 156-byte header and 64 records of 212 bytes, 156 + 13568
    // = 13724.
    ASSERT_EQ(generated.size(), 13724u);
    ASSERT_EQ(committed.size(), generated.size()) << VE_FACTORY_BANK_PATH;
    EXPECT_TRUE(committed == generated) << "regenerate with make_factory_bank resources/factory.fxb";
}

TEST(FactoryBank, TheLinkedResourceIsTheCommittedFile) {
    const platform::ResourceBytes resource =
        platform::findResource(gModuleHandle, kFactoryBankResourceType, kFactoryBankResourceId);
    // Both checks must stop the test on failure, because the memcmp below reads the full committed
    // size from the resource.
    ASSERT_TRUE(resource);
    const std::vector<unsigned char> committed = committedBank();
    ASSERT_EQ(resource.size, committed.size());
    EXPECT_EQ(std::memcmp(resource.data, committed.data(), committed.size()), 0);
}

// Walks the format by offset, with all numbers big-endian. The header is 28 bytes of fields and
// 128 reserved ones. Each record is 28 bytes of fields, a 28-byte name and 39 four-byte values,
// 212 in all. A change to the number of parameters or the name length moves every offset used
// here.
TEST(FactoryBank, HeaderAndRecordFields) {
    const std::vector<unsigned char> bank = buildFactoryBank();
    EXPECT_EQ(std::string(bank.begin(), bank.begin() + 4), "CcnK");
    EXPECT_EQ(bigEndianWord(bank, 4), 0u);
    EXPECT_EQ(std::string(bank.begin() + 8, bank.begin() + 12), "FxBk");
    EXPECT_EQ(bigEndianWord(bank, 12), 1u);
    EXPECT_EQ(std::string(bank.begin() + 16, bank.begin() + 20), "hGtz");
    EXPECT_EQ(bigEndianWord(bank, 20), 1u);
    EXPECT_EQ(bigEndianWord(bank, 24), 64u);
    for (size_t i = 28; i < 156; ++i)
        ASSERT_EQ(bank[i], 0) << "reserved byte " << i;
    for (int p = 0; p < kNumPrograms; ++p) {
        const size_t r = 156 + 212 * static_cast<size_t>(p);
        EXPECT_EQ(std::string(bank.begin() + r, bank.begin() + r + 4), "CcnK");
        EXPECT_EQ(std::string(bank.begin() + r + 8, bank.begin() + r + 12), "FxCk");
        EXPECT_EQ(bigEndianWord(bank, r + 12), 1u);
        EXPECT_EQ(std::string(bank.begin() + r + 16, bank.begin() + r + 20), "hGtz");
        EXPECT_EQ(bigEndianWord(bank, r + 24), 39u);
        // The name is followed by zero bytes to the end of its 28.
        const char* name = reinterpret_cast<const char*>(&bank[r + 28]);
        for (size_t i = std::strlen(name); i < 28; ++i)
            ASSERT_EQ(bank[r + 28 + i], 0) << "program " << p;
    }
    // Program 0 stores 0.0 for the compressor switch (big-endian float bits),
    // program 4 1.0 for the de-ess switch.
    EXPECT_EQ(bigEndianWord(bank, 156 + 56 + 4 * 10), 0u);
    // Record 4 begins at 156 + 848 = 1004, its values 56 bytes later, and value 22 another 88
    // bytes on, at 1148. 0x3F800000 is the bit pattern of 1.0f.
    EXPECT_EQ(bigEndianWord(bank, 156 + 4 * 212 + 56 + 4 * 22), 0x3F800000u);
}

TEST(FactoryBank, LoaderReadsBackEveryFactoryProgram) {
    const std::vector<unsigned char> bank = buildFactoryBank();
    LoadResult r = load(bank, bank.size());
    ASSERT_EQ(r.count, 64);
    for (int p = 0; p < kNumPrograms; ++p)
        expectRecordsEqual(r.programs[p], factoryProgramRecord(p), p);
    EXPECT_STREQ(r.programs[0].name, "VOCAL EXCITER 1");
    EXPECT_STREQ(r.programs[9].name, "VOCAL ENHANCMNT RECIPE");
    EXPECT_STREQ(r.programs[11].name, "Default");
    // The loader hands back the stored 0.0 as it is; the switch's default is put in later, when an
    // effect is constructed.
    EXPECT_EQ(r.programs[0].values[kCompOn], 0.0f);
    EXPECT_EQ(r.programs[4].values[kSidechainAuto], 1.0f);
    EXPECT_EQ(r.programs[4].values[kCompThreshold], 0.6801042f);
}

// The expected count is the smallest of three: the header's number, with negatives taken as 0, the
// complete records present, and the records the caller offers. For 156 + 424 + 100 bytes, the 524
// after the header hold two records of 212 with 100 left over, so 2. One byte short of the full
// file leaves 63.
TEST(FactoryBank, ProgramCountComesFromTheHeaderAndTheBytesPresent) {
    const std::vector<unsigned char> full = buildFactoryBank();
    struct Case {
        int32_t numPrograms;
        size_t size;
        int expected;
    } const cases[] = {
        {3, full.size(), 3},          // a bank of three programs
        {64, full.size(), 64},        //
        {65, full.size(), 64},        // more than the effect has
        {1000000, full.size(), 64},   //
        {0, full.size(), 0},          //
        {-1, full.size(), 0},         //
        {64, 156 + 212 * 2 + 100, 2}, // cut short: only complete records
        {64, full.size() - 1, 63},    //
        {64, 156 + 212, 1},           //
        {64, 156 + 211, 0},           //
        {64, 156, 0},                 // the header alone
        {64, 28, 0},                  // numPrograms and nothing more
        {64, 27, 0},                  // not even numPrograms
        {64, 0, 0},                   //
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bank = full;
        // The count is patched in the full-size copy and the cut happens later in load(), so even
        // the shortest cases write inside the vector.
        setBigEndianWord(bank, 24, c.numPrograms);
        LoadResult r = load(bank, c.size);
        EXPECT_EQ(r.count, c.expected) << "numPrograms " << c.numPrograms << ", " << c.size << " bytes";
        // All 64 records are checked, not just the loaded ones: those past the count must still be
        // defaults, so a partial record must not leak into the result.
        for (int p = 0; p < kNumPrograms; ++p) {
            if (p < c.expected)
                expectRecordsEqual(r.programs[p], factoryProgramRecord(p), p);
            else
                EXPECT_TRUE(isDefaultRecord(r.programs[p])) << "program " << p << " of case " << c.expected;
        }
    }
}

TEST(FactoryBank, NameWithoutTerminatorIsCutTo27Characters) {
    std::vector<unsigned char> bank = buildFactoryBank();
    const char longName[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The name field starts at offset 184 and takes "A" to "Z", "0" and "1". The 28th character
    // has to give way to the terminator. The values follow directly, so reading on for a zero
    // would run into them.
    std::memcpy(&bank[156 + 28], longName, 28); // all 28 bytes of the name, no zero
    LoadResult r = load(bank, bank.size());
    EXPECT_STREQ(r.programs[0].name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0");
    EXPECT_STREQ(r.programs[1].name, "VOCAL EXCITER 2");
}

TEST(FactoryBank, NothingToLoadFrom) {
    ProgramRecord programs[kNumPrograms];
    // The size is that of a real bank, so the null pointer alone has to stop the loader.
    EXPECT_EQ(loadProgramBank(nullptr, 13724, programs, kNumPrograms), 0);
    const std::vector<unsigned char> bank = buildFactoryBank();
    EXPECT_EQ(loadProgramBank(bank.data(), bank.size(), programs, 0), 0);
    EXPECT_EQ(loadProgramBank(bank.data(), bank.size(), programs, 5), 5) << "bounded by the caller's records";
}
