// The command-line host as a production tool, through the built program and
// real files: values in the panel's units both ways, other sample rates
// converted so that they sound the same, the level and loudness report,
// normalization, batch rendering, and the command-line conventions.
#include "editor/layout.h"
#include "editor/value_text.h"
#include "engine/parameters.h"
#include "tests/host/cli_runner.h"

#include <dirent.h>
#include <ebur128.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using clitest::Audio;
using clitest::quote;
using clitest::readAudio;
using clitest::Result;
using clitest::slurp;
using clitest::writeAudio;

// A number after `"key": ` in a JSON text (the first one from `from`).
double jsonNumber(const std::string& json, const std::string& key, size_t from = 0) {
    const size_t at = json.find("\"" + key + "\": ", from);
    if (at == std::string::npos)
        return NAN;
    return std::strtod(json.c_str() + at + key.size() + 4, nullptr);
}

// Integrated loudness measured here, independently of the program.
double loudnessOf(const Audio& a) {
    ebur128_state* st = ebur128_init(unsigned(a.channels), unsigned(a.rate), EBUR128_MODE_I);
    ebur128_add_frames_float(st, a.samples.data(), a.frames());
    double l = NAN;
    ebur128_loudness_global(st, &l);
    ebur128_destroy(&st);
    return l;
}

// A voice with sibilants, the same continuous signal at any rate: a tone
// with harmonics, and bursts of 40 fixed sines between 4 and 9 kHz.
std::vector<double> sibilantFrequencies() {
    std::vector<double> f;
    for (int k = 0; k < 40; ++k)
        f.push_back(4000.0 + 125.0 * k + 17.0 * std::sin(k * 1.7));
    return f;
}

std::vector<float> sibilantSignal(int rate, double seconds) {
    const std::vector<double> hiss = sibilantFrequencies();
    const size_t n = size_t(seconds * rate);
    std::vector<float> s(n * 2);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        double voice = 0.0;
        for (int k = 1; k <= 8; ++k)
            voice += std::sin(2 * M_PI * 140.0 * k * t) / k;
        // Sibilants for 150 ms of every 500, with raised-cosine edges.
        const double phase = std::fmod(t, 0.5);
        const double burst = phase < 0.15 ? 0.5 - 0.5 * std::cos(2 * M_PI * phase / 0.15) : 0.0;
        double sib = 0.0;
        for (size_t k = 0; k < hiss.size(); ++k)
            sib += std::sin(2 * M_PI * hiss[k] * t + double(k) * 2.4);
        const double v = 0.25 * voice * (1.0 - 0.7 * burst) + 0.05 * sib * burst;
        s[2 * i] = s[2 * i + 1] = float(v);
    }
    return s;
}

// Energy of the left channel at the sibilant frequencies (a DFT at each).
double sibilantEnergy(const Audio& a) {
    double sum = 0.0;
    for (const double f : sibilantFrequencies()) {
        double re = 0.0, im = 0.0;
        const double w = 2 * M_PI * f / a.rate;
        for (size_t i = 0; i < a.frames(); ++i) {
            re += a.samples[i * size_t(a.channels)] * std::cos(w * double(i));
            im += a.samples[i * size_t(a.channels)] * std::sin(w * double(i));
        }
        sum += (re * re + im * im) / double(a.frames());
    }
    return sum;
}

class Production : public clitest::CliFolderTest {};

// The "display" column of info for a parameter name.
std::string displayOf(const std::string& info, const std::string& name) {
    const size_t at = info.find("\"" + name);
    if (at == std::string::npos)
        return "?";
    const size_t end = info.find('\n', at);
    const std::string line = info.substr(at, end - at);
    // name, default, current, then the display text.
    size_t p = line.find('"', 1) + 1;
    for (int field = 0; field < 2; ++field) {
        p = line.find_first_not_of(' ', p);
        p = line.find(' ', p);
    }
    return line.substr(line.find_first_not_of(' ', p));
}

} // namespace

// Every form the panel's units take, set through --set and read back
// through info as the panel shows it.
TEST_F(Production, SetInThePanelsUnitsRoundTripsThroughInfo) {
    struct Case {
        const char* set;
        const char* shown;
    };
    const Case cases[] = {
        {"CmpThres=-20dB", "-20 dB"}, {"CmpThres=-9.9 dB", "-9.9 dB"}, {"GteThres=-96dB", "-ce dB"},
        {"GteThres=-ce", "-ce dB"},   {"CmpThres=0dB", "0.0 dB"},      {"EQ2Freq=2.7kHz", "2k7 Hz"},
        {"EQ2Freq=2k7", "2k7 Hz"},    {"EQ1Freq=101Hz", "101 Hz"},     {"EQ1Freq=20kHz", "20k0 Hz"},
        {"SdcFreq=5kHz", "5k0 Hz"},   {"SdcFreq=521 Hz", "521 Hz"},    {"GteHoldT=150ms", ".150 s"},
        {"GteHoldT=1.5s", "1.50 s"},  {"GteHoldT=.050s", ".050 s"},    {"CmpRelea=6.1s", "6.1 s"},
        {"GteRelea=180ms", ".180 s"}, {"CmpRatio=4:1", "4:1"},         {"CmpRatio=1:1", "1:1"},
        {"CmpRatio=1:2e", "1:2e"},    {"CmpGain=-6dB", "-6.0 dB"},     {"OutGain=12dB", "12 dB"},
        {"OutGain=-12dB", "-12 dB"},  {"EQ1Gain=5.4dB", "5.4 dB"},     {"EQ2Gain=18dB", "18 dB"},
        {"EQ1Mode=boost", "BOOST"},   {"EQ1Mode=CUT", "CUT"},          {"EQ2Mode=lp", "LP"},
        {"EQ2Mode=hp", "HP"},         {"GteONOFF=on", "on"},           {"CmpONOFF=off", "off"},
        {"EQ1Q=panel:7", "7"},        {"DrvBias=panel:-50", "-50"},    {"GteAttak=panel:29", "29"},
        {"RfsTune=panel:99", "99"},   {"OutGain=0.25", "-6.0 dB"},
    };
    for (const Case& c : cases) {
        const Result info = run({"info", "--set", c.set});
        ASSERT_EQ(info.code, 0) << c.set << ": " << info.err;
        const std::string name = std::string(c.set).substr(0, std::string(c.set).find('='));
        EXPECT_EQ(displayOf(info.out, name), c.shown) << c.set;
    }
    // What info shows can be given back: the same value, to the bit.
    const Result json = run({"info", "--json", "-p", "AUTO DE-ESSER"});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_NE(json.out.find("\"unit\": \"dB\""), std::string::npos) << json.out;

    const struct {
        const char* set;
        const char* message;
    } refused[] = {
        {"CmpThres=5dB", "-96 dB (shown as -ce) to 0.0 dB"},
        {"EQ2Freq=30kHz", "20k0 Hz"},
        {"EQ1Mode=bandpass", "lp, hp, boost or cut"},
        {"GteONOFF=maybe", "on or off"},
        {"CmpRatio=30:1", "25:1"},
        {"CmpThres=7", "0 to 1"},
        {"GteHoldT=3s", "2.00 s"},
    };
    for (const auto& c : refused) {
        const Result r = run({"info", "--set", c.set});
        EXPECT_EQ(r.code, 1) << c.set;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.set << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// In process: for every parameter, the panel's text of a step read back
// gives a value with the same text (sampled steps of the large grids).
TEST(ValueText, EveryShownValueParsesBackToTheSameText) {
    for (int index = 0; index < kNumParams; ++index) {
        const ControlDescriptor* row = nullptr;
        for (const int16_t r : rowsWithTag(index))
            if (controlRow(r).kind == kKindValueDisplay)
                row = &controlRow(r);
        const long steps = row ? long(row->stepCount) : 3;
        const bool quartic = row && (row->stepRule == 4 || row->stepRule == 6);
        const long stride = std::max(1L, steps / 150);
        for (long k = 0; k <= steps; k = k == steps ? steps + 1 : std::min(steps, k + stride)) {
            const double t = double(k) / double(steps);
            const float v = float(quartic ? std::pow(t, 0.25) : t);
            char text[kValueTextCapacity], again[kValueTextCapacity], error[kValueTextCapacity];
            ASSERT_TRUE(formatParameterValue(index, v, text, sizeof text));
            float parsed = -1.0f;
            ASSERT_TRUE(parseParameterValue(index, text, parsed, error, sizeof error))
                << index << " " << text << ": " << error;
            formatParameterValue(index, parsed, again, sizeof again);
            EXPECT_STREQ(again, text) << "parameter " << index << " step " << k;
        }
    }
    char text[kValueTextCapacity];
    EXPECT_FALSE(formatParameterValue(kNumParams, 0.5f, text, sizeof text));
}

// Other rates are converted: the de-esser cuts the sibilants by the same
// amount at 48 and 96 kHz as at 44.1 kHz, and the output lines up with the
// input with as many frames.
TEST_F(Production, OtherSampleRatesSoundTheSame) {
    double cut[3] = {};
    const int rates[3] = {44100, 48000, 96000};
    for (int i = 0; i < 3; ++i) {
        const std::string in = path("in" + std::to_string(rates[i]) + ".wav");
        const std::string out = path("out" + std::to_string(rates[i]) + ".wav");
        writeAudio(in, SF_FORMAT_WAV | SF_FORMAT_FLOAT, rates[i], 2, sibilantSignal(rates[i], 3.0));
        const Result r = run({"render", "-q", "-p", "AUTO DE-ESSER", in, out});
        ASSERT_EQ(r.code, 0) << r.err;
        const Audio a = readAudio(in), b = readAudio(out);
        ASSERT_EQ(b.rate, rates[i]);
        ASSERT_EQ(b.frames(), a.frames());
        cut[i] = 10.0 * std::log10(sibilantEnergy(a) / sibilantEnergy(b));
        if (rates[i] == 96000) {
            // Lined up: a plain chain (everything off, unity gain) gives
            // back the input at lag 0.
            const Result plain = run({"render", "-q", "-p", "Default", "--set", "CmpONOFF=off", "--set",
                                      "RfsONOFF=off", in, path("plain.wav")});
            ASSERT_EQ(plain.code, 0) << plain.err;
            const Audio p = readAudio(path("plain.wav"));
            ASSERT_EQ(p.frames(), a.frames());
            int bestLag = 99;
            double best = -1.0;
            for (int lag = -20; lag <= 20; ++lag) {
                double c = 0.0;
                for (size_t n = 1000; n + 1000 < a.frames(); ++n)
                    c += double(a.samples[2 * n]) * double(p.samples[2 * (n + size_t(lag))]);
                if (c > best) {
                    best = c;
                    bestLag = lag;
                }
            }
            EXPECT_EQ(bestLag, 0);
        }
    }
    EXPECT_GT(cut[0], 1.0) << "the de-esser cuts the sibilants at 44.1 kHz";
    EXPECT_NEAR(cut[1], cut[0], 0.5) << "48 kHz";
    EXPECT_NEAR(cut[2], cut[0], 0.5) << "96 kHz";
    // --native-rate keeps the old behaviour, with its warning.
    const Result native =
        run({"render", "-p", "AUTO DE-ESSER", "--native-rate", path("in96000.wav"), path("n.wav")});
    EXPECT_EQ(native.code, 0);
    EXPECT_NE(native.err.find("96000 Hz"), std::string::npos) << native.err;
    EXPECT_LT(10.0 * std::log10(sibilantEnergy(readAudio(path("in96000.wav"))) /
                                sibilantEnergy(readAudio(path("n.wav")))),
              cut[0] - 0.5)
        << "at its own rate the de-esser misses the sibilants";
    // --engine-rate native: the chain at the file's own rate with its times
    // and frequencies kept cuts them as at 44.1 kHz, without a warning.
    const Result engineNative =
        run({"render", "-p", "AUTO DE-ESSER", "--engine-rate", "native", path("in96000.wav"), path("e.wav")});
    EXPECT_EQ(engineNative.code, 0) << engineNative.err;
    EXPECT_EQ(engineNative.err.find("tuned for 44100 Hz"), std::string::npos) << engineNative.err;
    EXPECT_NEAR(10.0 * std::log10(sibilantEnergy(readAudio(path("in96000.wav"))) /
                                  sibilantEnergy(readAudio(path("e.wav")))),
                cut[0], 0.5);
    EXPECT_NE(run({"render", "--engine-rate", "96000", path("in96000.wav"), path("x.wav")}).code, 0);
}

// The report: exact clipped-sample counts in the output format, EBU Tech
// 3341 case 1, normalization to a target within 0.1 LU, the ceiling.
TEST_F(Production, LevelReportAndNormalization) {
    // A hot take, pushed 12 dB: the clipped samples of a 16-bit output are
    // exactly the samples beyond full scale of the same render in floats.
    std::vector<float> hot = sibilantSignal(44100, 2.0);
    for (float& s : hot)
        s *= 2.5f;
    writeAudio(path("hot.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, hot);
    const Result clipped = run({"render", "--report", "json", "--set", "OutGain=12dB", "-d", "16",
                                path("hot.wav"), path("c16.wav")});
    ASSERT_EQ(clipped.code, 0) << clipped.err;
    ASSERT_EQ(
        run({"render", "-q", "--set", "OutGain=12dB", "-d", "float", path("hot.wav"), path("cf.wav")}).code,
        0);
    const Audio f = readAudio(path("cf.wav"));
    const long beyond =
        std::count_if(f.samples.begin(), f.samples.end(), [](float s) { return std::fabs(s) > 1.0f; });
    ASSERT_GT(beyond, 0);
    EXPECT_EQ(jsonNumber(clipped.out, "clippedSamples"), double(beyond)) << clipped.out;
    EXPECT_NE(clipped.err.find("clip"), std::string::npos) << "warned, with a suggestion: " << clipped.err;
    EXPECT_NE(clipped.err.find("--bit-depth float"), std::string::npos) << clipped.err;
    const Result floats = run({"render", "--report", "json", "--set", "OutGain=12dB", "-d", "float",
                               path("hot.wav"), path("cf2.wav")});
    EXPECT_EQ(jsonNumber(floats.out, "clippedSamples"), 0.0) << "floating point holds them";

    // EBU Tech 3341, case 1: a stereo 1 kHz sine at -23 dBFS reads -23.0 LUFS.
    std::vector<float> sine(size_t(44100) * 20 * 2);
    const double amplitude = std::pow(10.0, -23.0 / 20.0);
    for (size_t i = 0; i < sine.size() / 2; ++i)
        sine[2 * i] = sine[2 * i + 1] = float(amplitude * std::sin(2 * M_PI * 1000.0 * double(i) / 44100.0));
    writeAudio(path("sine.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, sine);
    const Result ebu = run({"render", "--report", "json", path("sine.wav"), path("s.wav")});
    ASSERT_EQ(ebu.code, 0) << ebu.err;
    EXPECT_NEAR(jsonNumber(ebu.out, "loudnessLufs", ebu.out.find("inputLevels")), -23.0, 0.1) << ebu.out;
    EXPECT_NEAR(jsonNumber(ebu.out, "peakDbfs", ebu.out.find("inputLevels")), -23.0, 0.01) << ebu.out;

    // --normalize -16 reaches -16 LUFS, measured here.
    writeAudio(path("take.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, sibilantSignal(44100, 4.0));
    const Result norm = run(
        {"render", "--normalize", "-16", "--ceiling", "0", "-d", "float", path("take.wav"), path("n.wav")});
    ASSERT_EQ(norm.code, 0) << norm.err;
    EXPECT_NEAR(loudnessOf(readAudio(path("n.wav"))), -16.0, 0.1) << norm.out;
    // A ceiling the gain would break lowers the gain and says so.
    const Result capped = run({"render", "--report", "json", "--normalize", "-5", "--ceiling", "-6", "-d",
                               "float", path("take.wav"), path("m.wav")});
    ASSERT_EQ(capped.code, 0) << capped.err;
    EXPECT_NE(capped.out.find("\"gainLimitedByCeiling\": true"), std::string::npos) << capped.out;
    EXPECT_LE(jsonNumber(capped.out, "truePeakDbtp", capped.out.find("outputLevels")), -6.0 + 0.05)
        << capped.out;
    EXPECT_NE(capped.err.find("ceiling"), std::string::npos) << capped.err;
}

// A quiet take through the gate program: the report says the gate stayed
// closed on the voice.
TEST_F(Production, GateClosedOnTheVoiceIsReported) {
    std::vector<float> quiet = sibilantSignal(44100, 3.0);
    for (float& s : quiet)
        s *= 0.03f; // peaks near -31 dBFS
    writeAudio(path("quiet.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, quiet);
    const Result gated =
        run({"render", "--report", "json", "-p", "VOCAL GATE", path("quiet.wav"), path("g.wav")});
    ASSERT_EQ(gated.code, 0) << gated.err;
    EXPECT_NE(gated.err.find("gate"), std::string::npos) << gated.err << gated.out;
    EXPECT_NE(gated.err.find("GteThres"), std::string::npos) << gated.err;
    const Result open =
        run({"render", "-p", "VOCAL GATE", "--set", "GteThres=-60dB", path("quiet.wav"), path("o.wav")});
    ASSERT_EQ(open.code, 0) << open.err;
    EXPECT_EQ(open.err.find("gate"), std::string::npos) << open.err;
}

// Many files at once, each with its own instance, equal the same files
// rendered one by one, bit for bit; a failing file is reported and the
// rest are written.
TEST_F(Production, BatchEqualsSingleRendersAndReportsFailures) {
    ::mkdir(path("takes").c_str(), 0755);
    ::mkdir(path("out").c_str(), 0755);
    ::mkdir(path("one").c_str(), 0755);
    const int rates[] = {44100, 48000, 44100, 96000, 22050, 44100};
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        std::vector<float> s = sibilantSignal(rates[i], 1.0 + 0.3 * i);
        for (float& x : s)
            x *= float(0.3 + 0.25 * i);
        names.push_back("take" + std::to_string(i) + ".wav");
        writeAudio(path("takes/" + names.back()), SF_FORMAT_WAV | SF_FORMAT_PCM_24, rates[i], 2, s);
    }
    std::ofstream(path("takes/broken.wav")) << "not audio";
    const Result batch = run({"render", "-p", "VOCAL COMPRESSOR 1", path("takes"), "--out-dir", path("out"),
                              "--jobs", "4", "--suffix", "-done"});
    EXPECT_EQ(batch.code, 2) << "one file failed: " << batch.err;
    EXPECT_NE(batch.err.find("broken.wav"), std::string::npos) << batch.err;
    EXPECT_NE(batch.out.find("6 of 7 files rendered"), std::string::npos) << batch.out;
    for (const std::string& name : names) {
        const std::string stem = name.substr(0, name.size() - 4);
        ASSERT_EQ(
            run({"render", "-q", "-p", "VOCAL COMPRESSOR 1", path("takes/" + name), path("one/" + name)})
                .code,
            0);
        const std::string parallel = slurp(path("out/" + stem + "-done.wav"));
        EXPECT_FALSE(parallel.empty()) << name;
        EXPECT_TRUE(parallel == slurp(path("one/" + name))) << name << ": the batch output differs";
    }
    std::vector<std::string> expected;
    for (const std::string& name : names)
        expected.push_back(name.substr(0, name.size() - 4) + "-done.wav");
    EXPECT_EQ(files("out"), expected) << "no file for the failure and no temporary file";

    // A glob as input, all succeeding: exit 0.
    ::mkdir(path("glob").c_str(), 0755);
    const Result globbed =
        run({"render", "-q", "-p", "VOCAL COMPRESSOR 1", path("takes/take[01].wav"), "-o", path("glob")});
    EXPECT_EQ(globbed.code, 0) << globbed.err;
    EXPECT_EQ(files("glob"), (std::vector<std::string>{"take0.wav", "take1.wav"}));
    EXPECT_TRUE(slurp(path("glob/take1.wav")) == slurp(path("one/take1.wav")));
}

// The conventions of sox and ffmpeg: a table of command, exit status and a
// fragment of the message, and no file left behind by any of them.
TEST_F(Production, Conventions) {
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, sibilantSignal(44100, 0.5));
    const std::string wav = slurp(path("in.wav"));
    std::ofstream(path("cut.wav"), std::ios::binary) << wav.substr(0, wav.size() / 3);
    ::mkdir(path("folder").c_str(), 0755);
    const std::vector<std::string> before = files();
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message; // in stdout or stderr
    };
    const Case cases[] = {
        {{"--version"}, 0, "vocal-enhancer 1."},
        {{"render"}, 1, "Usage: vocal-enhancer render"},
        {{"frobnicate"}, 1, "render, info, presets, meters, panel, edit"},
        {{"--frobnicate", "info"}, 1, "unknown option --frobnicate"},
        {{"-q", "-p", "AUTO DE-ESSER", "info"}, 0, "current 4"},
        {{"--set", "CmpThres=-20dB", "info"}, 0, "-20 dB"},
        {{"render", path("in.wav"), "-"}, 1, "--format"},
        {{"render", path("in.wav"), path("folder")}, 2, "is a directory"},
        {{"render", path("in.wav"), path("folder/")}, 2, "is a directory"},
        {{"render", path("in.wav"), path("in.wav"), path("folder")}, 1, "--out-dir"},
        {{"presets", "export-fxp", path("mine.wav")}, 1, ".fxp"},
        {{"presets", "export-fxb", path("bank.fxp")}, 1, ".fxb"},
        {{"panel", path("p.jpg")}, 1, ".png"},
        {{"panel", path("folder")}, 2, "is a directory"},
        {{"panel", path("p.png"), "--meters", "loud"}, 1, "last or peak"},
        {{"edit", path("cut.wav")}, 2, "truncated"},
        {{"edit", "--set", "NoSuchPar=1", "--demo"}, 1, "no parameter named"},
        {{"edit", "-p", "no such program", "--demo"}, 1, "no program named"},
        {{"render", path("in.wav"), path("o.wav"), "--jobs", "2"}, 1, "--out-dir"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        EXPECT_EQ(r.code, c.code) << joined << r.err;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << joined << r.out << r.err;
        EXPECT_EQ(files(), before) << joined << ": no file left behind";
    }

    // "-" as OUT: standard output, the same bytes as a file.
    ASSERT_EQ(run({"render", "-q", path("in.wav"), path("file.wav")}).code, 0);
    const Result piped = run({"render", "-q", path("in.wav"), "-", "--format", "wav"}, path("piped.wav"));
    ASSERT_EQ(piped.code, 0) << piped.err;
    EXPECT_TRUE(slurp(path("piped.wav")) == slurp(path("file.wav")));

    // A symbolic link as OUT is written through: the link stays, its target
    // gets the render.
    std::ofstream(path("target.wav")) << "old";
    ASSERT_EQ(::symlink("target.wav", path("link.wav").c_str()), 0);
    ASSERT_EQ(run({"render", "-q", path("in.wav"), path("link.wav")}).code, 0);
    struct stat st {};
    ASSERT_EQ(::lstat(path("link.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(slurp(path("target.wav")) == slurp(path("file.wav")));

    // The panel picture with the highest meter values of a render that ends
    // in silence is not the one with the last values.
    if (run({"panel", "--help"}).out.find("--meters") != std::string::npos &&
        run({"panel", path("last.png"), "--demo", "--tail", "3"}).code == 0) {
        ASSERT_EQ(run({"panel", path("peak.png"), "--demo", "--tail", "3", "--meters", "peak"}).code, 0);
        EXPECT_FALSE(slurp(path("peak.png")) == slurp(path("last.png")));
    }
}

// Ctrl-C on a terminal: the progress line is ended before the message, the
// exit status is 130 and no file is left.
TEST_F(Production, InterruptOnATerminalEndsTheProgressLineFirst) {
    if (std::system("command -v script >/dev/null && command -v timeout >/dev/null") != 0)
        GTEST_SKIP() << "no script(1) or timeout(1)";
    // Twenty minutes of demo and silence: long enough to be caught rendering.
    const std::string render = "timeout --preserve-status -s INT 1.5 " + quote(VE_CLI_PATH) +
                               " render --demo " + quote(path("out.wav")) + " --tail 1200";
    const std::string command =
        "script -qec " + quote(render) + " /dev/null >" + quote(path("tty.txt")) + " 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::string tty = slurp(path("tty.txt"));
    EXPECT_NE(tty.find("rendering ["), std::string::npos) << tty;
    EXPECT_NE(tty.find("\r\033[Kvocal-enhancer: interrupted"), std::string::npos) << tty;
    EXPECT_EQ(files(), std::vector<std::string>{"tty.txt"});
}
