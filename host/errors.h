// The exit statuses and the errors of the command-line host: a command
// throws Failure (through usageError, runtimeError, interruptedError) and
// main turns it into one line on standard error and the exit status.
#pragma once

#include <string>

namespace vehost {

constexpr int kExitUsage = 1;
constexpr int kExitRuntime = 2;
constexpr int kExitInterrupted = 130; // 128 + SIGINT, as shells report it
constexpr const char* kProgramName = "vocal-enhancer";

struct Failure {
    int code;
    std::string message;
};
[[noreturn]] void usageError(const std::string& message);
[[noreturn]] void runtimeError(const std::string& message);
// Thrown when a signal ended the work; main exits with kExitInterrupted.
[[noreturn]] void interruptedError();
// "vocal-enhancer: warning: MESSAGE" on standard error.
void warn(const std::string& message);

// Text helpers: lower case (ASCII), blanks trimmed, a whole decimal number.
std::string lower(std::string s);
std::string trim(const std::string& s);
bool parseLong(const std::string& text, long& out);

} // namespace vehost
