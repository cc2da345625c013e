/*
 * Keeps the plug-in's program in a preset file between runs. saveLiveState writes the current
 * program alone, while restoreLiveState also accepts a bank. Failures come back as false with a
 * text in error, including a Failure thrown while reading or loading.
 */
#include "host/live_state.h"

#include "host/output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vehost {

namespace {

// Creates the parents only, outermost first: "/a/b/live.fxp" makes "/a" and then "/a/b". The
// search starts at 1 to skip the root's slash, and existing folders are fine.
bool makeFolders(const std::string& path, std::string& error) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            error = "cannot create " + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

} // namespace

std::string defaultLiveStatePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG specification asks.
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr && home[0] != 0 ? home : ".") + "/.config";
    }
    return base + "/vocal-enhancer/live.fxp";
}

bool restoreLiveState(Session& s, const std::string& path, bool& restored, std::string& error) {
    restored = false;
    struct stat st {};
    // No file yet, as on a first run, is success with restored left false.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return true;
    Plugin& p = s.plugin;
    try {
        const presets::PresetFile file = readPresetFile(s, path);
        if (file.isBank) {
            loadBank(p, file);
        } else {
            const presets::Program& program = file.programs[0];
            // Selects the first slot of the same name before loading; without a match the current
            // slot stays selected.
            for (VstInt32 i = 0; i < p.numPrograms(); ++i)
                if (p.programName(i) == program.name) {
                    p.setProgram(i);
                    break;
                }
            loadProgramInto(p, program);
        }
    } catch (const Failure& f) {
        error = f.message;
        return false;
    }
    restored = true;
    return true;
}

bool saveLiveState(Plugin& p, const std::string& path, std::string& error) {
    if (!makeFolders(path, error))
        return false;
    AEffect* e = p.effect();
    const std::vector<uint8_t> bytes = presets::writeProgram(currentProgram(p), e->uniqueID, e->version);
    OutputFile out;
    // The chain stops at the first failure, so commit is reached only after a complete write.
    return out.create(path, error) && out.write(bytes.data(), bytes.size(), error) && out.commit(error);
}

} // namespace vehost
