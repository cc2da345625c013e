// Writes a saved-state record of the CLAP plug-in to standard output: factory
// program PROGRAM with its values, then INDEX=VALUE changes (normalized).
// The Qtractor test puts it into the session it writes.
#include "formats/clap/state_format.h"
#include "plugin/programs.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: write_state PROGRAM [INDEX=VALUE...]\n");
        return 1;
    }
    SavedState state{};
    state.program = std::atoi(argv[1]);
    const ProgramRecord record = factoryProgramRecord(state.program);
    for (int i = 0; i < kNumParams; ++i)
        state.values[i] = record.values[i];
    for (int a = 2; a < argc; ++a) {
        int index = -1;
        float value = 0.0f;
        if (std::sscanf(argv[a], "%d=%f", &index, &value) != 2 || index < 0 || index >= kNumParams) {
            std::fprintf(stderr, "write_state: bad change %s\n", argv[a]);
            return 1;
        }
        state.values[index] = value;
    }
    unsigned char bytes[kStateBytes];
    encodeState(state, bytes);
    return std::fwrite(bytes, 1, sizeof bytes, stdout) == sizeof bytes ? 0 : 2;
}
