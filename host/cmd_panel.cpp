// vocal-enhancer panel: a picture of the plug-in's panel, after an optional
// render whose meter values it shows.
#include "host/chain.h"
#include "host/commands.h"
#include "host/session.h"

#if VE_HAVE_PANEL_PICTURE
#include "editor/picture/panel_picture.h"
#endif

#include <cmath>
#include <cstdio>

namespace vehost {

namespace {

// Keeps what each meter last received, or the highest it received.
class PanelMeterSink : public ChainSink {
  public:
    // Keeps a reference and a bare pointer and copies nothing, so the capture and the array must
    // both outlive the sink, and the array needs room for kMeterCount floats.
    PanelMeterSink(MeterCapture& capture, float* meters, bool peak)
        : capture_(capture), meters_(meters), peak_(peak) {}
    // A meter that received nothing in the block is skipped and keeps its earlier entry. One that
    // never reports therefore still shows the resting value that cmdPanel put in the array.
    void afterBlock() override {
        for (int k = 0; k < kMeterCount; ++k)
            if (capture_.present[k])
                meters_[k] = peak_ ? capture_.peaks[k] : capture_.values[k];
        capture_.clear();
    }
    // The rendered audio is dropped, since the picture needs only the meters.
    void output(const float*, const float*, int) override {}

  private:
    MeterCapture& capture_;
    float* meters_;
    bool peak_;
};

} // namespace

// Options are checked first, so a bad one ends the command before the plug-in loads. The rest
// depends on its order: the source is opened for its rate, the plug-in is loaded at a rate derived
// from it, the state is applied, the input is rendered, and only then is the picture drawn from
// the gathered values.
int cmdPanel(int argc, char** argv) {
    const ParsedArgs args = parseCommand(argc, argv, 2,
                                         withCommon({{"demo", 0, false},
                                                     {"tail", 't', true},
                                                     {"meters", 0, true},
                                                     {"native-rate", 0, false},
                                                     {"scale", 0, true}}));
    if (args.has("help")) {
        std::printf("Usage: vocal-enhancer panel [OPTIONS] OUT.png [IN | --demo]\n"
                    "Writes a picture of the plug-in's panel (PNG) with the parameter values that\n"
                    "--program, --preset and --set give. With IN (or --demo) the input is rendered\n"
                    "first and the meters and lights show the values delivered to the panel;\n"
                    "otherwise they rest as when the panel opens.\n"
                    "      --meters last|peak  the last value each meter and light received (default),\n"
                    "                       or the highest one during the render\n"
                    "      --scale 1|2      the panel at its size or at twice it, drawn for that\n"
                    "                       resolution (1238 x 412; default 1)\n"
                    "  -t, --tail SECONDS   silence processed after the input (default 0)\n"
                    "      --native-rate    run the plug-in at the input's rate instead of 44100 Hz\n\n%s",
                    kCommonHelp);
        return 0;
    }
    const bool demo = args.has("demo");
    // The demo takes the place of IN, so "--demo out.png in.wav" has two operands against a limit
    // of one and is refused. Without --demo, one operand gives a picture at rest and two give a
    // render.
    if (args.operands.empty() || args.operands.size() > (demo ? 1u : 2u))
        usageError(demo ? "panel --demo needs one file, OUT.png"
                        : "panel needs OUT.png and at most one input file");
    const std::string outPath = args.operands[0];
    checkOutputName(outPath, ".png", "a PNG picture");
    const std::string metersMode = args.value("meters", "last");
    if (metersMode != "last" && metersMode != "peak")
        usageError("invalid --meters \"" + metersMode + "\": expected last or peak");
    const bool render = demo || args.operands.size() == 2;
    const std::string inPath = args.operands.size() == 2 ? args.operands[1] : "";
    // Checked before any output is created. The path is empty for the demo or a picture at rest,
    // and then there is nothing to compare.
    if (!inPath.empty() && sameFile(inPath, outPath))
        usageError("refusing to overwrite the input file " + inPath);
    const double tailSeconds = floatOption(args, "tail", 0.0, 0.0, 3600.0);
    const std::string scaleText = args.value("scale", "1");
    // Compared as text, so "2.0" is refused although it equals 2.
    if (scaleText != "1" && scaleText != "2")
        usageError("invalid --scale \"" + scaleText + "\": expected 1 or 2");
    const double scale = scaleText == "2" ? 2.0 : 1.0;
#if VE_HAVE_PANEL_PICTURE
    Session s;
    std::unique_ptr<Source> source;
    if (render)
        source = openSource(demo, inPath);
    const bool native = args.has("native-rate");
    // With no input there is no rate to follow, and the plug-in runs at kTunedSampleRate.
    loadPlugin(s, args, float(source ? pluginRateFor(source->sampleRate(), native) : kTunedSampleRate));
    // The loop that fills values.parameters runs to kNumParams, so a plug-in with another count is
    // refused before its parameters are read.
    if (s.plugin.numParams() != kNumParams)
        runtimeError("the panel is the Vocal Enhancer's; " + s.plugin.path() + " has " +
                     std::to_string(s.plugin.numParams()) + " parameters, not " + std::to_string(kNumParams));
    applyState(s, args);
    PanelValues values = defaultPanelValues();
    if (source) {
        if (native)
            warnNativeRate(s, *source);
        // Declared before the listener scope and the sink, which are both given it: locals are
        // destroyed in reverse order, so it outlives them.
        MeterCapture capture;
        MeterListenerScope listening(s.plugin, capture);
        installSignalHandlers();
        PanelMeterSink sink(capture, values.meters, metersMode == "peak");
        // The tail is counted in frames at the source's rate, not the plug-in's: 0.5 s after a
        // 48000 Hz input is 24000 frames.
        runChain(s, *source, sf_count_t(std::llround(tailSeconds * source->sampleRate())), sink, nullptr);
    }
    // Read back from the plug-in, not from the options, so the picture shows what the plug-in
    // holds once the state is applied and any render is done.
    for (int i = 0; i < kNumParams; ++i)
        values.parameters[i] = s.plugin.getParameter(i);
    OutputFile out;
    std::string error;
    if (!out.create(outPath, error))
        runtimeError(error);
    // A failure here throws before commit() is reached.
    if (!writePanelPicture(out.temporaryPath().c_str(), values, scale))
        runtimeError("cannot write " + outPath);
    if (!out.commit(error))
        runtimeError(error);
    if (!s.quiet)
        std::printf("wrote %s\n", outPath.c_str());
    return 0;
#else
    (void)render, (void)tailSeconds, (void)scale;
    // The checks above run in this build too, so a bad option still exits with kExitUsage and a
    // good command line ends here with kExitRuntime.
    runtimeError("panel: not available yet (this build has no panel picture)");
#endif
}

} // namespace vehost
