/*
 * Translates between the bytes of a preset file and the PresetFile and Program structures. parse
 * first checks the header fields shared by both kinds, settles the exact length that the limits
 * demand, and only then hands records to readRecord, so the offsets used there lie inside the
 * data. Errors travel as text, with an empty string for success, and the result is built in a
 * local that replaces the caller's object at the very end. The two writers share record, which
 * lays out one program; writeBank puts its own header in front of a row of them.
 */
#include "host/presets.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace presets {

namespace {

// The array has five elements because the literal's closing zero counts; only the four letters are
// used. Going through uint8_t and uint32_t keeps a character above 0x7f from sign-extending into
// its neighbours. "CcnK" becomes 0x43636E4B.
constexpr int32_t code(const char (&c)[5]) {
    return int32_t((uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
                   (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3])));
}

constexpr int32_t kChunkMagic = code("CcnK");
constexpr int32_t kProgramMagic = code("FxCk");
constexpr int32_t kBankMagic = code("FxBk");
constexpr int32_t kProgramChunkMagic = code("FPCh");
constexpr int32_t kBankChunkMagic = code("FBCh");

// Bounded big-endian reads: every caller has checked that offset + 4 <= size.
struct Bytes {
    const uint8_t* data;
    size_t size;

    // Compares by subtraction, once offset <= size is known, because offset + count could wrap
    // around. With size 100, has(0, 28) holds and has(156, 28) fails at the first test.
    bool has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
    int32_t i32(size_t offset) const {
        const uint8_t* p = data + offset;
        return int32_t((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
                       uint32_t(p[3]));
    }
    float f32(size_t offset) const { return std::bit_cast<float>(uint32_t(i32(offset))); }
};

// Overwrites four bytes that must already exist; the vector never grows here, so callers size it
// first.
void put32(std::vector<uint8_t>& out, size_t offset, int32_t v) {
    const uint32_t u = uint32_t(v);
    out[offset] = uint8_t(u >> 24);
    out[offset + 1] = uint8_t(u >> 16);
    out[offset + 2] = uint8_t(u >> 8);
    out[offset + 3] = uint8_t(u);
}

std::string quoted(int32_t c) {
    return "\"" + fourCharText(c) + "\"";
}

std::string sizeText(size_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// The byteSize field counts the bytes after itself. Files written by some
// hosts (and our factory bank) leave it 0; any other value must match.
std::string checkByteSize(const Bytes& b, size_t offset, size_t recordSize, const char* what) {
    // For a record of 10 parameters recordSize is 56 + 40 = 96, so the field must hold 88 or 0.
    // For a bank, recordSize is the length of the whole file.
    const int32_t byteSize = b.i32(offset + 4);
    if (byteSize != 0 && (byteSize < 0 || size_t(byteSize) != recordSize - 8))
        return std::string("byteSize of the ") + what + " is " + std::to_string(byteSize) + ", expected " +
               std::to_string(recordSize - 8) + " (or 0)";
    return "";
}

// One program record at `offset`, already known to lie within the file.
std::string readRecord(const Bytes& b, size_t offset, const Limits& limits, const std::string& what,
                       Program& out) {
    if (b.i32(offset) != kChunkMagic)
        return what + ": magic is " + quoted(b.i32(offset)) + ", expected \"CcnK\"";
    const int32_t fxMagic = b.i32(offset + 8);
    if (fxMagic != kProgramMagic)
        return what + ": fxMagic is " + quoted(fxMagic) + ", expected \"FxCk\"";
    const int32_t numParams = b.i32(offset + 24);
    // This must precede the loop: the caller sized the record from limits.numParams, so a larger
    // count in the file would lead the reads past its end.
    if (numParams != limits.numParams)
        return what + ": numParams is " + std::to_string(numParams) + ", the plug-in has " +
               std::to_string(limits.numParams);
    const char* name = reinterpret_cast<const char*>(b.data + offset + 28);
    // Looks at no more than 27 bytes, so a name field without a zero byte is cut there and never
    // runs on into the parameters.
    out.name.assign(name, strnlen(name, kNameSize - 1));
    out.values.resize(size_t(numParams));
    for (int32_t i = 0; i < numParams; ++i) {
        const float v = b.f32(offset + kProgramHeaderSize + 4 * size_t(i));
        // NaN and infinity are refused here; finite values outside 0 to 1 pass.
        if (!std::isfinite(v))
            return what + ": parameter " + std::to_string(i) + " is not a finite number";
        out.values[size_t(i)] = v;
    }
    return "";
}

std::vector<uint8_t> record(const Program& program, int32_t fxID, int32_t fxVersion) {
    const size_t size = programRecordSize(int32_t(program.values.size()));
    // The zero fill supplies the padding and closing zero byte of the name, which the copy below
    // limits to 27 characters.
    std::vector<uint8_t> out(size, 0);
    put32(out, 0, kChunkMagic);
    put32(out, 4, int32_t(size - 8));
    put32(out, 8, kProgramMagic);
    put32(out, 12, 1);
    put32(out, 16, fxID);
    put32(out, 20, fxVersion);
    put32(out, 24, int32_t(program.values.size()));
    std::memcpy(out.data() + 28, program.name.data(), std::min(program.name.size(), kNameSize - 1));
    for (size_t i = 0; i < program.values.size(); ++i)
        put32(out, kProgramHeaderSize + 4 * i, std::bit_cast<int32_t>(program.values[i]));
    return out;
}

} // namespace

// Works from the high byte down, the order in which the characters stand in a file. Quotes and
// backslashes are escaped too, so the text stays unambiguous between the quotes that quoted adds:
// 0x00000041 gives \x00\x00\x00A.
std::string fourCharText(int32_t c) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char ch = uint8_t(uint32_t(c) >> shift);
        if (ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\') {
            text += char(ch);
        } else {
            static const char hex[] = "0123456789abcdef";
            text += "\\x";
            text += hex[ch >> 4];
            text += hex[ch & 15];
        }
    }
    return text;
}

std::string parse(const uint8_t* data, size_t size, const Limits& limits, PresetFile& out) {
    const Bytes b{data, size};
    // The 28 bytes are seven 32-bit fields, which covers the fixed reads up to offset 24 below.
    if (data == nullptr || !b.has(0, 28))
        return "file is too short for a preset (" + sizeText(size) + ", at least 28 needed)";
    if (b.i32(0) != kChunkMagic)
        return "not a VST preset file: magic is " + quoted(b.i32(0)) + ", expected \"CcnK\"";
    const int32_t fxMagic = b.i32(8);
    if (fxMagic == kProgramChunkMagic || fxMagic == kBankChunkMagic)
        return "opaque chunk preset (" + quoted(fxMagic) +
               ") is not supported: only parameter presets (\"FxCk\", \"FxBk\") are";
    if (fxMagic != kProgramMagic && fxMagic != kBankMagic)
        return "unknown preset kind: fxMagic is " + quoted(fxMagic) + ", expected \"FxCk\" or \"FxBk\"";
    // A negative parameter count would turn into a huge size_t inside programRecordSize.
    if (limits.numParams < 0 || limits.maxPrograms < 0)
        return "invalid limits";

    const size_t recordSize = programRecordSize(limits.numParams);
    PresetFile file;
    file.version = b.i32(12);
    file.fxID = b.i32(16);
    file.fxVersion = b.i32(20);

    if (fxMagic == kProgramMagic) {
        const int32_t numParams = b.i32(24);
        if (numParams != limits.numParams)
            return "numParams is " + std::to_string(numParams) + ", the plug-in has " +
                   std::to_string(limits.numParams);
        if (size < recordSize)
            return "program file is truncated: " + sizeText(size) + ", " + std::to_string(recordSize) +
                   " expected for " + std::to_string(numParams) + " parameters";
        if (size > recordSize)
            return "program file has trailing data: " + sizeText(size) + ", " + std::to_string(recordSize) +
                   " expected";
        // After both length tests size equals recordSize exactly, which is what readRecord relies
        // on.
        if (std::string e = checkByteSize(b, 0, recordSize, "program"); !e.empty())
            return e;
        Program program;
        if (std::string e = readRecord(b, 0, limits, "program", program); !e.empty())
            return e;
        file.programs.push_back(std::move(program));
        out = std::move(file);
        return "";
    }

    file.isBank = true;
    // The shared check covered 28 bytes only; currentProgram at offset 28 needs the full 156-byte
    // header.
    if (!b.has(0, kBankHeaderSize))
        return "bank file is truncated: " + sizeText(size) + ", the header alone is " +
               std::to_string(kBankHeaderSize);
    const int32_t numPrograms = b.i32(24);
    if (numPrograms < 1 || numPrograms > limits.maxPrograms)
        return "numPrograms is " + std::to_string(numPrograms) + ", the plug-in takes 1 to " +
               std::to_string(limits.maxPrograms);
    // A record with another parameter count would make every size below
    // look wrong: name the real cause first.
    if (b.has(kBankHeaderSize, 28) && b.i32(kBankHeaderSize + 24) != limits.numParams)
        return "program 0: numParams is " + std::to_string(b.i32(kBankHeaderSize + 24)) +
               ", the plug-in has " + std::to_string(limits.numParams);
    // No file this large can exist; the check keeps the size sum below from
    // wrapping around.
    if (size_t(numPrograms) > (SIZE_MAX - kBankHeaderSize) / recordSize)
        return "bank file is truncated: " + sizeText(size) + ", far less than " +
               std::to_string(numPrograms) + " programs of " + std::to_string(limits.numParams) +
               " parameters need";
    const size_t expected = kBankHeaderSize + size_t(numPrograms) * recordSize;
    if (size < expected)
        return "bank file is truncated: " + sizeText(size) + ", " + std::to_string(expected) +
               " expected for " + std::to_string(numPrograms) + " programs of " +
               std::to_string(limits.numParams) + " parameters";
    if (size > expected)
        return "bank file has trailing data: " + sizeText(size) + ", " + std::to_string(expected) +
               " expected";
    if (std::string e = checkByteSize(b, 0, expected, "bank"); !e.empty())
        return e;
    if (file.version >= 2) {
        const int32_t current = b.i32(28);
        // A number outside the bank is no error: it becomes -1, the same as in a version 1 bank,
        // where the field is not read.
        file.currentProgram = current >= 0 && current < numPrograms ? current : -1;
    }
    for (int32_t i = 0; i < numPrograms; ++i) {
        // Records follow each other without gaps; with 10 parameters, program 1 starts at 156 + 96
        // = 252.
        const size_t offset = kBankHeaderSize + size_t(i) * recordSize;
        Program program;
        const std::string what = "program " + std::to_string(i);
        if (std::string e = checkByteSize(b, offset, recordSize, what.c_str()); !e.empty())
            return e;
        if (std::string e = readRecord(b, offset, limits, what, program); !e.empty())
            return e;
        file.programs.push_back(std::move(program));
    }
    out = std::move(file);
    return "";
}

std::vector<uint8_t> writeProgram(const Program& program, int32_t fxID, int32_t fxVersion) {
    return record(program, fxID, fxVersion);
}

// parse steps through a bank by one record size, so the programs must all have the same number of
// values to be read back.
std::vector<uint8_t> writeBank(const std::vector<Program>& programs, int32_t fxID, int32_t fxVersion,
                               int32_t currentProgram) {
    std::vector<uint8_t> out(kBankHeaderSize, 0);
    put32(out, 0, kChunkMagic);
    put32(out, 8, kBankMagic);
    put32(out, 12, 2);
    put32(out, 16, fxID);
    put32(out, 20, fxVersion);
    put32(out, 24, int32_t(programs.size()));
    put32(out, 28, currentProgram);
    for (const Program& p : programs) {
        const std::vector<uint8_t> r = record(p, fxID, fxVersion);
        out.insert(out.end(), r.begin(), r.end());
    }
    // Filled in last, when the total is known: two programs of 10 parameters make 156 + 2 × 96 =
    // 348 bytes and store 340.
    put32(out, 4, int32_t(out.size() - 8));
    return out;
}

} // namespace presets
