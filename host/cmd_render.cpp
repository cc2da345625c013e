// vocal-enhancer render: audio files (or the demo) through the plug-in,
// one file IN to OUT or many into --out-dir in parallel, each followed by a
// level report (peaks, loudness, clipping, the gate's hold on the voice),
// with an optional loudness normalization after the plug-in. The work is
// planned, run and reported by host/render.h.
#include "host/commands.h"
#include "host/render.h"
#include "host/session.h"

#include <cstdio>

namespace vehost {

// Parses the command line, turns it into a RenderPlan, runs the plan and lets the report give the
// exit status. Single and batch renders differ only in how the plan is made and reported; both go
// through the same runPlan. Errors thrown as Failure on the way pass through here uncaught, so a
// returned status comes from the help, a refused single plan or a report.
int cmdRender(int argc, char** argv) {
    // Parsing starts at index 2, after the program and the command name. Each entry gives the long
    // name, the short letter or 0 for none, and whether a value follows: "tail" has 't' and takes
    // seconds, while "demo" has no letter and stands alone. An option added here also needs its
    // lines in the help text below, which is written by hand and not made from this table.
    const ParsedArgs args = parseCommand(argc, argv, 2,
                                         withCommon({{"demo", 0, false},
                                                     {"format", 'f', true},
                                                     {"bit-depth", 'd', true},
                                                     {"channels", 'c', true},
                                                     {"tail", 't', true},
                                                     {"dry", 0, true},
                                                     {"native-rate", 0, false},
                                                     {"engine-rate", 0, true},
                                                     {"dither", 0, true},
                                                     {"normalize", 0, true},
                                                     {"ceiling", 0, true},
                                                     {"report", 0, true},
                                                     {"report-png", 0, true},
                                                     {"input-level", 0, true},
                                                     {"rate", 'r', true},
                                                     {"out-dir", 'o', true},
                                                     {"jobs", 'j', true},
                                                     {"suffix", 0, true}}));
    // Answered before renderOptions and the planning, so the help needs no IN or OUT and starts no
    // render.
    if (args.has("help")) {
        // The text is a printf format: the first %s takes kRenderUsage and the last one
        // kCommonHelp, in that order. A percent sign meant to be printed would have to be doubled.
        std::printf("%s"
                    "Processes IN through the plug-in into OUT, or each IN into the folder --out-dir\n"
                    "(IN may be a folder, for its audio files, or a pattern such as 'takes/*.wav');\n"
                    "--demo renders the built-in demo signal (default OUT demo-enhanced.wav).\n"
                    "OUT is written to a temporary file and renamed when complete; IN is never\n"
                    "overwritten; IN \"-\" reads standard input, OUT \"-\" writes standard output\n"
                    "(with --format). An OUT that is a device or FIFO is written in place (with\n"
                    "--format); an OUT that is a symbolic link is written through: its target\n"
                    "gets the result. A pipe is read to its end, whatever length its header gives.\n"
                    "Mono input feeds both plug-in inputs and is written as mono.\n"
                    "Input at another rate than 44100 Hz is converted to 44100 Hz for the plug-in\n"
                    "and back (libsoxr, very high quality, lined up with the input to the sample).\n"
                    "After each render a report gives the input's and output's peak, true peak,\n"
                    "loudness and the samples that clip in the output format.\n"
                    "\n"
                    "Output options:\n"
                    "  -f, --format NAME    output format (wav, aiff, flac, ogg, caf, w64, ...);\n"
                    "                       default: from OUT's extension\n"
                    "  -d, --bit-depth D    8, 16, 24, 32, float or double (default: the input's)\n"
                    "  -c, --channels N     1 or 2 output channels (default: the input's)\n"
                    "  -t, --tail SECONDS   silence processed after the input (default 0)\n"
                    "      --dither tpdf|none  for integer output: rounding to the nearest step after\n"
                    "                       triangular dither of one step, or without (default: tpdf\n"
                    "                       for 16 bits and fewer, none for 24 and 32)\n"
                    "      --native-rate    run the plug-in at the input's own rate (no conversion;\n"
                    "                       the chain then sounds different away from 44100 Hz)\n"
                    "      --engine-rate native|44100  native: the chain at the input's own rate with\n"
                    "                       its times and frequencies kept (no conversion); 44100\n"
                    "                       (default): converted to 44100 Hz and back\n"
                    "  -r, --rate HZ        the output's sample rate (libsoxr, after the chain;\n"
                    "                       default: the input's)\n"
                    "      --input-level LUFS  one gain before the plug-in that brings the input's\n"
                    "                       integrated loudness to this level (measured in a first\n"
                    "                       pass), for takes quieter than the programs expect\n"
                    "      --normalize LUFS a gain after the plug-in to reach this integrated\n"
                    "                       loudness (EBU R128), with a true-peak limiter that keeps\n"
                    "                       the output under the --ceiling\n"
                    "      --ceiling DBTP   with --normalize: the highest true peak allowed\n"
                    "                       (default -1)\n"
                    "      --report json|none  the report as JSON on standard output, or none (no\n"
                    "                       measuring, the fastest render)\n"
                    "      --report-png FILE   a picture of the render (PNG, 1200 x 600): levels over\n"
                    "                       time, the gate and the compressor, the spectra, the\n"
                    "                       report; with --out-dir a folder DIR/, one per file\n"
                    "      --demo           render the built-in demo signal\n"
                    "      --dry FILE       also write the unprocessed input to FILE, for comparison\n"
                    "\n"
                    "Many files:\n"
                    "  -o, --out-dir DIR    render every IN into DIR under its own name\n"
                    "  -j, --jobs N         files rendered at once (default: the number of cores)\n"
                    "      --suffix TEXT    added to each name before its extension (\"-enhanced\")\n"
                    "\n%s",
                    kRenderUsage, kCommonHelp);
        return 0;
    }
    // Converted once, ahead of the choice between batch and single, so both plans are made from
    // the same option values.
    const RenderOptions o = renderOptions(args);
    RenderPlan plan;
    // The presence of --out-dir alone selects the batch, not the number of inputs: one IN with
    // --out-dir is still planned and reported as a batch.
    if (args.has("out-dir")) {
        plan = planBatch(args, o);
        // The results are an argument of reportBatch, so runPlan has returned before the report
        // begins. The exit status is whatever reportBatch makes of them.
        return reportBatch(plan, runPlan(args, plan));
    }
    // planSingle fills the plan through its parameter and answers whether there is one to run. On
    // false nothing is rendered and the status is kExitUsage, returned here and not thrown as a
    // Failure.
    if (!planSingle(args, o, plan))
        return kExitUsage;
    // A single plan is reported from the first result, so runPlan must give at least one: front()
    // on an empty container is undefined. The container is a temporary that lives until this
    // statement ends, long enough for the call, but reportSingle must not keep a reference into
    // it.
    return reportSingle(plan, runPlan(args, plan).front());
}

} // namespace vehost
