// vocal-enhancer presets: export the current program or all programs as
// VST preset files, or check and load one.
#include "host/commands.h"
#include "host/session.h"

#include <cstdio>

namespace vehost {

namespace {

// Writes the current program or the whole bank to a VST preset file, or loads such a file and
// prints what it holds. Action and file name are checked before the plug-in is loaded, and the
// state options are applied before the action, so exports include them. A bank export has to step
// the plug-in through its programs and then return to the one that was current. An import prints
// names and values as the plug-in reports them after loading.
void printProgram(Plugin& p, const presets::Program& program) {
    std::printf("program \"%s\" (%zu parameters)\n", program.name.c_str(), program.values.size());
    // The number comes from the program passed in, but the name and display text come from the
    // plug-in, so the two agree only while that program is the one loaded.
    for (size_t i = 0; i < program.values.size(); ++i)
        std::printf("  %5zu  %-16s %9.7g  %s\n", i, ("\"" + p.parameterName(VstInt32(i)) + "\"").c_str(),
                    double(program.values[i]), parameterText(p, VstInt32(i)).c_str());
}

} // namespace

int cmdPresets(int argc, char** argv) {
    const ParsedArgs args = parseCommand(argc, argv, 2, kCommonOptions);
    // A missing action shares this branch but ends in the usage error; just an explicit --help
    // goes on to the text and exit status 0.
    if (args.has("help") || args.operands.empty()) {
        if (!args.has("help"))
            usageError("presets needs an action: export-fxp OUT, export-fxb OUT or import FILE");
        std::printf("Usage: vocal-enhancer presets export-fxp [OPTIONS] OUT.fxp\n"
                    "       vocal-enhancer presets export-fxb [OPTIONS] OUT.fxb\n"
                    "       vocal-enhancer presets import [OPTIONS] FILE\n"
                    "export-fxp writes the current program (after --program, --preset, --set) as a\n"
                    "VST program file; export-fxb writes all programs as a bank file; import checks\n"
                    "a program or bank file, loads it into the plug-in and prints what it holds.\n"
                    "An output name with another extension than .fxp or .fxb is refused.\n\n%s",
                    kCommonHelp);
        return 0;
    }
    const std::string action = args.operands[0];
    if (action != "export-fxp" && action != "export-fxb" && action != "import")
        usageError("unknown presets action \"" + action + "\" (export-fxp, export-fxb or import)");
    // Counts the action itself, so exactly one file has to follow it; operands[1] relies on this.
    if (args.operands.size() != 2)
        usageError("presets " + action + " needs one file");
    const std::string path = args.operands[1];
    if (action == "export-fxp")
        checkOutputName(path, ".fxp", "a program file");
    if (action == "export-fxb")
        checkOutputName(path, ".fxb", "a bank file");
    // An export with --preset reads one file and writes another; if both were the same, the preset
    // would be replaced by its own export. An import writes no file and is exempt.
    if (action != "import" && args.has("preset") && sameFile(path, args.value("preset")))
        usageError("refusing to overwrite the preset being read, " + path);

    Session s;
    loadPlugin(s, args, float(kTunedSampleRate));
    Plugin& p = s.plugin;
    // Comes before the action, so an exported program contains the changes made by --preset and
    // --set.
    applyState(s, args);
    AEffect* e = p.effect();

    if (action == "export-fxp") {
        // The plug-in's unique ID and version go into the file along with the values, tying the
        // preset to this plug-in.
        const std::vector<uint8_t> bytes = presets::writeProgram(currentProgram(p), e->uniqueID, e->version);
        writeWholeFile(path, bytes.data(), bytes.size());
        if (!s.quiet)
            std::printf("wrote %s (program %d, \"%s\")\n", path.c_str(), p.program(),
                        p.text(effGetProgramName).c_str());
        return 0;
    }
    if (action == "export-fxb") {
        // Remembered because the loop below changes the selection; it is also stored in the bank
        // as its current program.
        const VstInt32 current = p.program();
        std::vector<presets::Program> programs;
        for (VstInt32 i = 0; i < p.numPrograms(); ++i) {
            // currentProgram reads whichever program is selected, so each one has to be selected
            // before it can be copied.
            p.setProgram(i);
            programs.push_back(currentProgram(p));
        }
        // The loop leaves the last program selected: with 16 programs and program 3 current, it
        // would end on 15.
        p.setProgram(current);
        const std::vector<uint8_t> bytes = presets::writeBank(programs, e->uniqueID, e->version, current);
        writeWholeFile(path, bytes.data(), bytes.size());
        if (!s.quiet)
            std::printf("wrote %s (%zu programs, current %d)\n", path.c_str(), programs.size(), current);
        return 0;
    }
    // The file is read before anything is loaded from it; its isBank then decides between
    // replacing the bank and loading a single program.
    const presets::PresetFile file = readPresetFile(s, path);
    if (file.isBank) {
        loadBank(p, file);
        // Printed in quiet mode too, as the listing is the result the import was asked for.
        std::printf("bank of %zu programs (current %d)\n", file.programs.size(), p.program());
        // The count is taken from the file but the names from the plug-in, so the list shows what
        // was actually loaded.
        for (size_t i = 0; i < file.programs.size(); ++i)
            std::printf("  %5zu  %s\n", i, p.programName(VstInt32(i)).c_str());
    } else {
        loadProgramInto(p, file.programs[0]);
        // Read back from the plug-in instead of printing file.programs[0], so the values shown are
        // those it now holds.
        printProgram(p, currentProgram(p));
    }
    return 0;
}

} // namespace vehost
