/*
 * Decodes a big-endian program bank held in memory into program records. The loader first settles
 * how many records it may read, the smallest of the header's count, the caller's capacity and the
 * complete records present, and only then touches them, so its loop needs no bounds checks. The
 * two readers build each number byte by byte, so they work at any alignment and on any host byte
 * order.
 */
#include "plugin/factory_bank.h"

#include <cstring>

namespace {

int32_t readBigEndianInt32(const unsigned char* p) {
    const uint32_t u = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                       (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
    return static_cast<int32_t>(u);
}

float readBigEndianFloat(const unsigned char* p) {
    const int32_t bits = readBigEndianInt32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

int loadProgramBank(const unsigned char* data, size_t size, ProgramRecord* programs, int programCapacity) {
    if (data == nullptr || programs == nullptr || programCapacity <= 0)
        return 0;
    // Covers just the count field, so 28 bytes pass here; recordsPresent then becomes 0 without
    // the unsigned subtraction wrapping.
    if (size < kBankNumProgramsOffset + 4)
        return 0;
    const int32_t numPrograms = readBigEndianInt32(data + kBankNumProgramsOffset);
    if (numPrograms <= 0)
        return 0;
    // Only complete records count: a bank cut short loads what it holds.
    const size_t recordsPresent = size < kBankHeaderSize ? 0 : (size - kBankHeaderSize) / kBankRecordSize;
    size_t count = static_cast<size_t>(numPrograms);
    if (count > static_cast<size_t>(programCapacity))
        count = static_cast<size_t>(programCapacity);
    // For example, 600 bytes hold (600 - 156) / 212 = 2 complete records, whatever count the
    // header gives.
    if (count > recordsPresent)
        count = recordsPresent;

    for (size_t i = 0; i < count; ++i) {
        const unsigned char* record = data + kBankHeaderSize + i * kBankRecordSize;
        ProgramRecord& program = programs[i];
        // The name ends at its first zero byte; a prgName that fills all its
        // bytes is cut to the 27 characters a ProgramRecord holds.
        const char* name = reinterpret_cast<const char*>(record + kRecordNameOffset);
        const size_t length = strnlen(name, kProgramNameSize - 1);
        std::memset(program.name, 0, sizeof program.name);
        std::memcpy(program.name, name, length);
        for (int p = 0; p < kNumParams; ++p)
            program.values[p] = readBigEndianFloat(record + kRecordParamsOffset + 4 * static_cast<size_t>(p));
    }
    return static_cast<int>(count);
}
