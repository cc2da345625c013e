// The assertions of the Windows test programs (plain C++: they run under wine
// without a test framework). Each failed check prints one line; a program
// ends with `return checksSummary();`.
#pragma once

#include <cstdio>
#include <string>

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

} // namespace
