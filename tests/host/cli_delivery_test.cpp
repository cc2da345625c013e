// The command-line host preparing files for delivery, through the built
// program and real files: integer output rounded (with and without dither),
// devices, pipes and signals, tags, the edges of values and names, the
// loudness targets with the limiter, the input level and the picture.
#include "tests/host/cli_runner.h"

#include <cairo.h>
#include <ebur128.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using clitest::Audio;
using clitest::quote;
using clitest::readAudio;
using clitest::Result;
using clitest::slurp;
using clitest::writeAudio;

class Delivery : public clitest::CliFolderTest {
  protected:
    // Runs a shell command line in which "VE" stands for the program; its
    // standard error is captured, its standard output is the command's own.
    Result shell(std::string line) const {
        for (size_t at = line.find("VE"); at != std::string::npos; at = line.find("VE", at + 1))
            line.replace(at, 2, quote(VE_CLI_PATH));
        const std::string err = path("../." + dir.substr(dir.rfind('/') + 1) + "-shell-stderr");
        const int status = std::system(("(" + line + ") 2>" + quote(err)).c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = slurp(err);
        ::unlink(err.c_str());
        return r;
    }
};

// Integrated loudness and true peak by libebur128, independently of the
// program.
struct Measured {
    double loudness, truePeakDb;
};
Measured measure(const Audio& a) {
    ebur128_state* st =
        ebur128_init(unsigned(a.channels), unsigned(a.rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(st, a.samples.data(), a.frames());
    Measured m{NAN, -INFINITY};
    ebur128_loudness_global(st, &m.loudness);
    double peak = 0.0;
    for (int c = 0; c < a.channels; ++c) {
        double p = 0.0;
        ebur128_true_peak(st, unsigned(c), &p);
        peak = std::max(peak, p);
    }
    m.truePeakDb = 20.0 * std::log10(peak);
    ebur128_destroy(&st);
    return m;
}

// A number after `"key": ` in a JSON text.
double jsonNumber(const std::string& json, const std::string& key) {
    const size_t at = json.find("\"" + key + "\": ");
    return at == std::string::npos ? NAN : std::strtod(json.c_str() + at + key.size() + 4, nullptr);
}

// A spoken take (espeak-ng) as a stereo file at `rate`, its peak at
// `peakDb` dBFS (sox); false when the tools are missing.
bool speech(const std::string& path, const std::string& voice, int rate, double peakDb) {
    const std::string raw = path + ".raw.wav";
    const std::string line =
        "espeak-ng -v " + voice + " -w " + quote(raw) +
        " 'Welcome back to the show. Today we talk about recording voices at home, with a small microphone "
        "and a quiet room. Sibilants, such as these, should stay soft, and the pauses quiet.' 2>/dev/null && "
        "sox " +
        quote(raw) + " -r " + std::to_string(rate) + " -c 2 -b 24 " + quote(path) + " norm " +
        std::to_string(peakDb) + " 2>/dev/null";
    const bool ok = std::system(line.c_str()) == 0;
    ::unlink(raw.c_str());
    return ok;
}

// The sample values of two files are the same (headers may differ: a float
// WAV's peak chunk holds the time it was written).
bool sameSamples(const Audio& a, const Audio& b) {
    return a.rate == b.rate && a.channels == b.channels && !a.samples.empty() && a.samples == b.samples;
}

// A stereo tone of `seconds` at `amplitude`, then as long of digital silence.
std::vector<float> toneThenSilence(double seconds, double amplitude) {
    const size_t n = size_t(seconds * 44100);
    std::vector<float> s(4 * n, 0.0f);
    for (size_t i = 0; i < n; ++i)
        s[2 * i] = s[2 * i + 1] = float(amplitude * std::sin(2 * M_PI * 441.3 * double(i) / 44100.0));
    return s;
}

} // namespace

// Integer output against the float render of the same chain: the mean
// error is zero at every depth (no offset from truncation), the dither is
// one step of triangular noise, and without dither silence stays zero.
TEST_F(Delivery, IntegerOutputIsRoundedWithOptionalDither) {
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, toneThenSilence(1.0, 0.2));
    ASSERT_EQ(run({"render", "-q", path("in.wav"), path("f.wav"), "-d", "float"}).code, 0);
    const Audio f = readAudio(path("f.wav"));
    struct Case {
        int bits;
        const char* dither; // nullptr: the default
        bool dithered;
    };
    const Case cases[] = {{8, nullptr, true},  {8, "none", false},   {16, nullptr, true},
                          {16, "none", false}, {24, nullptr, false}, {24, "tpdf", true}};
    for (const Case& c : cases) {
        const std::string name = "o" + std::to_string(c.bits) + (c.dither ? c.dither : "") + ".wav";
        std::vector<std::string> args = {"render",   "-q", path("in.wav"),
                                         path(name), "-d", std::to_string(c.bits)};
        if (c.dither != nullptr)
            args.insert(args.end(), {"--dither", c.dither});
        const Result r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const Audio q = readAudio(path(name));
        ASSERT_EQ(q.samples.size(), f.samples.size());
        const double step = std::ldexp(1.0, 1 - c.bits);
        const size_t half = f.samples.size() / 2;
        double sum = 0.0, squares = 0.0, worst = 0.0;
        for (size_t i = 0; i < half; ++i) {
            const double e = (double(q.samples[i]) - double(f.samples[i])) / step;
            sum += e;
            squares += e * e;
            worst = std::max(worst, std::fabs(e));
        }
        SCOPED_TRACE(name);
        EXPECT_NEAR(sum / double(half), 0.0, 0.02) << "mean error in steps";
        // Rounding alone: uniform error of one step, RMS 1/sqrt(12); with
        // TPDF dither added, sqrt(1/12 + 1/6) = 0.5.
        const double rms = std::sqrt(squares / double(half));
        EXPECT_NEAR(rms, c.dithered ? 0.5 : 0.2887, 0.03);
        EXPECT_LE(worst, c.dithered ? 1.5 : 0.5 + 1e-6);
        // The last quarter: the float render is silent there too.
        const size_t quiet = f.samples.size() - half / 2;
        size_t nonzero = 0, silentInFloat = 0;
        for (size_t i = quiet; i < f.samples.size(); ++i) {
            silentInFloat += f.samples[i] == 0.0f;
            nonzero += q.samples[i] != 0.0f;
        }
        ASSERT_EQ(silentInFloat, f.samples.size() - quiet) << "the fixture ends in digital silence";
        if (!c.dithered)
            EXPECT_EQ(nonzero, 0u) << "digital silence stays silent without dither";
        else
            EXPECT_GT(nonzero, half / 8) << "the dither is there";
    }
    EXPECT_NE(run({"render", path("in.wav"), path("x.wav"), "--dither", "noise"}).err.find("tpdf or none"),
              std::string::npos);
}

// Files as sox treats them: devices and FIFOs written in place, streams read
// to their end whatever their header says, standard input to standard
// output, names up to the longest a folder takes, every write to standard
// output checked.
TEST_F(Delivery, DevicesPipesAndLongNames) {
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, toneThenSilence(0.5, 0.3));
    writeAudio(path("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100, 2, toneThenSilence(0.5, 0.3));
    ASSERT_EQ(run({"render", "-q", path("in.wav"), path("file.wav")}).code, 0);
    ASSERT_EQ(run({"render", "-q", path("in.flac"), path("flac.wav")}).code, 0);
    const Audio file = readAudio(path("file.wav")), flac = readAudio(path("flac.wav"));
    // A WAV as a streaming writer leaves it (ffmpeg to a pipe): both sizes
    // 0xFFFFFFFF.
    std::string stream = slurp(path("in.wav"));
    const size_t data = stream.find("data");
    ASSERT_NE(data, std::string::npos);
    stream.replace(4, 4, "\xff\xff\xff\xff");
    stream.replace(data + 4, 4, "\xff\xff\xff\xff");
    std::ofstream(path("stream.wav"), std::ios::binary) << stream;
    const std::string in = quote(path("in.wav")), out = quote(path("out.wav"));

    struct Case {
        const char* what;
        std::string line;
        int code;
        const char* message; // in the errors; "" for none
        const Audio* wrote;  // what out.wav holds, if anything
    };
    const std::string longName = path(std::string(251, 'n') + ".wav");
    // The program's own status in a pipeline whose reader stops early.
    const std::string status = quote(dir + "/../." + dir.substr(dir.rfind('/') + 1) + "-status");
    const std::string early = "{ VE render -q " + in + " - -f wav; echo $? >" + status +
                              "; } | head -c 100 >/dev/null; s=$(cat " + status + "); rm -f " + status +
                              "; exit $s";
    const Case cases[] = {
        {"a streamed WAV on a pipe", "cat " + quote(path("stream.wav")) + " | VE render -q - " + out, 0, "",
         &file},
        {"FLAC on a pipe", "cat " + quote(path("in.flac")) + " | VE render -q - " + out, 0, "", &flac},
        {"standard input to standard output", "cat " + in + " | VE render -q - - -f wav >" + out, 0, "",
         &file},
        {"a character device", "VE render -q " + in + " /dev/null -f wav && test -c /dev/null", 0, "",
         nullptr},
        {"a full device", "VE render -q " + in + " /dev/full -f wav", 2, "No space left", nullptr},
        {"info into a full device", "VE info >/dev/full", 2, "standard output", nullptr},
        {"the report into a full device", "VE render --report json " + in + " " + out + " >/dev/full", 2,
         "standard output", &file},
        {"a reader that stops early", early, 2, "Broken pipe", nullptr},
        {"a name of 255 bytes",
         "VE render -q " + in + " " + quote(longName) + " && mv " + quote(longName) + " " + out, 0, "",
         &file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(path("out.wav").c_str());
        const Result r = shell(c.line);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.wrote != nullptr) {
            EXPECT_TRUE(sameSamples(readAudio(path("out.wav")), *c.wrote));
        }
        std::vector<std::string> left = files();
        std::erase(left, "out.wav");
        EXPECT_EQ(left, (std::vector<std::string>{"file.wav", "flac.wav", "in.flac", "in.wav", "stream.wav"}))
            << "no temporary file is left";
    }

    // A FIFO as OUT is written in place: the reader gets the render.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    const Result fifo = shell("cat " + quote(path("fifo")) + " >" + out + " & VE render -q " + in + " " +
                              quote(path("fifo")) + " -f wav; status=$?; wait; exit $status");
    EXPECT_EQ(fifo.code, 0) << fifo.err;
    struct stat st {};
    ASSERT_EQ(::lstat(path("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO stays a FIFO";
    EXPECT_TRUE(sameSamples(readAudio(path("out.wav")), file));
}

// --normalize on speech lands on the target with the true peak under the
// ceiling, both measured by libebur128, for the usual delivery targets; the
// report says how much the limiter took off.
TEST_F(Delivery, LoudnessTargetsOnSpeech) {
    if (!speech(path("hot.wav"), "en-us", 44100, -0.5) || !speech(path("quiet.wav"), "en+f3", 48000, -20.0) ||
        !speech(path("high.wav"), "en+m3", 96000, -6.0))
        GTEST_SKIP() << "espeak-ng or sox missing";
    struct Case {
        const char* take;
        double target, ceiling;
    };
    const Case cases[] = {{"hot.wav", -16, -1},   {"hot.wav", -16, -2}, {"quiet.wav", -16, -1},
                          {"quiet.wav", -19, -2}, {"hot.wav", -23, -1}, {"quiet.wav", -23, -2},
                          {"high.wav", -16, -1},  {"high.wav", -19, -1}};
    bool limited = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.take << " to " << c.target << " LUFS under " << c.ceiling << " dBTP");
        const Result r = run({"render", "--report", "json", "-p", "VOCAL COMPRESSOR 1", "--normalize",
                              std::to_string(c.target), "--ceiling", std::to_string(c.ceiling), path(c.take),
                              path("out.wav")});
        ASSERT_EQ(r.code, 0) << r.err;
        const Measured m = measure(readAudio(path("out.wav")));
        EXPECT_NEAR(m.loudness, c.target, 0.2) << r.out;
        EXPECT_LE(m.truePeakDb, c.ceiling) << r.out;
        EXPECT_EQ(r.err, "") << "reached without a warning";
        EXPECT_NE(r.out.find("\"gainLimitedByCeiling\": false"), std::string::npos) << r.out;
        const double reduction = jsonNumber(r.out, "limiterMostReductionDb");
        EXPECT_GE(reduction, 0.0) << r.out;
        limited = limited || reduction > 1.0;
    }
    EXPECT_TRUE(limited) << "-16 LUFS under -1 dBTP takes limiting on speech";
}

// A take peaking at -30 dBFS through the gate program: the gate stays
// closed on the voice and the warning suggests --input-level; with it, the
// take reaches the level the programs expect and the gate opens.
TEST_F(Delivery, InputLevelOpensTheGateOnAQuietTake) {
    if (!speech(path("take.wav"), "en-us", 44100, -30.0))
        GTEST_SKIP() << "espeak-ng or sox missing";
    const Result closed =
        run({"render", "--report", "json", "-p", "VOCAL GATE", path("take.wav"), path("a.wav")});
    ASSERT_EQ(closed.code, 0) << closed.err;
    EXPECT_GT(jsonNumber(closed.out, "gateClosedOnVoicePercent"), 50.0) << closed.out;
    EXPECT_NE(closed.err.find("--input-level"), std::string::npos) << closed.err;

    const Result open = run({"render", "--report", "json", "-p", "VOCAL GATE", "--input-level", "-20",
                             path("take.wav"), path("b.wav")});
    ASSERT_EQ(open.code, 0) << open.err;
    EXPECT_LT(jsonNumber(open.out, "gateClosedOnVoicePercent"), 20.0) << open.out;
    EXPECT_EQ(open.err.find("gate"), std::string::npos) << open.err;
    const double gain = jsonNumber(open.out, "inputGainDb");
    const double inputLoudness = measure(readAudio(path("take.wav"))).loudness;
    EXPECT_NEAR(gain, -20.0 - inputLoudness, 0.05) << open.out;
    // The report's input levels are the file's.
    EXPECT_NEAR(jsonNumber(open.out.substr(open.out.find("inputLevels")), "loudnessLufs"), inputLoudness,
                0.05);
}

// Tags (title, artist, ...) and a WAV's broadcast extension go from the
// input to the output where both formats hold them.
TEST_F(Delivery, TagsAndTheBroadcastExtensionAreKept) {
    const std::vector<float> tone = toneThenSilence(0.3, 0.2);
    const auto tagged = [&](const std::string& name, int format, bool broadcast) {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = format;
        SNDFILE* f = sf_open(path(name).c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        sf_set_string(f, SF_STR_TITLE, "Episode 12");
        sf_set_string(f, SF_STR_ARTIST, "The Host");
        sf_set_string(f, SF_STR_COMMENT, "take 3");
        if (broadcast) {
            SF_BROADCAST_INFO b{};
            std::snprintf(b.description, sizeof b.description, "Interview");
            std::snprintf(b.originator, sizeof b.originator, "Studio B");
            std::memcpy(b.origination_date, "2026-12-29", sizeof b.origination_date);
            b.time_reference_low = 441000;
            ASSERT_EQ(sf_command(f, SFC_SET_BROADCAST_INFO, &b, sizeof b), SF_TRUE);
        }
        sf_writef_float(f, tone.data(), sf_count_t(tone.size() / 2));
        sf_close(f);
    };
    tagged("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, true);
    tagged("in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, false);
    struct Case {
        const char *in, *out;
        bool broadcast;
    };
    for (const Case& c : {Case{"in.wav", "out.wav", true}, Case{"in.flac", "out.flac", false},
                          Case{"in.wav", "cross.flac", false}}) {
        SCOPED_TRACE(std::string(c.in) + " to " + c.out);
        ASSERT_EQ(run({"render", "-q", path(c.in), path(c.out)}).code, 0);
        SF_INFO info{};
        SNDFILE* f = sf_open(path(c.out).c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        const auto tag = [&](int id) {
            const char* t = sf_get_string(f, id);
            return std::string(t ? t : "");
        };
        EXPECT_EQ(tag(SF_STR_TITLE), "Episode 12");
        EXPECT_EQ(tag(SF_STR_ARTIST), "The Host");
        EXPECT_EQ(tag(SF_STR_COMMENT), "take 3");
        SF_BROADCAST_INFO b{};
        const bool has = sf_command(f, SFC_GET_BROADCAST_INFO, &b, sizeof b) == SF_TRUE;
        EXPECT_EQ(has, c.broadcast);
        if (c.broadcast) {
            EXPECT_STREQ(b.description, "Interview");
            EXPECT_STREQ(b.originator, "Studio B");
            EXPECT_EQ(b.time_reference_low, 441000u);
        }
        sf_close(f);
    }
}

// The edges of values, names and signals: a table of command, exit status
// and a fragment of the message.
TEST_F(Delivery, Edges) {
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, toneThenSilence(0.5, 0.2));
    // Floats that are not numbers, and far beyond full scale.
    std::vector<float> odd = toneThenSilence(0.5, 0.2);
    odd[2 * 4410] = NAN;
    odd[2 * 4410 + 1] = INFINITY;
    odd[2 * 8820] = -INFINITY;
    writeAudio(path("nan.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, odd);
    std::vector<float> hot = toneThenSilence(0.5, 0.2);
    for (size_t i = 2 * 11025; i < 2 * 11025 + 20; ++i)
        hot[i] = 4.0f;
    writeAudio(path("hot.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, hot);
    // A program whose OutGain (parameter 37) holds 7.5.
    ASSERT_EQ(run({"presets", "export-fxp", path("good.fxp")}).code, 0);
    std::string fxp = slurp(path("good.fxp"));
    const unsigned char big[4] = {0x40, 0xF0, 0x00, 0x00}; // 7.5, big-endian
    fxp.replace(56 + 4 * 37, 4, reinterpret_cast<const char*>(big), 4);
    std::ofstream(path("bad.fxp"), std::ios::binary) << fxp;

    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message; // in stdout or stderr
    };
    const Case cases[] = {
        {{"render", "--preset", path("bad.fxp"), path("in.wav"), path("o.wav")}, 2, "OutGain"},
        {{"info", "--preset", path("bad.fxp")},
         2,
         "7.5; OutGain takes a value from 0 to 1, shown as -12 dB to 12 dB"},
        {{"info", "--set", "OutGain=7.5"}, 1, "OutGain takes a value from 0 to 1, shown as -12 dB to 12 dB"},
        {{"info", "--set", "GteThres=-100dB"}, 1, "-96 dB (shown as -ce) to 0.0 dB"},
        {{"info", "--set", "EQ2Mode=1.5"}, 1, "CUT (0), BOOST (1/3), HP (2/3) or LP (1)"},
        {{"info", "-p", "de-esser"}, 0, "current 4"},
        {{"info", "-p", "Auto De Esser"}, 0, "current 4"},
        {{"info", "-p", "de-eser"}, 1, "did you mean \"AUTO DE-ESSER\"?"},
        {{"info", "-p", "compressor"},
         1,
         "names several programs: \"VOCAL COMPRESSOR 1\", \"VOCAL COMPRESSOR 2\""},
        {{"info", "-p", "xyzzy"}, 1, "11-63 \"Default\""},
        {{"render", path("nan.wav"), path("o.wav")},
         0,
         "3 samples that are not numbers (NaN or infinity), the first at 0.100 s"},
        {{"render", path("hot.wav"), path("o.wav")},
         0,
         "20 samples above +6 dBFS (the highest +12.0 dBFS), the first at 0.250 s"},
        {{"render", path("in.wav"), path("o.opus")}, 1, "not 44100 Hz: convert the output with --rate 48000"},
        {{"render", "--rate", "48000", path("in.wav"), path("o.opus")}, 0, "48000 Hz"},
        {{"render", "--rate", "10", path("in.wav"), path("o.wav")}, 1, "--rate"},
        {{"render", "--report", "none", path("in.wav"), path("o.wav")}, 0, "wrote"},
        {{"render", "--report-png", path("o.jpg"), path("in.wav"), path("o.wav")}, 1, ".png"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << joined << r.err;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << joined << r.out << r.err;
        if (c.code != 0) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << joined << ": one line";
        }
    }
    // "Default" is listed once.
    const Result unknown = run({"info", "-p", "xyzzy"});
    EXPECT_EQ(unknown.err.find("Default"), unknown.err.rfind("Default")) << unknown.err;
    // Samples that are not numbers are measured as silence: the report
    // reads the levels of the rest.
    const Result nan = run({"render", "--report", "json", path("nan.wav"), path("n.wav")});
    EXPECT_EQ(jsonNumber(nan.out, "inputNonFiniteSamples"), 3.0) << nan.out;
    EXPECT_NEAR(jsonNumber(nan.out, "peakDbfs"), 20 * std::log10(0.2), 0.05) << nan.out;
    EXPECT_TRUE(std::isfinite(jsonNumber(nan.out, "loudnessLufs"))) << nan.out;
    // --rate: the output at the new rate, as long as the input.
    ASSERT_EQ(run({"render", "-q", "--rate", "48000", path("in.wav"), path("r.wav")}).code, 0);
    const Audio in = readAudio(path("in.wav")), converted = readAudio(path("r.wav"));
    EXPECT_EQ(converted.rate, 48000);
    EXPECT_EQ(converted.frames(), size_t(std::llround(double(in.frames()) * 48000 / 44100)));
    // --report none: no levels.
    EXPECT_EQ(run({"render", "--report", "none", path("in.wav"), path("o.wav")}).out.find("LUFS"),
              std::string::npos);

    // The batch table keeps its columns under long names.
    ::mkdir(path("takes").c_str(), 0755);
    ::mkdir(path("out").c_str(), 0755);
    writeAudio(path("takes/a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, toneThenSilence(0.2, 0.1));
    writeAudio(path("takes/" + std::string(60, 'l') + ".wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
               toneThenSilence(0.2, 0.1));
    const Result batch = run({"render", path("takes"), "-o", path("out"), "-j", "2"});
    ASSERT_EQ(batch.code, 0) << batch.err;
    std::vector<size_t> status;
    for (size_t at = 0; (at = batch.out.find('\n', at)) != std::string::npos; ++at) {
        const size_t start =
            batch.out.rfind('\n', at - 1) == std::string::npos ? 0 : batch.out.rfind('\n', at - 1) + 1;
        const std::string row = batch.out.substr(start, at - start);
        const size_t column = row.find(" ok ") != std::string::npos ? row.find(" ok ") : row.find(" status ");
        if (column != std::string::npos)
            status.push_back(column);
    }
    ASSERT_EQ(status.size(), 3u) << batch.out;
    EXPECT_EQ(status[0], status[1]) << batch.out;
    EXPECT_EQ(status[1], status[2]) << batch.out;
}

// The picture of a render: 1200 x 600, its level curves follow a known
// signal (a 20 dB step halfway shows halfway along the time axis, at the
// right heights), and a batch gets one picture per file.
TEST_F(Delivery, PictureOfARenderFollowsALevelStep) {
    const size_t half = 2 * 44100;
    std::vector<float> step(2 * 2 * half);
    for (size_t i = 0; i < 2 * half; ++i)
        step[2 * i] = step[2 * i + 1] =
            float((i < half ? 0.03 : 0.3) * std::sin(2 * M_PI * 500.0 * double(i) / 44100.0));
    writeAudio(path("step.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, step);
    const Result r = run({"render", "-q", "--report-png", path("step.png"), path("step.wav"), path("o.wav")});
    ASSERT_EQ(r.code, 0) << r.err;
    cairo_surface_t* picture = cairo_image_surface_create_from_png(path("step.png").c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(picture), 1200);
    EXPECT_EQ(cairo_image_surface_get_height(picture), 600);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    // The input curve's colour (89, 140, 217), and the level plot: x 70..770 for 0..4 s,
    // y 60..290 for 0..-72 dB.
    const auto isInput = [&](int x, int y) {
        const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
        // Blue well above red: the curve, also where it is blended into its
        // neighbours.
        const int red = int(p >> 16 & 0xff), blue = int(p & 0xff);
        return blue > red + 50 && blue > 150;
    };
    const auto heightAt = [&](int x) {
        for (int y = 61; y < 290; ++y)
            if (isInput(x, y))
                return y;
        return -1;
    };
    const auto yOf = [](double db) { return 60.0 + 230.0 * (-db / 72.0); };
    EXPECT_NEAR(heightAt(200), yOf(-33.0), 4) << "the quiet half, -33 dB RMS";
    EXPECT_NEAR(heightAt(650), yOf(-13.0), 4) << "the loud half, -13 dB RMS";
    int stepAt = -1;
    for (int x = 100; x < 760 && stepAt < 0; ++x)
        if (heightAt(x) >= 0 && heightAt(x) < yOf(-23.0))
            stepAt = x;
    EXPECT_NEAR(stepAt, 70 + 700 / 2, 6) << "the step at 2 s";
    cairo_surface_destroy(picture);

    ::mkdir(path("out").c_str(), 0755);
    const Result batch = run({"render", "-q", path("step.wav"), path("o.wav"), "-o", path("out"),
                              "--report-png", path("pictures/")});
    ASSERT_EQ(batch.code, 0) << batch.err;
    EXPECT_EQ(files("pictures"), (std::vector<std::string>{"o.png", "step.png"}));
}
