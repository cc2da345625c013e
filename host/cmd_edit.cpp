// vocal-enhancer edit: the panel in a window, with the same plug-in options
// and input checks as the other commands.
#include "host/audio_io.h"
#include "host/chain.h"
#include "host/commands.h"
#include "host/session.h"

#if VE_HAVE_EDIT_WINDOW
#include "host/edit_window.h"
#endif

#include <cstdio>

namespace vehost {

// Loads the whole input into memory, brings it to the plug-in's rate and hands it to
// runEditWindow, whose result becomes the command's. Help is answered before the operands are
// checked.
int cmdEdit(int argc, char** argv) {
    const ParsedArgs args = parseCommand(
        argc, argv, 2, withCommon({{"demo", 0, false}, {"seconds", 0, true}, {"native-rate", 0, false}}));
    if (args.has("help")) {
        std::printf("Usage: vocal-enhancer edit [OPTIONS] [IN | --demo]\n"
                    "Opens the plug-in's panel in a window of its own and keeps it running until the\n"
                    "window is closed. With IN (any file libsndfile reads) or --demo the input is\n"
                    "streamed through the plug-in in real time, over and over, so that the meters\n"
                    "move; nothing is played.\n"
                    "      --demo           stream the built-in demo signal\n"
                    "      --seconds S      close the window after S seconds\n"
                    "      --native-rate    run the plug-in at the input's rate instead of 44100 Hz\n\n%s",
                    kCommonHelp);
        return 0;
    }
    const bool demo = args.has("demo");
    if (args.operands.size() > 1 || (demo && !args.operands.empty()))
        usageError("edit takes at most one input file, or --demo");
    // Zero is also what runEditWindow gets when the option is absent, so an explicit 0 is refused
    // instead of passing for no limit given.
    double seconds = 0.0;
    if (args.has("seconds")) {
        seconds = floatOption(args, "seconds", 0.0, 0.0, 1e9);
        if (seconds <= 0.0)
            usageError("invalid --seconds \"" + args.value("seconds") + "\": expected a positive number");
    }
#if VE_HAVE_EDIT_WINDOW
    EditInput input;
    // Without an input the plug-in runs at the tuned rate even with --native-rate, as there is no
    // source to take a rate from.
    int pluginRate = kTunedSampleRate;
    const bool native = args.has("native-rate");
    if (demo || !args.operands.empty()) {
        std::unique_ptr<Source> source = openSource(demo, demo ? "" : args.operands[0]);
        const int channels = source->channels();
        std::vector<float> samples(size_t(source->frames()) * size_t(channels));
        // A single read fetches all frames, which works because the buffer is sized from frames()
        // and a file that falls short ends in an error.
        source->read(samples.data(), source->frames());
        pluginRate = pluginRateFor(source->sampleRate(), native);
        // With --native-rate both rates are equal and the samples come back unchanged. Otherwise
        // 480000 frames at 48000 Hz become 441000, so the frame count is taken anew below.
        samples = convertRate(samples, channels, source->sampleRate(), pluginRate);
        const size_t frames = samples.size() / size_t(channels);
        for (size_t i = 0; i < frames; ++i) {
            input.left.push_back(samples[i * size_t(channels)]);
            input.right.push_back(samples[i * size_t(channels) + size_t(channels - 1)]);
        }
        input.sampleRate = pluginRate;
        Session probe; // for the warning's wording only
        probe.quiet = args.has("quiet");
        if (native)
            warnNativeRate(probe, *source);
    }
    Session s;
    // The plug-in is loaded only now because its rate depends on the source; the state is then
    // applied to the loaded plug-in, before the window opens.
    loadPlugin(s, args, float(pluginRate));
    applyState(s, args);
    return runEditWindow(s.plugin, input, seconds);
#else
    runtimeError("edit: not available in this build (it needs X11)");
#endif
}

} // namespace vehost
