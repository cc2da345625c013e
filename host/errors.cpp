/*
 * Raises failures as exceptions that carry an exit status, prints warnings without stopping the
 * work, and trims, lowers and parses short texts.
 */
#include "host/errors.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace vehost {

void usageError(const std::string& message) {
    throw Failure{kExitUsage, message};
}
void runtimeError(const std::string& message) {
    throw Failure{kExitRuntime, message};
}
void interruptedError() {
    throw Failure{kExitInterrupted, "interrupted: no output written"};
}
void warn(const std::string& message) {
    std::fprintf(stderr, "%s: warning: %s\n", kProgramName, message.c_str());
}

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

bool parseLong(const std::string& text, long& out) {
    if (text.empty())
        return false;
    // strtol reports overflow through errno and does not reset it, so an old error would refuse a
    // good number.
    errno = 0;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    // The whole text must be used: "12x" stops at the x and fails, though out already holds 12.
    return errno == 0 && end != nullptr && *end == 0;
}

} // namespace vehost
