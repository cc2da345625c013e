// The factory bank: a bank in the VST bank file format (regular form, one
// record per program, every number big-endian) that the binary carries as
// resource "FXBANK" 200, and the loader that fills the effect's programs
// from it.
//
// Layout (offsets in bytes):
//   bank header, 156 bytes: "CcnK", byteSize, "FxBk", version, fxID,
//     fxVersion, numPrograms (24), 128 reserved bytes
//   then one 212-byte record per program: "CcnK", byteSize, "FxCk", version,
//     fxID, fxVersion, numParams, prgName (28, 28 bytes), 39 floats (56)
#pragma once

#include "contract/four_char_code.h"
#include "plugin/programs.h"

#include <cstddef>
#include <cstdint>

constexpr int kFactoryBankResourceId = 200;
constexpr const char* kFactoryBankResourceType = "FXBANK";

constexpr size_t kBankHeaderSize = 156;
constexpr size_t kBankNumProgramsOffset = 24;
constexpr size_t kBankReservedOffset = 28;
constexpr size_t kBankReservedSize = 128;
constexpr size_t kBankRecordSize = 212;
constexpr size_t kRecordNumParamsOffset = 24;
constexpr size_t kRecordNameOffset = 28;
constexpr size_t kRecordParamsOffset = 56;
constexpr size_t kFactoryBankSize = kBankHeaderSize + kNumPrograms * kBankRecordSize; // 13724

constexpr int32_t kBankChunkMagic = fourCharCode("CcnK");
constexpr int32_t kBankMagic = fourCharCode("FxBk");
constexpr int32_t kProgramRecordMagic = fourCharCode("FxCk");
// The factory bank's fxID: a tag of the bank file, not the effect's unique ID.
constexpr int32_t kFactoryBankFxId = fourCharCode("hGtz");

// Fills programs[0 .. count-1] from the bank in data[0 .. size-1]:
// count = numPrograms, at most programCapacity, and at most the number of
// complete records the bytes hold. A record's name is its prgName up to the
// first zero byte, cut to 27 characters; its values are the 39 big-endian
// floats. No other field is read. Programs from count on are left as they
// are. Never reads outside data[0 .. size-1]. Answers count (0 when nothing
// was loaded).
int loadProgramBank(const unsigned char* data, size_t size, ProgramRecord* programs, int programCapacity);
