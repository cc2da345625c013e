#include "host/options.h"

#include <cstring>

namespace vehost {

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

const OptionSpec* findLong(const std::vector<OptionSpec>& specs, const std::string& name, std::string& error) {
    const OptionSpec* prefixMatch = nullptr;
    int prefixMatches = 0;
    for (const OptionSpec& s : specs) {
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

bool parseArgs(int argc, char** argv, int first, const std::vector<OptionSpec>& specs, ParsedArgs& out,
               std::string& error) {
    bool optionsDone = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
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
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const OptionSpec* spec = findLong(specs, name, error);
            if (spec == nullptr)
                return false;
            if (!spec->hasArgument) {
                if (eq != std::string::npos) {
                    error = std::string("option --") + spec->longName + " takes no value";
                    return false;
                }
                out.options.emplace_back(spec->longName, "");
            } else if (eq != std::string::npos) {
                out.options.emplace_back(spec->longName, arg.substr(eq + 1));
            } else if (i + 1 < argc) {
                out.options.emplace_back(spec->longName, argv[++i]);
            } else {
                error = std::string("option --") + spec->longName + " needs a value";
                return false;
            }
            continue;
        }
        // One or more short options: -q, -qv, -b512, -b 512.
        for (size_t k = 1; k < arg.size(); ++k) {
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& s : specs)
                if (s.shortName == arg[k])
                    spec = &s;
            if (spec == nullptr) {
                error = std::string("unknown option -") + arg[k];
                return false;
            }
            if (!spec->hasArgument) {
                out.options.emplace_back(spec->longName, "");
                continue;
            }
            if (k + 1 < arg.size()) {
                out.options.emplace_back(spec->longName, arg.substr(k + 1));
            } else if (i + 1 < argc) {
                out.options.emplace_back(spec->longName, argv[++i]);
            } else {
                error = std::string("option -") + arg[k] + " needs a value";
                return false;
            }
            break;
        }
    }
    return true;
}

} // namespace vehost
