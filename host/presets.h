// VST 2 preset files: the program file (.fxp) and the bank file (.fxb) in
// their regular (parameter) form. Every number in them is big-endian: 32-bit
// integers and parameter values as 32-bit IEEE floats.
//
//   program file: "CcnK" byteSize "FxCk" version fxID fxVersion numParams
//                 prgName[28] params[numParams]               56 + 4 × numParams bytes
//   bank file:    "CcnK" byteSize "FxBk" version fxID fxVersion numPrograms
//                 future[128] (version 2: currentProgram, then 124 bytes)
//                 numPrograms program records as above         156 + numPrograms × record
//
// The parser takes untrusted bytes: it checks every field it relies on
// against the limits given, never reads outside [data, data + size) and
// names what is wrong in its message. It has no other dependency, so it can
// be fuzzed on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace presets {

constexpr size_t kProgramHeaderSize = 56; // up to and including prgName
constexpr size_t kBankHeaderSize = 156;   // up to and including future
constexpr size_t kNameSize = 28;          // prgName: at most 27 characters and a zero byte

constexpr size_t programRecordSize(int32_t numParams) {
    return kProgramHeaderSize + 4 * size_t(numParams);
}

struct Program {
    std::string name; // at most 27 characters
    std::vector<float> values;
};

struct PresetFile {
    bool isBank = false;
    int32_t version = 1;
    int32_t fxID = 0;
    int32_t fxVersion = 1;
    int32_t currentProgram = -1;   // bank version 2 only; -1 when absent
    std::vector<Program> programs; // one for a program file
};

// What the file must fit: the plug-in's parameter count (exact) and its
// program count (a bank may hold 1..maxPrograms programs).
struct Limits {
    int32_t numParams = 0;
    int32_t maxPrograms = 0;
};

// Parses a program or bank file. Answers "" on success (and fills `out`),
// otherwise a one-line message naming the problem (and leaves `out` as it
// was).
std::string parse(const uint8_t* data, size_t size, const Limits& limits, PresetFile& out);

// Program file (.fxp) of one program; values.size() is numParams.
std::vector<uint8_t> writeProgram(const Program& program, int32_t fxID, int32_t fxVersion);
// Bank file (.fxb), version 2 with the current program number.
std::vector<uint8_t> writeBank(const std::vector<Program>& programs, int32_t fxID, int32_t fxVersion,
                               int32_t currentProgram);

// "hMtz" for 0x684D747A; non-printable bytes as \xNN.
std::string fourCharText(int32_t code);

} // namespace presets
