// Fuzzes preset and bank file import (the command-line host's parser) with
// arbitrary bytes and arbitrary limits. On success the result must keep the
// promises the parser makes (names of at most 27 characters, exactly
// numParams values per program, 1..maxPrograms programs in a bank), and
// writing it back and parsing that again must give the same programs, bit
// for bit.
#include "host/presets.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "FAULT: %s\n", what);
    std::abort();
}

bool samePrograms(const std::vector<presets::Program>& a, const std::vector<presets::Program>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].values.size() != b[i].values.size())
            return false;
        if (!a[i].values.empty() &&
            std::memcmp(a[i].values.data(), b[i].values.data(), a[i].values.size() * sizeof(float)) != 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the limits: mostly the effect's own (39
    // parameters, 64 programs), sometimes others.
    presets::Limits limits{39, 64};
    if (size > 0 && data[0] >= 0xF0) {
        limits.numParams = data[0] & 0x07;
        limits.maxPrograms = (data[0] >> 3) & 0x01 ? 2 : 1;
    }
    if (size > 0) {
        ++data;
        --size;
    }
    // Exactly `size` bytes on the heap: any read past them is reported.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    if (size > 0)
        std::memcpy(bytes.get(), data, size);

    presets::PresetFile file;
    file.fxID = 12345; // must survive a failed parse
    const std::string error = presets::parse(bytes.get(), size, limits, file);
    if (!error.empty()) {
        if (file.fxID != 12345 || !file.programs.empty())
            fail("a failed parse changed its output");
        if (error.find('\n') != std::string::npos)
            fail("message is not one line");
        return 0;
    }

    if (file.programs.empty())
        fail("success without a program");
    if (!file.isBank && file.programs.size() != 1)
        fail("a program file with more than one program");
    if (file.isBank && file.programs.size() > static_cast<size_t>(limits.maxPrograms))
        fail("more programs than the limit");
    for (const presets::Program& p : file.programs) {
        if (p.name.size() >= presets::kNameSize || p.name.find('\0') != std::string::npos)
            fail("name longer than 27 characters or with a zero byte");
        if (p.values.size() != static_cast<size_t>(limits.numParams))
            fail("wrong number of values");
    }

    // Round trip.
    const std::vector<uint8_t> written =
        file.isBank ? presets::writeBank(file.programs, file.fxID, file.fxVersion, 0)
                    : presets::writeProgram(file.programs[0], file.fxID, file.fxVersion);
    presets::PresetFile again;
    const std::string againError = presets::parse(written.data(), written.size(), limits, again);
    if (!againError.empty()) {
        std::fprintf(stderr, "written file rejected: %s\n", againError.c_str());
        fail("the parser rejects what the writer wrote");
    }
    if (again.isBank != file.isBank || again.fxID != file.fxID || again.fxVersion != file.fxVersion ||
        !samePrograms(again.programs, file.programs))
        fail("round trip changed the programs");
    return 0;
}
