#include "tools/factory_bank/bank_writer.h"

#include "plugin/factory_bank.h"

#include <cstring>

namespace {

void putBigEndianInt32(unsigned char* p, int32_t value) {
    const uint32_t u = static_cast<uint32_t>(value);
    p[0] = static_cast<unsigned char>(u >> 24);
    p[1] = static_cast<unsigned char>(u >> 16);
    p[2] = static_cast<unsigned char>(u >> 8);
    p[3] = static_cast<unsigned char>(u);
}

void putBigEndianFloat(unsigned char* p, float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putBigEndianInt32(p, bits);
}

// The six words every chunk of the format starts with: chunk magic, byte size
// (0: not filled in by this bank), the chunk's own magic, format version 1,
// fxID and fxVersion 1.
void putChunkHeader(unsigned char* p, int32_t magic) {
    putBigEndianInt32(p + 0, kBankChunkMagic);
    putBigEndianInt32(p + 4, 0);
    putBigEndianInt32(p + 8, magic);
    putBigEndianInt32(p + 12, 1);
    putBigEndianInt32(p + 16, kFactoryBankFxId);
    putBigEndianInt32(p + 20, 1);
}

} // namespace

std::vector<unsigned char> buildFactoryBank() {
    std::vector<unsigned char> bank(kFactoryBankSize, 0); // the reserved bytes and name padding stay zero
    putChunkHeader(bank.data(), kBankMagic);
    putBigEndianInt32(bank.data() + kBankNumProgramsOffset, kNumPrograms);
    for (int i = 0; i < kNumPrograms; ++i) {
        unsigned char* record = bank.data() + kBankHeaderSize + static_cast<size_t>(i) * kBankRecordSize;
        const ProgramRecord program = factoryProgramRecord(i);
        putChunkHeader(record, kProgramRecordMagic);
        putBigEndianInt32(record + kRecordNumParamsOffset, kNumParams);
        std::memcpy(record + kRecordNameOffset, program.name, strnlen(program.name, kProgramNameSize - 1));
        for (int p = 0; p < kNumParams; ++p)
            putBigEndianFloat(record + kRecordParamsOffset + 4 * static_cast<size_t>(p), program.values[p]);
    }
    return bank;
}
