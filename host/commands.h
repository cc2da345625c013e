// The commands of vocal-enhancer, one file each, and the one table that
// dispatch, --help and the unknown-command message are made from. Each
// command takes the whole argv (argv[1] is its name), parses argv[2..] and
// answers the exit code; errors are thrown as Failure (host/session.h).
#pragma once

#include <span>

namespace vehost {

struct Command {
    const char* name;
    const char* synopsis; // the lines of the main help, indented after the name
    int (*run)(int argc, char** argv);
};

int cmdRender(int argc, char** argv);
int cmdInfo(int argc, char** argv);
int cmdPresets(int argc, char** argv);
int cmdMeters(int argc, char** argv);
int cmdPanel(int argc, char** argv);
int cmdEdit(int argc, char** argv);
// The plug-in as a JACK client with its panel; in builds with libjack.
int cmdLive(int argc, char** argv);

// The commands this build has, in the order the help lists them.
std::span<const Command> commands();

} // namespace vehost
