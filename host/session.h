// The session layer of the command-line host, shared by every command: the
// options every command takes, loading the plug-in and putting it into the
// state the options ask for (a preset, a program by number or name, --set in
// the panel's units), the meter listener, interruption by a signal and the
// processing of one block. The errors and text helpers are in host/errors.h,
// the option values in host/options.h.
//
// Errors are thrown as Failure and turned into a message and an exit code by
// main; a command never prints its own error.
#pragma once

#include "contract/meter_table.h"
#include "host/errors.h"
#include "host/options.h"
#include "host/output_file.h"
#include "host/plugin_host.h"
#include "host/presets.h"

#include <csignal>
#include <string>
#include <vector>

namespace vehost {

constexpr int kTunedSampleRate = 44100; // the rate the chain's time constants are counted at
constexpr int kMaxBlock = 1 << 16;

// ------------------------------------------------------------------ options

// The plug-in options every command takes (--plugin, --program, --set,
// --preset, --block, --latency, --quiet, --verbose, --help).
extern const std::vector<OptionInfo> kCommonOptions;
// Their help text.
extern const char* const kCommonHelp;
// A command's own options followed by the common ones.
std::vector<OptionInfo> withCommon(std::vector<OptionInfo> extra);

// ------------------------------------------------------------------ session

struct Session {
    Plugin plugin;
    bool verbose = false;
    bool quiet = false;
};

// Loads the plug-in the options name (default: the one shipped beside this
// program) for `sampleRate` and the options' block size and latency.
void loadPlugin(Session& s, const ParsedArgs& args, float sampleRate);
// The plug-in's state from the options: a preset bank, then the program,
// then a program file into the current program, then each --set in order.
void applyState(Session& s, const ParsedArgs& args);
// Sets parameter `index` from `text`: a normalized number 0..1, or a value
// in the panel's unit ("-20dB", "2.7kHz", "on", "boost"). `what` names the
// option in messages.
void setParameterFromText(Session& s, VstInt32 index, const std::string& text, const std::string& what);

std::vector<std::string> programNames(Plugin& p);
VstInt32 findProgram(Plugin& p, const std::string& text);
VstInt32 findParameter(Plugin& p, const std::string& text);
// The parameter's value as the panel shows it, with its unit ("-30 dB");
// for a plug-in that is not the Vocal Enhancer, its own display text.
std::string parameterText(Plugin& p, VstInt32 index);
// The parameter's unit as the panel shows it ("dB", "Hz", "s"; "" for none).
std::string parameterUnit(Plugin& p, VstInt32 index);
// True when the loaded plug-in answers every row of the parameter
// description (contract/parameters.h): it is the Vocal Enhancer, and its
// values have the panel's units.
bool hasPanelParameters(Plugin& p);
// "OutGain takes a value from 0 to 1, shown as -12 dB to 12 dB", for messages.
std::string parameterRange(Plugin& p, VstInt32 index);
// A range message of the value parser with the bottom of a threshold,
// which the panel shows as "-ce dB", written "-96 dB (shown as -ce)".
std::string readableRangeMessage(std::string message);

presets::PresetFile readPresetFile(Session& s, const std::string& path);
void loadProgramInto(Plugin& p, const presets::Program& program);
void loadBank(Plugin& p, const presets::PresetFile& bank);
presets::Program currentProgram(Plugin& p);

// With --verbose: the automation and edit calls the plug-in made.
void reportHostCalls(const Session& s);

// ------------------------------------------------------------ meter values

// The meter values the plug-in hands its editor, as they arrive (on the
// audio thread): the latest of each since the last clear, and the highest
// each has had since the capture began. Index k is meter number -(k + 1),
// the row kMeterTable[k].
struct MeterCapture {
    float values[kMeterCount];
    bool present[kMeterCount];
    float peaks[kMeterCount];
    bool everPresent[kMeterCount];
    bool any = false;

    MeterCapture();
    static void deliver(void* context, VstInt32 number, float value);
    // Forgets the latest values (not the peaks).
    void clear();
};

// Registers a MeterCapture with the plug-in for the scope's lifetime; the
// plug-in must not be processing while one is made or ends. A plug-in that
// does not hand out its meter values is a runtime error.
class MeterListenerScope {
  public:
    MeterListenerScope(Plugin& plugin, MeterCapture& capture);
    ~MeterListenerScope();
    MeterListenerScope(const MeterListenerScope&) = delete;
    MeterListenerScope& operator=(const MeterListenerScope&) = delete;

  private:
    Plugin& plugin_;
};

// ------------------------------------------------------------ interruption

// SIGINT, SIGTERM, SIGHUP and SIGQUIT set a flag that the processing loops poll, so
// that an interrupted command can remove its temporary files.
void installSignalHandlers();
bool interrupted();

// ------------------------------------------------------- one block of audio

// Runs blocks through the plug-in with buffers allocated once: a mono
// plug-in input gets the mean of the two channels, a mono plug-in output
// feeds both. `left` and `right` are the input, replaced by the output;
// at most maxFrames frames per call.
class BlockProcessor {
  public:
    BlockProcessor(Plugin& plugin, int maxFrames);
    void process(float* left, float* right, int frames);
    int maxFrames() const { return maxFrames_; }

  private:
    Plugin& plugin_;
    int maxFrames_;
    std::vector<float> in_, out_;
};

} // namespace vehost

namespace vehost {

// Checks an output name before anything is done: a directory is refused
// first, then a name whose extension is not `extension` (".fxp"; a name
// without an extension is taken as it is). `what` names the content.
void checkOutputName(const std::string& path, const std::string& extension, const std::string& what);
// Refuses an existing directory as an output file.
void checkNotDirectory(const std::string& path);
// The extension of the file name in `path`, lower case with its dot; "" for none.
std::string extensionOf(const std::string& path);
// Writes a whole file through a temporary file renamed into place.
void writeWholeFile(const std::string& path, const void* data, size_t size);

} // namespace vehost
