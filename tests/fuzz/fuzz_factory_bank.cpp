// Fuzzes the factory bank loader with arbitrary resource bytes and program
// capacities. The loader must stay inside the bytes and inside the programs
// it is given (both exactly sized on the heap), answer a count within
// 0..capacity that the bytes actually hold, leave programs from that count on
// untouched, and give every loaded program a terminated name.
#include "plugin/factory_bank.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "FAULT: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the capacity (1..64; mostly the effect's 64).
    int capacity = kNumPrograms;
    if (size > 0) {
        if (data[0] < 64)
            capacity = data[0] + 1;
        ++data;
        --size;
    }
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]);
    if (size > 0)
        std::memcpy(bytes.get(), data, size);

    std::unique_ptr<ProgramRecord[]> programs(new ProgramRecord[static_cast<size_t>(capacity)]);
    std::memset(programs.get(), 0x5A, sizeof(ProgramRecord) * static_cast<size_t>(capacity));

    const int count = loadProgramBank(bytes.get(), size, programs.get(), capacity);
    if (count < 0 || count > capacity)
        fail("count outside 0..capacity");
    if (count > 0 && kBankHeaderSize + static_cast<size_t>(count) * kBankRecordSize > size)
        fail("more programs than the bytes hold");
    for (int i = 0; i < count; ++i)
        if (std::memchr(programs[i].name, 0, kProgramNameSize) == nullptr)
            fail("loaded name not terminated");
    const auto* raw = reinterpret_cast<const unsigned char*>(programs.get());
    for (size_t b = sizeof(ProgramRecord) * static_cast<size_t>(count); b < sizeof(ProgramRecord) * capacity;
         ++b)
        if (raw[b] != 0x5A)
            fail("a program beyond the count was written");

    // A null or empty resource loads nothing.
    if (loadProgramBank(nullptr, size, programs.get(), capacity) != 0 ||
        loadProgramBank(bytes.get(), 0, programs.get(), capacity) != 0)
        fail("loaded from nothing");
    return 0;
}
