// GNU-style command-line options: --name=value, --name value, unique
// prefixes of long names, -x value, -xvalue, bundled flags (-qv), "--" ends
// the options; options and operands may come in any order.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vehost {

struct OptionInfo {
    const char* longName;
    char shortName; // 0 when none
    bool hasArgument;
};

struct ParsedArgs {
    std::vector<std::pair<std::string, std::string>> options; // long name, argument ("" for flags)
    std::vector<std::string> operands;

    bool has(const std::string& name) const;
    // The last value given for `name` (options given twice: the last wins).
    std::string value(const std::string& name, const std::string& fallback = "") const;
    std::vector<std::string> values(const std::string& name) const;
};

// Parses argv[first..argc-1]; on an error answers false with a one-line message.
bool parseArgs(int argc, char** argv, int first, const std::vector<OptionInfo>& optionTable, ParsedArgs& out,
               std::string& error);

// Parses argv[first..]; a bad option is a usage error.
ParsedArgs parseCommand(int argc, char** argv, int first, const std::vector<OptionInfo>& optionTable);

// An option's value as a whole number or a number within min..max (the
// fallback when it is not given); anything else is a usage error.
long intOption(const ParsedArgs& args, const std::string& name, long fallback, long min, long max);
double floatOption(const ParsedArgs& args, const std::string& name, double fallback, double min, double max);

} // namespace vehost
