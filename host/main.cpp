// vocal-enhancer: a command-line VST 2 host. Loads the Vocal Enhancer plug-in
// (or any VST 2 effect) and renders audio files through it, lists its
// parameters and programs, imports and exports preset files, writes the
// meter values the plug-in delivers to its editor, draws its panel and opens
// it in a window.
//
// Exit codes: 0 success, 1 usage error (one line naming the problem), 2
// runtime error (files, plug-in), 130 interrupted.

#include "host/commands.h"
#include "host/session.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifndef VE_VERSION
// A build can define VE_VERSION as a string literal; without that, --version prints "unknown".
#define VE_VERSION "unknown"
#endif

using namespace vehost;

namespace vehost {

namespace {

// Help, error messages and the dispatch in main all walk this table, so one entry here is enough
// to add a command, and its position sets its place in the lists. printHelp prints the synopsis
// verbatim after the name, so continuation lines must bring their own newlines and indentation.
// When VE_HAVE_LIVE is zero or undefined, "live" is reported as an unknown command.
constexpr Command kCommands[] = {
    {"render",
     "IN OUT | IN... --out-dir DIR | --demo [OUT]\n"
     "                        process audio files (WAV, AIFF, FLAC, OGG, ... via libsndfile)\n"
     "                        at any sample rate, with a level and loudness report",
     cmdRender},
    {"info", "                 identity, parameters (with the panel's units) and programs", cmdInfo},
    {"presets",
     "export-fxp OUT.fxp | export-fxb OUT.fxb | import FILE\n"
     "                        write or read standard VST preset and bank files",
     cmdPresets},
    {"meters", "IN --csv OUT   the meter values the plug-in delivers to its panel, as CSV", cmdMeters},
    {"panel", "OUT.png [IN]    a picture of the plug-in's panel (after rendering IN)", cmdPanel},
    {"edit", "[IN | --demo]    the plug-in's panel in a window of its own (X11)", cmdEdit},
#if VE_HAVE_LIVE
    {"live", "                  the plug-in live as a JACK client (jackd or PipeWire), with its panel",
     cmdLive},
#endif
};

std::string commandList() {
    std::string list;
    for (const Command& c : commands())
        list += (list.empty() ? "" : ", ") + std::string(c.name);
    return list;
}

// The caller picks the stream: stdout when help was asked for, stderr when it is shown because the
// command is missing, so that piped output stays free of it.
void printHelp(std::FILE* to) {
    std::fprintf(to, "Usage: vocal-enhancer [GLOBAL OPTIONS] COMMAND [OPTIONS] [ARGS]\n"
                     "Renders audio through the Vocal Enhancer VST 2 plug-in (or another VST 2 effect).\n"
                     "\nCommands:\n");
    for (const Command& c : commands())
        std::fprintf(to, "  %s %s\n", c.name, c.synopsis);
    std::fprintf(to, "\nRun 'vocal-enhancer COMMAND --help' for the options of a command. The plug-in\n"
                     "options (--plugin, -p, -s, --preset, -b, --latency, -q, -v) may also come\n"
                     "before the command.\n"
                     "  -V, --version        the program's version\n"
                     "  -h, --help           this help\n"
                     "Exit status: 0 success, 1 usage error, 2 runtime error, 130 interrupted.\n");
}

} // namespace

// The span views the static table, so it stays valid for the whole run and can be kept by callers.
std::span<const Command> commands() {
    return kCommands;
}

} // namespace vehost

namespace {
int runCommandLine(int argc, char** argv);
} // namespace

// Every command's standard output is checked once it is flushed: a full disk
// or a closed pipe is a runtime error, not a success.
int main(int argc, char** argv) {
    const int code = runCommandLine(argc, argv);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", kProgramName, std::strerror(errno));
        return code == 0 ? kExitRuntime : code;
    }
    return code;
}

namespace {
int runCommandLine(int argc, char** argv) {
    try {
        // Options before the command are the common plug-in options; they
        // are handed to the command after its name, as if given there.
        std::vector<char*> global;
        int at = 1;
        while (at < argc && argv[at][0] == '-' && argv[at][1] != 0 && std::strcmp(argv[at], "--") != 0) {
            const std::string arg = argv[at];
            if (arg == "-h" || arg == "--help") {
                printHelp(stdout);
                return 0;
            }
            if (arg == "--version" || arg == "-V") {
                std::printf("%s %s\n", kProgramName, VE_VERSION);
                return 0;
            }
            // Does this option take a value in the next word?
            bool takesValue = false;
            bool known = false;
            if (arg.compare(0, 2, "--") == 0) {
                const std::string name =
                    arg.substr(2, arg.find('=') == std::string::npos ? std::string::npos : arg.find('=') - 2);
                for (const OptionInfo& o : kCommonOptions)
                    if (std::strncmp(o.longName, name.c_str(), name.size()) == 0) {
                        known = true;
                        takesValue = o.hasArgument && arg.find('=') == std::string::npos;
                    }
            } else {
                for (const OptionInfo& o : kCommonOptions)
                    if (o.shortName == arg[1]) {
                        known = true;
                        takesValue = o.hasArgument && arg.size() == 2;
                    }
                // Bundled flags such as -qv.
                if (known && arg.size() > 2 && !takesValue)
                    for (size_t k = 1; k < arg.size(); ++k) {
                        bool flag = false;
                        for (const OptionInfo& o : kCommonOptions)
                            flag = flag || (o.shortName == arg[k] && !o.hasArgument);
                        known = known && flag;
                    }
            }
            if (!known)
                usageError("unknown option " + arg + " before the command (" + commandList() +
                           "; see --help)");
            global.push_back(argv[at++]);
            if (takesValue) {
                if (at >= argc)
                    usageError("option " + arg + " needs a value");
                global.push_back(argv[at++]);
            }
        }
        if (at >= argc) {
            printHelp(stderr);
            return kExitUsage;
        }
        const std::string name = argv[at];
        if (name == "help") {
            printHelp(stdout);
            return 0;
        }
        for (const Command& c : commands()) {
            if (name != c.name)
                continue;
            std::vector<char*> args = {argv[0], argv[at]};
            args.insert(args.end(), global.begin(), global.end());
            args.insert(args.end(), argv + at + 1, argv + argc);
            args.push_back(nullptr);
            return c.run(int(args.size()) - 1, args.data());
        }
        usageError("unknown command \"" + name + "\" (" + commandList() + "; see --help)");
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, f.message.c_str());
        return f.code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, e.what());
        return kExitRuntime;
    }
}
} // namespace
