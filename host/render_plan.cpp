// Planning a render: the options, the inputs (files, folders, patterns),
// the output names and every check that can be made before a file is read.
#include "host/render.h"

#include "host/output_file.h"
#include "host/session.h"

#include <dirent.h>
#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace vehost {

// Turns parsed command-line arguments into the jobs of a render before any audio is processed.
// renderOptions converts and checks the option values; planSingle and planBatch both take its
// result, check the operands against it and store a copy in the plan they fill. Wrong usage and
// unusable folders end the command through usageError or runtimeError, while a batch input that
// cannot be planned becomes a refused result so that the others go on. Planning already touches
// the disk: it makes missing folders and opens inputs to learn their length.
const char* const kRenderUsage = "Usage: vocal-enhancer render [OPTIONS] IN OUT\n"
                                 "       vocal-enhancer render [OPTIONS] IN... --out-dir DIR\n"
                                 "       vocal-enhancer render [OPTIONS] --demo [OUT]\n";

RenderOptions renderOptions(const ParsedArgs& args) {
    RenderOptions o;
    o.formatName = args.value("format");
    o.bitDepth = args.value("bit-depth");
    o.dryPath = args.value("dry");
    // The default 0 lies outside the accepted range of 1 to 2, so it can stand for "not given";
    // renderOne then takes the source's channel count. The rate default of 0 works the same way.
    o.channels = int(intOption(args, "channels", 0, 1, 2));
    o.tailSeconds = floatOption(args, "tail", 0.0, 0.0, 3600.0);
    o.native = args.has("native-rate");
    if (args.has("engine-rate")) {
        if (args.value("engine-rate") != "native" && args.value("engine-rate") != "44100")
            usageError("invalid --engine-rate \"" + args.value("engine-rate") +
                       "\": expected native or 44100");
        o.engineNative = args.value("engine-rate") == "native";
    }
    o.normalize = args.has("normalize");
    // The target gets a value even without --normalize, so o.normalize is the flag to test, not
    // the number.
    o.target = floatOption(args, "normalize", -16.0, -70.0, 0.0);
    o.ceiling = floatOption(args, "ceiling", -1.0, -30.0, 0.0);
    if (args.has("ceiling") && !o.normalize)
        usageError("--ceiling goes with --normalize LUFS");
    // The value is lowered before it is compared, so TPDF and tpdf are the same, while the error
    // message quotes it as typed. With auto, o.dither keeps the value RenderOptions starts with.
    const std::string dither = lower(args.value("dither", "auto"));
    if (dither == "tpdf")
        o.dither = Dither::kTpdf;
    else if (dither == "none")
        o.dither = Dither::kNone;
    else if (dither != "auto")
        usageError("invalid --dither \"" + args.value("dither") + "\": expected tpdf or none");
    const std::string report = args.value("report", "text");
    if (report != "text" && report != "json" && report != "none")
        usageError("invalid --report \"" + report + "\": expected text, json or none");
    o.json = report == "json";
    // Both text and json need the meters. With none, renderOne still measures the output when
    // normalization depends on it.
    o.measure = report != "none";
    o.inputLevel = args.has("input-level");
    o.inputTarget = floatOption(args, "input-level", -23.0, -70.0, 0.0);
    o.outRate = int(intOption(args, "rate", 0, 1000, 768000));
    o.picture = args.value("report-png");
    // An option given with an empty value would otherwise look the same as one not given, and the
    // picture would be dropped without a word.
    if (args.has("report-png") && o.picture.empty())
        usageError("--report-png needs a file name (or a folder ending in /)");
    if (!o.picture.empty() && report == "none")
        usageError("--report-png draws the report; it does not go with --report none");
    o.quiet = args.has("quiet");
    return o;
}

namespace {

// The folder of --report-png DIR/, made when it is missing.
void makePictureFolder(const std::string& folder) {
    struct stat st {};
    // mkdir makes the last folder of the path and not its parents, so a/b/ fails when a is
    // missing.
    if (::stat(folder.c_str(), &st) != 0 && ::mkdir(folder.c_str(), 0777) != 0)
        runtimeError("cannot make the folder " + folder + ": " + std::strerror(errno));
    // The second stat covers both ways to get here: a folder just made, and a path that existed
    // before but may be a plain file.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        runtimeError("--report-png " + folder + " is not a folder");
}

// The input's length and rate for the progress, when it is a file.
void peekInput(RenderJob& job) {
    // libsndfile wants the format field zero before it opens a file for reading, hence the cleared
    // struct. A file that does not open leaves the job's fields as they were; that is no error
    // here, because renderOne opens the input itself.
    SF_INFO info{};
    if (SNDFILE* f = sf_open(job.input.c_str(), SFM_READ, &info)) {
        job.frames = info.frames;
        job.rate = info.samplerate;
        sf_close(f);
    }
}

// The extensions are compared whole and with their dot, so extensionOf has to return the dot too.
// This filter serves folder scans alone: a file named directly or matched by a pattern is taken
// whatever its extension.
bool isAudioName(const std::string& name) {
    static const char* const kExtensions[] = {".wav", ".wave", ".aif", ".aiff", ".aifc", ".flac", ".ogg",
                                              ".oga", ".opus", ".caf", ".w64",  ".rf64", ".au",   ".snd",
                                              ".mp3", ".voc",  ".sd2", ".nist", ".sph",  ".paf",  ".iff"};
    const std::string ext = extensionOf(name);
    return std::find_if(std::begin(kExtensions), std::end(kExtensions),
                        [&](const char* e) { return ext == e; }) != std::end(kExtensions);
}

// The inputs the operands name: files as they are, the audio files of a
// folder (not its subfolders), the files a glob pattern matches.
std::vector<std::string> expandInputs(const std::vector<std::string>& operands,
                                      std::vector<RenderResult>& failures) {
    std::vector<std::string> inputs;
    for (const std::string& operand : operands) {
        struct stat st {};
        if (::stat(operand.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::vector<std::string> found;
            if (DIR* d = ::opendir(operand.c_str())) {
                while (dirent* e = ::readdir(d)) {
                    const std::string name = e->d_name;
                    const std::string full = operand + (operand.back() == '/' ? "" : "/") + name;
                    struct stat fs {};
                    // The dot test drops hidden files together with the entries . and .. of the
                    // folder. The tests on the name come first and spare a stat for files that are
                    // not audio; stat follows links, so a link to a regular file counts.
                    if (name[0] != '.' && isAudioName(name) && ::stat(full.c_str(), &fs) == 0 &&
                        S_ISREG(fs.st_mode))
                        found.push_back(full);
                }
                ::closedir(d);
            }
            // readdir promises no order. Sorting makes the order of the jobs repeatable, which
            // also decides which of two inputs with the same output name is kept in planBatch.
            std::sort(found.begin(), found.end());
            // A folder that cannot be opened ends up here as well, since nothing was found in it.
            if (found.empty()) {
                RenderResult r;
                r.input = operand;
                r.error = "no audio files in the folder " + operand;
                failures.push_back(r);
            }
            inputs.insert(inputs.end(), found.begin(), found.end());
            continue;
        }
        // Wildcards are looked at only when no such path exists, so an existing file called
        // take[1].wav is rendered as itself and not read as a pattern.
        if (::stat(operand.c_str(), &st) != 0 && operand.find_first_of("*?[") != std::string::npos) {
            glob_t g{};
            const int result = ::glob(operand.c_str(), 0, nullptr, &g);
            size_t matched = 0;
            if (result == 0)
                for (size_t i = 0; i < g.gl_pathc; ++i) {
                    struct stat fs {};
                    if (::stat(g.gl_pathv[i], &fs) == 0 && S_ISREG(fs.st_mode)) {
                        inputs.push_back(g.gl_pathv[i]);
                        ++matched;
                    }
                }
            ::globfree(&g);
            // The count is of regular files, not of glob's matches, so a pattern that matches
            // nothing but folders is reported too.
            if (matched == 0) {
                RenderResult r;
                r.input = operand;
                r.error = "no file matches " + operand;
                failures.push_back(r);
            }
            continue;
        }
        // A missing file without wildcards passes through, as does "-"; the first fails when
        // renderOne opens it, the second is refused by planBatch.
        inputs.push_back(operand);
    }
    return inputs;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Returns false in one case, no operands and no --demo, after printing the usage; the plan is then
// untouched. Other mistakes go through usageError. On success exactly one job is added.
bool planSingle(const ParsedArgs& args, const RenderOptions& o, RenderPlan& plan) {
    if (args.has("jobs") || args.has("suffix"))
        usageError("--jobs and --suffix go with --out-dir DIR");
    const bool demo = args.has("demo");
    if (!demo && args.operands.empty()) {
        std::fprintf(stderr, "%sRun 'vocal-enhancer render --help' for the options.\n", kRenderUsage);
        return false;
    }
    std::string inPath, outPath;
    if (demo) {
        if (args.operands.size() > 1)
            usageError("render --demo takes one file, OUT");
        outPath = args.operands.empty() ? "demo-enhanced.wav" : args.operands[0];
    } else {
        if (args.operands.size() > 2) {
            // With three or more operands and a folder at the end, the user probably expects the
            // behaviour of cp, so the message points to --out-dir instead of the general one
            // below.
            struct stat st {};
            if (::stat(args.operands.back().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                usageError("render takes one IN and one OUT; to render many files into the folder " +
                           args.operands.back() + " use --out-dir " + args.operands.back());
        }
        if (args.operands.size() != 2)
            usageError("render needs IN and OUT (to render the built-in demo use --demo OUT)");
        inPath = args.operands[0];
        outPath = args.operands[1];
        // The comparison of names catches equal spellings, and sameFile is there for one file
        // reached by two paths. Standard input has no file to protect and skips the test.
        if (inPath != "-" && (inPath == outPath || sameFile(inPath, outPath)))
            usageError("refusing to overwrite the input file " + inPath + ": choose another OUT");
        if (args.has("dry") && sameFile(inPath, args.value("dry")))
            usageError("refusing to overwrite the input file " + inPath + ": choose another --dry FILE");
    }
    checkNotDirectory(outPath);
    if (!o.picture.empty() && o.picture.back() != '/')
        checkOutputName(o.picture, ".png", "the picture");
    else if (!o.picture.empty())
        makePictureFolder(o.picture);
    // Without a file name there is no extension to choose the format from.
    if (outPath == "-" && o.formatName.empty())
        usageError("writing to standard output needs --format (wav, flac, aiff, ...)");
    if (args.value("dry") == "-")
        usageError("--dry must be a file");
    if (args.has("dry") && args.value("dry") == outPath)
        usageError("--dry and OUT name the same file");
    if (args.has("dry"))
        checkNotDirectory(args.value("dry"));

    plan.options = o;
    RenderJob job;
    job.demo = demo;
    job.input = inPath;
    job.output = outPath;
    // The demo has no file to peek into, so its rate is set here; runSingle needs it to turn
    // frames into seconds for the bar.
    if (demo)
        job.rate = 44100;
    else if (inPath != "-")
        peekInput(job);
    plan.jobs.push_back(job);
    return true;
}

RenderPlan planBatch(const ParsedArgs& args, const RenderOptions& o) {
    RenderPlan plan;
    plan.options = o;
    plan.batch = true;
    const std::string outDir = args.value("out-dir");
    struct stat st {};
    if (::stat(outDir.c_str(), &st) != 0 && ::mkdir(outDir.c_str(), 0777) != 0)
        runtimeError("cannot make the folder " + outDir + ": " + std::strerror(errno));
    if (::stat(outDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        runtimeError("--out-dir " + outDir + " is not a folder");
    if (args.operands.empty())
        usageError("render --out-dir needs at least one input (files, folders or patterns)");
    if (args.has("demo") || args.has("dry"))
        usageError("--demo and --dry render one file; they do not go with --out-dir");
    // hardware_concurrency may return 0 when the number is unknown; the max keeps the default
    // within the accepted range.
    const long cores = long(std::max(1u, std::thread::hardware_concurrency()));
    const int jobs = int(intOption(args, "jobs", cores, 1, 256));
    const std::string suffix = args.value("suffix");
    // A slash would turn the suffix into part of a path and send the output to another folder.
    if (suffix.find('/') != std::string::npos)
        usageError("invalid --suffix \"" + suffix + "\": it is added to file names and cannot hold a /");
    plan.threads = jobs;
    if (!o.picture.empty()) {
        if (o.picture.back() != '/')
            usageError("--report-png with --out-dir names a folder, ending in / (one picture per file)");
        makePictureFolder(o.picture);
    }
    std::vector<RenderResult>& results = plan.refused;
    const std::vector<std::string> inputs = expandInputs(args.operands, results);
    std::vector<RenderJob>& work = plan.jobs;
    for (const std::string& in : inputs) {
        if (in == "-") {
            RenderResult refused;
            refused.input = "standard input";
            refused.error = "standard input has no name to keep: render it alone, IN - OUT";
            results.push_back(refused);
            continue;
        }
        std::string base = baseName(in);
        const std::string ext = extensionOf(base);
        const std::string stem = ext.empty() ? base : base.substr(0, base.size() - ext.size());
        const std::string outExt = o.formatName.empty() ? ext : "." + lower(o.formatName);
        // For example takes/a.flac with --out-dir out, suffix -v and format WAV gives base a.flac,
        // ext .flac, stem a and the output out/a-v.wav. Without a format the input's extension is
        // kept. The input's folder is lost, so inputs from different folders can collide.
        const std::string out = outDir + (outDir.back() == '/' ? "" : "/") + stem + suffix + outExt;
        RenderResult refused;
        refused.input = in;
        refused.output = out;
        if (in == out || sameFile(in, out))
            refused.error = "refusing to overwrite the input file (choose another --out-dir or a --suffix)";
        // Two inputs may not write one file: x/a.wav and y/a.wav both become out/a.wav, so the
        // first keeps the name and the second is refused. Refused inputs never enter the work list
        // and so claim no name.
        for (const RenderJob& j : work)
            if (j.output == out)
                refused.error = "its output " + out + " is also the output of " + j.input;
        if (!refused.error.empty()) {
            results.push_back(refused);
            continue;
        }
        RenderJob job;
        job.input = in;
        job.output = out;
        peekInput(job);
        work.push_back(job);
    }
    return plan;
}

} // namespace vehost
