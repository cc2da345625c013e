// The assertions of the Windows test programs (plain C++: they run under wine
// without a test framework), and the small helpers they share. Each failed
// check prints one line; a program ends with `return checksSummary();`.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace {

int gChecks = 0;
int gFailures = 0;

bool check(bool ok, const char* what, const std::string& detail = {}) {
    ++gChecks;
    if (!ok) {
        ++gFailures;
        std::printf("FAILED: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    }
    return ok;
}

// "N checks, M failed" and the program's exit status.
int checksSummary() {
    std::printf("%d checks, %d failed\n", gChecks, gFailures);
    return gFailures == 0 ? 0 : 1;
}

// A check's detail text: printf's format with up to two numbers.
inline std::string format(const char* fmt, double a = 0, double b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

// The whole file into `out`; false where it cannot be opened.
inline bool readFile(const std::string& path, std::vector<unsigned char>& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    out.clear();
    unsigned char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

} // namespace
