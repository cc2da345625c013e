// Prints the values of factory program N, one a line in parameter order,
// as the plug-in's saved state holds them (the bytes of each 32-bit float
// in hexadecimal, little-endian): what a state saved right after a program
// change through a host must hold.
//   vst3_program_values N
#include "plugin/programs.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int program = argc > 1 ? std::atoi(argv[1]) : -1;
    if (program < 0 || program >= kNumPrograms) {
        std::fprintf(stderr, "usage: vst3_program_values N (0..63)\n");
        return 2;
    }
    const ProgramRecord record = factoryProgramRecord(program);
    for (int i = 0; i < kNumParams; ++i) {
        const uint32_t bits = std::bit_cast<uint32_t>(record.values[i]);
        std::printf("%02x%02x%02x%02x\n", bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF, bits >> 24);
    }
    return 0;
}
