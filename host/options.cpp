/*
 * Turns the words of a command line into options and operands, then reads single options back as
 * checked numbers. parseArgs walks the words once and files each option under the full long name
 * from the table, however it was typed, so the lookups need only that one spelling. It reports a
 * bad word through its result and a message, while parseCommand and the two number readers pass
 * theirs to usageError.
 */
#include "host/options.h"

#include "host/errors.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vehost {

// The way to tell whether a flag was given: its stored value is empty, so value() answers the same
// as for an absent flag with the default fallback.
bool ParsedArgs::has(const std::string& name) const {
    for (const auto& o : options)
        if (o.first == name)
            return true;
    return false;
}

std::string ParsedArgs::value(const std::string& name, const std::string& fallback) const {
    std::string v = fallback;
    for (const auto& o : options)
        if (o.first == name)
            v = o.second;
    return v;
}

std::vector<std::string> ParsedArgs::values(const std::string& name) const {
    std::vector<std::string> v;
    for (const auto& o : options)
        if (o.first == name)
            v.push_back(o.second);
    return v;
}

namespace {

// An exact name wins at once, even where it also begins longer ones: with "out" and "out-dir" in
// the table, --out is not ambiguous. The answer points into optionTable, which must outlive its
// use.
const OptionInfo* findLong(const std::vector<OptionInfo>& optionTable, const std::string& name,
                           std::string& error) {
    const OptionInfo* prefixMatch = nullptr;
    int prefixMatches = 0;
    for (const OptionInfo& s : optionTable) {
        if (name == s.longName)
            return &s;
        if (std::strncmp(s.longName, name.c_str(), name.size()) == 0) {
            prefixMatch = &s;
            ++prefixMatches;
        }
    }
    if (prefixMatches == 1)
        return prefixMatch;
    error = prefixMatches == 0 ? "unknown option --" + name : "ambiguous option --" + name;
    return nullptr;
}

} // namespace

bool parseArgs(int argc, char** argv, int first, const std::vector<OptionInfo>& optionTable, ParsedArgs& out,
               std::string& error) {
    bool optionsDone = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and an empty word are operands, as is every word after "--", even one that
        // starts with a dash.
        if (optionsDone || arg == "-" || arg.empty() || arg[0] != '-') {
            out.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        if (arg.compare(0, 2, "--") == 0) {
            const size_t eq = arg.find('=');
            // For --rate=48000 the sign is at 6, so the name is the 4 characters from 2 on. Only
            // the first "=" splits, so a value may itself contain one.
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const OptionInfo* option = findLong(optionTable, name, error);
            if (option == nullptr)
                return false;
            if (!option->hasArgument) {
                if (eq != std::string::npos) {
                    error = std::string("option --") + option->longName + " takes no value";
                    return false;
                }
                out.options.emplace_back(option->longName, "");
            } else if (eq != std::string::npos) {
                out.options.emplace_back(option->longName, arg.substr(eq + 1));
            } else if (i + 1 < argc) {
                // The next word is taken whatever it looks like, so a negative number such as -6
                // works as a value; the increment keeps it from being read again as an option.
                out.options.emplace_back(option->longName, argv[++i]);
            } else {
                error = std::string("option --") + option->longName + " needs a value";
                return false;
            }
            continue;
        }
        // One or more short options: -q, -qv, -b512, -b 512.
        for (size_t k = 1; k < arg.size(); ++k) {
            const OptionInfo* option = nullptr;
            for (const OptionInfo& s : optionTable)
                if (s.shortName == arg[k])
                    option = &s;
            if (option == nullptr) {
                error = std::string("unknown option -") + arg[k];
                return false;
            }
            if (!option->hasArgument) {
                out.options.emplace_back(option->longName, "");
                continue;
            }
            // The rest of the word is the value: -qb512 sets q and then gives b "512". The break
            // below is needed so that those characters are not read as more options.
            if (k + 1 < arg.size()) {
                out.options.emplace_back(option->longName, arg.substr(k + 1));
            } else if (i + 1 < argc) {
                out.options.emplace_back(option->longName, argv[++i]);
            } else {
                error = std::string("option -") + arg[k] + " needs a value";
                return false;
            }
            break;
        }
    }
    return true;
}

// Only a given value is held against the range; the fallback is returned unchecked, so it may lie
// outside to mean "not given".
long intOption(const ParsedArgs& args, const std::string& name, long fallback, long min, long max) {
    if (!args.has(name))
        return fallback;
    long v = 0;
    const std::string text = args.value(name);
    if (!parseLong(text, v) || v < min || v > max)
        usageError("invalid --" + name + " \"" + text + "\": expected a whole number from " +
                   std::to_string(min) + " to " + std::to_string(max));
    return v;
}

double floatOption(const ParsedArgs& args, const std::string& name, double fallback, double min, double max) {
    if (!args.has(name))
        return fallback;
    const std::string text = args.value(name);
    // strtod sets errno on a range error but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // An empty text needs its own test, since strtod would answer 0 with end at the terminator.
    // The end test turns down trailing characters as in "3dB", and isfinite turns down "nan",
    // which would pass both range comparisons.
    if (text.empty() || errno != 0 || *end != 0 || !std::isfinite(v) || v < min || v > max) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", min, max);
        usageError("invalid --" + name + " \"" + text + "\": expected a number from " + range);
    }
    return v;
}

ParsedArgs parseCommand(int argc, char** argv, int first, const std::vector<OptionInfo>& optionTable) {
    ParsedArgs args;
    std::string error;
    if (!parseArgs(argc, argv, first, optionTable, args, error))
        usageError(error);
    return args;
}

} // namespace vehost
