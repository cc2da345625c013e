// The built vocal-enhancer program, run as a user runs it: renders must give
// the samples that the in-process test host gets from the same plug-in binary
// for the same input and settings; options, preset files and errors.
#include "contract/meter_listener.h"
#include "host/demo_signal.h"
#include "tests/common/testhost.h"
#include "tests/host/cli_runner.h"

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using clitest::Audio;
using clitest::exists;
using clitest::quote;
using clitest::readAudio;
using clitest::Result;
using clitest::slurp;
using clitest::writeAudio;

// The line of `text` that contains `key`.
std::string lineWith(const std::string& text, const std::string& key) {
    // The first match wins. A missing key gives an empty line, so the ends_with checks of the
    // callers fail instead of reading past the text.
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return "";
    const size_t start = text.rfind('\n', at);
    const size_t end = text.find('\n', at);
    // On the first line rfind gives npos and the line starts at 0; on a last line without a
    // newline, npos passes through as the count and substr takes the rest.
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end == std::string::npos ? end : end - start - 1);
}

// A voice-like test input of `frames` frames: a gliding tone with
// harmonics, noise bursts and a pause; the right channel differs.
std::vector<float> testSignal(int frames, int channels) {
    // Interleaved samples. The signal has no random source, so two calls with the same arguments
    // give the same samples.
    std::vector<float> s(size_t(frames) * size_t(channels));
    uint32_t noise = 1;
    for (int n = 0; n < frames; ++n) {
        const double t = n / 44100.0;
        // A linear congruential step that relies on uint32_t wrapping modulo 2^32. Changing the
        // type to a wider or signed one would change the signal.
        noise = noise * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^23, less 1, give noise from -1 up to just below 1. It
        // sounds at 0.2 in one stretch of 4000 frames out of three: frames 0 to 3999, then 12000
        // to 15999.
        const double hiss = (double(noise >> 8) / double(1u << 23) - 1.0) * ((n / 4000) % 3 == 0 ? 0.2 : 0.0);
        // The glide is steeper than it looks, because f0 is multiplied by t again in the sine: the
        // phase follows 150t + 80t², so the pitch heard is 150 + 160t, or 310 Hz after one second.
        const double f0 = 150 + 80 * t;
        double v = 0;
        for (int k = 1; k <= 6; ++k)
            v += std::sin(2 * M_PI * f0 * k * t) / k;
        // The pause is the fourth stretch of 6000 frames, 18000 to 23999, and then comes again
        // every 24000 frames. A signal of 20000 frames therefore ends in 2000 silent ones.
        const double gate = (n / 6000) % 4 == 3 ? 0.0 : 1.0;
        // Channels after the first get the tone at 0.7 but the noise at full level, so swapping or
        // mixing the two sides of a stereo file changes the samples.
        for (int c = 0; c < channels; ++c)
            s[size_t(n) * size_t(channels) + size_t(c)] = float((0.4 * v * (c ? 0.7 : 1.0) + hiss) * gate);
    }
    return s;
}

// What the program must do with the plug-in, replayed in process.
struct Settings {
    // The defaults stand for a run without options: tests that pass no --block or --latency
    // compare with a plain Settings(), so these values have to agree with the program's own
    // defaults.
    int rate = 44100;
    int block = 512;
    int latency = 0;
    // Below zero no program change is sent at all, and the plug-in stays on the program it starts
    // with.
    int program = -1;
    // A list in command-line order, not a map: a parameter may come twice, and the replay sends
    // both values so that the later one stands.
    std::vector<std::pair<int, float>> sets;
    // In frames, while the option takes seconds: --tail 0.05 at 44100 Hz is 2205 frames.
    int tailFrames = 0;
    int outChannels = 0; // 0: as the input

    // The with... methods change the object and return it, so a whole configuration can be chained
    // on a temporary inside a table entry, where it is copied before the temporary ends.
    Settings& withRate(int v) {
        rate = v;
        return *this;
    }
    Settings& withBlock(int v) {
        block = v;
        return *this;
    }
    Settings& withLatency(int v) {
        latency = v;
        return *this;
    }
    Settings& withProgram(int v) {
        program = v;
        return *this;
    }
    Settings& withSet(int index, float value) {
        sets.push_back({index, value});
        return *this;
    }
    Settings& withTail(int v) {
        tailFrames = v;
        return *this;
    }
    Settings& withOutChannels(int v) {
        outChannels = v;
        return *this;
    }
};

// Gives the expected output of a render as interleaved samples, by driving the plug-in block by
// block in this process. The output is kept from the first frame on, with no shift for the
// latency. If the plug-in does not load, the test is marked as failed and the result is empty,
// which maxDifference then reports as an infinite difference from a real render.
std::vector<float> reference(const std::vector<float>& input, int inChannels, const Settings& s) {
    testhost::TestHost host;
    // The answers are filled in before open(), so that they are already right if the plug-in asks
    // for them while it is being loaded.
    host.sampleRateAnswer = s.rate;
    host.blockSizeAnswer = s.block;
    host.outputLatencyAnswer = s.latency;
    if (host.open() == nullptr) {
        ADD_FAILURE() << host.loadError();
        return {};
    }
    // Rate, block size, program and parameters are all set while the plug-in is still suspended;
    // effMainsChanged with 1 then resumes it. A different order could start the processing from
    // other state than the program's run and break the exact comparison.
    host.dispatch(effOpen);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, float(s.rate));
    host.dispatch(effSetBlockSize, 0, s.block);
    if (s.program >= 0)
        host.dispatch(effSetProgram, 0, s.program);
    // After the program change, because a parameter belongs to the current program: set earlier,
    // the values would land in the program that is being left.
    for (auto [index, value] : s.sets)
        host.setParameter(index, value);
    host.dispatch(effMainsChanged, 0, 1);
    host.dispatch(effStartProcess);

    const int outChannels = s.outChannels ? s.outChannels : inChannels;
    const size_t frames = input.size() / size_t(inChannels);
    const size_t total = frames + size_t(s.tailFrames);
    std::vector<float> out;
    std::vector<float> l(size_t(s.block)), r(size_t(s.block)), ol(size_t(s.block)), or_(size_t(s.block));
    // The last block may be short and is passed with its true length, not padded. For 20000 frames
    // in blocks of 512 there are 39 full blocks, 19968 frames, and then one of 32.
    for (size_t pos = 0; pos < total; pos += size_t(s.block)) {
        const size_t n = std::min(size_t(s.block), total - pos);
        for (size_t i = 0; i < n; ++i) {
            const size_t f = pos + i;
            // Frames past the end of the input are the tail and are fed as silence.
            l[i] = f < frames ? input[f * size_t(inChannels)] : 0.0f;
            // The last channel of the frame: for stereo that is the right one, for mono it is
            // channel 0 again, so both plug-in inputs get the same sample.
            r[i] = f < frames ? input[f * size_t(inChannels) + size_t(inChannels - 1)] : 0.0f;
        }
        float* ins[2] = {l.data(), r.data()};
        float* outs[2] = {ol.data(), or_.data()};
        host.processReplacing(ins, outs, int(n));
        for (size_t i = 0; i < n; ++i) {
            if (outChannels == 2) {
                out.push_back(ol[i]);
                out.push_back(or_[i]);
            } else {
                // A mono result is the mean of the two plug-in outputs, not the left one alone.
                out.push_back(0.5f * (ol[i] + or_[i]));
            }
        }
    }
    host.dispatch(effStopProcess);
    host.dispatch(effMainsChanged, 0, 0);
    return out;
}

// Largest difference, with the reference clipped and quantised to
// `bits` (0: exact float).
double maxDifference(const std::vector<float>& got, const std::vector<float>& want, int bits) {
    // A different length is an infinite difference, so it fails whatever tolerance the caller
    // allows. This also catches an output that could not be read, since readAudio returns no
    // samples for it.
    if (got.size() != want.size())
        return INFINITY;
    double worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        double w = want[i];
        // An integer file cannot hold samples beyond full scale, so the reference is clipped
        // before it is compared. The number of bits matters here just as zero or not zero; the
        // rounding of the file is left to the tolerance of the caller.
        if (bits)
            w = std::clamp(w, -1.0, 1.0);
        worst = std::max(worst, std::fabs(double(got[i]) - w));
    }
    return worst;
}

class Cli : public clitest::CliFolderTest {
  protected:
    std::vector<std::string> programNames() const {
        // The names come from the plug-in in this process, not from the program under test. If it
        // does not load, the list stays empty, so a caller should check the size before using an
        // index.
        testhost::TestHost host;
        std::vector<std::string> names;
        if (host.open() != nullptr)
            for (int i = 0; i < 64; ++i)
                names.push_back(host.text(effGetProgramNameIndexed, i));
        return names;
    }
};

} // namespace

TEST_F(Cli, DemoRenderEqualsTheInProcessHost) {
    const Result r =
        run({"render", "--demo", path("demo.wav"), "--bit-depth", "float", "--dry", path("dry.wav")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(path("demo.wav")), std::string::npos) << "says where the result is";
    const Audio got = readAudio(path("demo.wav"));
    ASSERT_EQ(got.rate, 44100);
    ASSERT_EQ(got.channels, 1); // the demo is a mono voice
    const std::vector<float> demo = vehost::makeDemoSignal();
    EXPECT_GE(demo.size(), 3u * 44100u);
    // Float output and the same plug-in binary leave nothing to round, so the difference has to be
    // exactly zero. A tolerance here would hide a wrong block size or a wrong order of calls.
    EXPECT_EQ(maxDifference(got.samples, reference(demo, 1, Settings()), 0), 0.0);
    EXPECT_EQ(readAudio(path("dry.wav")).samples, demo);
    // The chain did something: the output is neither silent nor the input.
    double energy = 0, change = 0;
    for (size_t i = 0; i < demo.size() && i < got.samples.size(); ++i) {
        energy += double(got.samples[i]) * got.samples[i];
        change += std::fabs(double(got.samples[i]) - demo[i]);
    }
    EXPECT_GT(energy, 1.0);
    EXPECT_GT(change, 1.0);
}

TEST(DemoSignal, IsDeterministicVoiceLikeWithPausesAndLevelChanges) {
    const std::vector<float> a = vehost::makeDemoSignal(), b = vehost::makeDemoSignal();
    EXPECT_EQ(a, b);
    // RMS per 100 ms window: pauses (below -50 dBFS), quiet and loud
    // phrases (more than 12 dB apart), nothing beyond full scale.
    double quietest = 1, loudest = 0;
    // Windows of 4410 frames are 100 ms at 44100 Hz. An incomplete window at the end is left out,
    // as its sum divided by 4410 would read too low and could pass for a pause.
    for (size_t w = 0; w + 4410 <= a.size(); w += 4410) {
        double sum = 0;
        for (size_t i = w; i < w + 4410; ++i)
            sum += double(a[i]) * a[i];
        const double rms = std::sqrt(sum / 4410);
        quietest = std::min(quietest, rms);
        loudest = std::max(loudest, rms);
    }
    // As RMS levels, 0.003 is about -50.5 dBFS and 0.1 is -20 dBFS, so passing both bounds already
    // puts more than 30 dB between the quietest and the loudest window.
    EXPECT_LT(quietest, 0.003);
    EXPECT_GT(loudest, 0.1);
    for (float s : a)
        ASSERT_LT(std::fabs(s), 1.0f);
}

TEST_F(Cli, FilesInSeveralFormatsEqualTheInProcessHost) {
    struct Case {
        const char* input;
        int format;
        int channels;
        const char* output;
        std::vector<std::string> options;
        Settings settings;
        int bits; // of the output; 0 for float
    };
    // Each row pairs the options given to the program with the settings that replay them in
    // process, so the two must be changed together. The rows without -d take the encoding from the
    // input file.
    const Case cases[] = {
        {"in16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, "out.wav", {"-d", "float"}, Settings(), 0},
        {"in24.flac",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
         1,
         "out.wav",
         {"-d", "float", "--block", "100"},
         Settings().withBlock(100),
         0},
        {"inf.aiff",
         SF_FORMAT_AIFF | SF_FORMAT_FLOAT,
         2,
         "out.aiff",
         {"--latency", "1024", "--tail", "0.05"},
         Settings().withLatency(1024).withTail(2205),
         0},
        {"mono.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         1,
         "out.wav",
         {"--channels", "2", "-d", "float", "-b", "333"},
         Settings().withBlock(333).withOutChannels(2),
         0},
        {"in16b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, "out.flac", {}, Settings(), 16},
        {"in16c.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         1,
         "out.dat",
         {"--format", "aiff", "-d", "float"},
         Settings(),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // 20000 is no multiple of 512 or 333, so those rows end in a short block, of 32 and 20
        // frames; with blocks of 100 it comes out even. The .aiff row, with its tail, has 22205
        // frames and ends in a block of 189.
        const std::vector<float> signal = testSignal(20000, c.channels);
        writeAudio(path(c.input), c.format, 44100, c.channels, signal);
        // Writing in 16 or 24 bits has already rounded the signal. The reference must start from
        // these rounded samples, or the exact comparison below would fail on the input's own
        // rounding.
        const Audio input = readAudio(path(c.input)); // as the program reads it
        std::vector<std::string> args = {"render", "-q", path(c.input), path(c.output)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "") << "--quiet";
        const Audio got = readAudio(path(c.output));
        const std::vector<float> want = reference(input.samples, c.channels, c.settings);
        EXPECT_EQ(got.channels, c.settings.outChannels ? c.settings.outChannels : c.channels);
        // A 16-bit step is 1/32768. Rounding alone costs at most half a step, and the bound leaves
        // one whole step beyond that.
        if (c.bits == 0)
            EXPECT_EQ(maxDifference(got.samples, want, 0), 0.0);
        else // the input's 16 bits are kept
            EXPECT_LE(maxDifference(got.samples, want, 16), 1.5 / 32768);
        if (c.bits == 0 && std::string(c.output).ends_with(".aiff")) {
            EXPECT_EQ(got.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT) << "the input's encoding is kept";
        }
        // The extension .dat names no sound format, so the container can come from --format alone.
        if (std::string(c.output).ends_with(".dat")) {
            EXPECT_EQ(got.format, SF_FORMAT_AIFF | SF_FORMAT_FLOAT) << "--format and --bit-depth";
        }
        if (c.bits == 16) {
            EXPECT_EQ(got.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        }
    }
}

TEST_F(Cli, ProgramsByNumberAndNameAndParameterSettings) {
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, testSignal(8000, 2));
    const Audio input = readAudio(path("in.wav"));
    const std::vector<std::string> names = programNames();
    // The size is asserted first because names[4] and names[63] are read below.
    ASSERT_EQ(names.size(), 64u);
    // The name of program 4, typed in another case, finds the first program of that name.
    std::string typed = names[4];
    for (char& ch : typed)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    int byName = 0;
    // The search ends at 4 at the latest, where the name equals itself. It stops earlier if a
    // lower program has the same name, and that lower one is what the program is expected to
    // choose.
    while (names[size_t(byName)] != names[4])
        ++byName;

    ASSERT_EQ(run({"render", "-q", path("in.wav"), path("n.wav"), "--program", "4"}).code, 0);
    ASSERT_EQ(run({"render", "-q", path("in.wav"), path("s.wav"), "--program=" + typed}).code, 0);
    // Three ways to name a parameter in one run: by name, by index, and by name in lower case.
    // CmpThres is parameter 11 and appears twice, so the reference sends 0.3 and later 0.35, and
    // the render matches if the settings are applied from left to right.
    ASSERT_EQ(run({"render", "-q", path("in.wav"), path("p.wav"), "-p", "2", "--set", "CmpThres=0.3", "-s",
                   "37=0.6", "--set", "cmpthres=0.35"})
                  .code,
              0);
    EXPECT_EQ(maxDifference(readAudio(path("n.wav")).samples,
                            reference(input.samples, 2, Settings().withProgram(4)), 0),
              0.0);
    EXPECT_EQ(maxDifference(readAudio(path("s.wav")).samples,
                            reference(input.samples, 2, Settings().withProgram(byName)), 0),
              0.0);
    EXPECT_EQ(maxDifference(
                  readAudio(path("p.wav")).samples,
                  reference(input.samples, 2,
                            Settings().withProgram(2).withSet(11, 0.3f).withSet(37, 0.6f).withSet(11, 0.35f)),
                  0),
              0.0);

    const Result info = run({"info", "-p", "3", "--set", "OutGain=0.25"});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("current 3"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"OutGain \""), std::string::npos);
    EXPECT_TRUE(lineWith(info.out, "\"OutGain \"").ends_with("0.25000  -6.0 dB"))
        << "current value and display of parameter 37";
    EXPECT_NE(info.out.find("\"hMtz\""), std::string::npos);
    EXPECT_NE(info.out.find("parameters (39)"), std::string::npos);
    EXPECT_NE(info.out.find("   63  " + names[63]), std::string::npos);

    const Result unknown = run({"render", path("in.wav"), path("x.wav"), "--program", "no such program"});
    EXPECT_EQ(unknown.code, 1);
    // The refusal has to list the known names and still fit on one line, as the newline count
    // below checks; scripts can then read one message per line of errors.
    EXPECT_NE(unknown.err.find("\"" + names[0] + "\""), std::string::npos)
        << "lists the names: " << unknown.err;
    EXPECT_EQ(std::count(unknown.err.begin(), unknown.err.end(), '\n'), 1) << "one line";
    EXPECT_FALSE(exists(path("x.wav")));
}

TEST_F(Cli, UsageErrorsExitOneWithOneLine) {
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, testSignal(1000, 1));
    // Each command line is wrong in its own way, several of them just past a limit: parameters run
    // from 0 to 38 and programs from 0 to 63, so 39 and 64 are the first refused. "12x" must fail
    // as a whole instead of being read as 12.
    const std::vector<std::vector<std::string>> cases = {
        {"frobnicate"},
        {"render", "--no-such-option", path("in.wav"), path("o.wav")},
        {"render", path("in.wav")}, // IN without OUT
        {"render", path("in.wav"), path("o.wav"), "--block", "0"},
        {"render", path("in.wav"), path("o.wav"), "--block", "12x"},
        {"render", path("in.wav"), path("o.wav"), "--set", "CmpThres"},
        {"render", path("in.wav"), path("o.wav"), "--set", "CmpThres=1.5"},
        {"render", path("in.wav"), path("o.wav"), "--set", "NoSuchPar=0.5"},
        {"render", path("in.wav"), path("o.wav"), "--set", "39=0.5"},
        {"render", path("in.wav"), path("o.wav"), "--program", "64"},
        {"render", path("in.wav"), path("o.wav"), "--channels", "3"},
        {"render", path("in.wav"), path("o.xyz")},
        {"render", path("in.wav"), path("o.wav"), "--bit-depth", "12"},
        {"render", path("in.wav"), path("o.wav"), "--program"},
        {"presets", "export-fxp"},
        {"presets", "rename", path("x.fxp")},
        {"meters", path("in.wav")},
        {"info", "extra"},
        {"render", path("in.wav"), "-"}, // the output is renamed into place: no pipe
    };
    for (const auto& args : cases) {
        const Result r = run(args);
        std::string joined;
        for (const std::string& a : args)
            joined += a + " ";
        EXPECT_EQ(r.code, 1) << joined << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << joined << r.err;
        // rfind with position 0 compares at the start of the text and nowhere else, so this
        // demands that the message begins with the program's name.
        EXPECT_EQ(r.err.rfind("vocal-enhancer: ", 0), 0u) << joined << r.err;
    }
    // Checked once after all the cases: a usage error has to be found before an output or a
    // temporary file is created.
    EXPECT_EQ(files(), std::vector<std::string>{"in.wav"});
    for (const char* command : {"render", "info", "presets", "meters", "panel"}) {
        const Result help = run({command, "--help"});
        EXPECT_EQ(help.code, 0) << command;
        EXPECT_NE(help.out.find("Usage: vocal-enhancer " + std::string(command)), std::string::npos)
            << command;
    }
    EXPECT_EQ(run({"--help"}).code, 0);
}

TEST_F(Cli, BadInputsAndOutputsFailWithoutLeavingFiles) {
    writeAudio(path("good.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, testSignal(30000, 2));
    writeAudio(path("good.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, testSignal(30000, 2));
    writeAudio(path("six.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 6, testSignal(1000, 6));
    const std::string wav = slurp(path("good.wav")), flac = slurp(path("good.flac"));
    std::ofstream(path("text.wav")) << "this is not audio\n";
    // A third of the file keeps the header intact, and that header promises more samples than
    // follow. The error has to come from comparing the two, not from failing to recognise the
    // format.
    std::ofstream(path("cut.wav"), std::ios::binary) << wav.substr(0, wav.size() / 3);
    std::ofstream(path("cut.flac"), std::ios::binary) << flac.substr(0, flac.size() / 2);
    // 30 bytes end inside the WAV header, before the first sample.
    std::ofstream(path("header.wav"), std::ios::binary) << wav.substr(0, 30);
    std::string garbled = flac;
    // 200 bytes in the middle are overwritten and the size stays the same, so this damage shows up
    // when the frames are decoded, possibly after part of the output has been written.
    for (size_t i = flac.size() / 3; i < flac.size() / 3 + 200; ++i)
        garbled[i] = char(i * 37);
    std::ofstream(path("garbled.flac"), std::ios::binary) << garbled;
    ::mkdir(path("folder.wav").c_str(), 0755);
    // Taken after the last damaged file is made, so the comparison in the loop notices a new file,
    // a leftover temporary one and a deleted one alike.
    const std::vector<std::string> before = files();

    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"render", path("text.wav"), path("o.wav")}, "text.wav"},
        {{"render", path("cut.wav"), path("o.wav")}, "truncated"},
        {{"render", path("cut.flac"), path("o.wav")}, "cut.flac"},
        {{"render", path("garbled.flac"), path("o.wav")}, "garbled.flac"},
        {{"render", path("header.wav"), path("o.wav")}, "header.wav"},
        {{"render", path("missing.wav"), path("o.wav")}, "missing.wav"},
        {{"render", path("six.wav"), path("o.wav")}, "6 channels"},
        {{"render", path("good.wav"), path("o.wav"), "--plugin", path("nowhere/VocalEnhancer.so")},
         "not found"},
        {{"render", path("good.wav"), path("o.wav"), "--plugin", path("text.wav")}, "cannot load plug-in"},
        {{"render", path("good.wav"), path("no-such-dir/o.wav")}, "no-such-dir/o.wav"},
        {{"render", path("good.wav"), path("folder.wav")}, "directory"},
        {{"info", "--plugin", path("nowhere.so")}, "not found"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        // Files that cannot be read, loaded or written give 2, while mistakes in the command line
        // give 1. Scripts can tell the two apart, so a new case belongs in the test with the
        // matching status.
        EXPECT_EQ(r.code, 2) << c.args[1] << " " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(files(), before) << c.args[1] << ": no output and no temporary file";
    }

    // The input is never the output, however it is spelled.
    ::link(path("good.wav").c_str(), path("hardlink.wav").c_str());
    // The three outputs are the same file under the same name, under a longer path and under a
    // second directory entry. Comparing path texts would miss the last two; the hard link shares
    // no name with the input, just the file itself.
    for (const std::string& out : {path("good.wav"), dir + "/./good.wav", path("hardlink.wav")}) {
        const Result r = run({"render", path("good.wav"), out});
        EXPECT_EQ(r.code, 1) << out;
        EXPECT_NE(r.err.find("overwrite"), std::string::npos);
    }
    EXPECT_EQ(slurp(path("good.wav")), wav);

    // An existing output is replaced only by a complete render.
    std::ofstream(path("old.wav")) << "previous";
    // The render starts from a readable header and fails later, which is the case in which writing
    // straight into old.wav would have destroyed it.
    EXPECT_EQ(run({"render", path("cut.wav"), path("old.wav")}).code, 2);
    EXPECT_EQ(slurp(path("old.wav")), "previous");
    EXPECT_EQ(run({"render", "-q", path("good.wav"), path("old.wav")}).code, 0);
    EXPECT_EQ(readAudio(path("old.wav")).frames(), 30000u);
}

TEST_F(Cli, MonoStaysMonoAndNativeRatesWarnOnce) {
    writeAudio(path("in48.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, testSignal(4000, 1));
    const Result r = run({"render", path("in48.wav"), path("o.wav"), "-d", "float", "--native-rate"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("48000 Hz"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("44100"), std::string::npos);
    // One newline means that the warning, with both rates in it, is a single line and is not
    // repeated for later blocks.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    const Audio got = readAudio(path("o.wav"));
    EXPECT_EQ(got.rate, 48000);
    EXPECT_EQ(got.channels, 1);
    EXPECT_EQ(maxDifference(got.samples,
                            reference(readAudio(path("in48.wav")).samples, 1, Settings().withRate(48000)), 0),
              0.0);
    EXPECT_EQ(run({"render", "-q", "--native-rate", path("in48.wav"), path("q.wav")}).err, "")
        << "--quiet silences the warning";
    // Standard input as IN.
    const std::string fromPipe = "cat " + quote(path("in48.wav")) + " | " + quote(VE_CLI_PATH) +
                                 " render -q --native-rate - " + quote(path("p.wav"));
    // The command is put together by hand because run() connects standard input to /dev/null. A
    // pipe also cannot be rewound, so the program has to manage with reading the file once from
    // front to back.
    ASSERT_EQ(std::system(fromPipe.c_str()), 0);
    EXPECT_EQ(readAudio(path("p.wav")).samples, readAudio(path("q.wav")).samples);
}

TEST_F(Cli, PresetExportImportRoundTrip) {
    const Result exported =
        run({"presets", "export-fxp", path("a.fxp"), "-p", "2", "--set", "13=0.25", "-s", "0=1"});
    ASSERT_EQ(exported.code, 0) << exported.err;
    const std::string fxp = slurp(path("a.fxp"));
    // An fxp program is a header of 56 bytes followed by one 4-byte float for each parameter: 56 +
    // 39 * 4 = 212 bytes. The two checks below read the type at byte 8 and the plug-in's
    // identifier at byte 16.
    ASSERT_EQ(fxp.size(), 56u + 39u * 4u);
    EXPECT_EQ(fxp.substr(8, 4), "FxCk");
    EXPECT_EQ(fxp.substr(16, 4), "hMtz");

    // The imported program holds what was exported, as the plug-in reports it.
    const Result imported = run({"presets", "import", path("a.fxp")});
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_TRUE(lineWith(imported.out, "\"CmpGain \"").ends_with(" 0.25  -6.0 dB")) << imported.out;
    EXPECT_TRUE(lineWith(imported.out, "\"GteONOFF\"").ends_with(" 1  on")) << imported.out;
    EXPECT_NE(imported.out.find("program \"" + programNames()[2] + "\""), std::string::npos) << imported.out;

    // Exported again from the imported state: the same bytes.
    ASSERT_EQ(run({"presets", "export-fxp", path("b.fxp"), "--preset", path("a.fxp")}).code, 0);
    // Equal bytes show that the import loses nothing, neither name nor values, and that the export
    // adds nothing that varies from run to run.
    EXPECT_EQ(slurp(path("b.fxp")), fxp);

    // A bank of all programs, with an edited program 5 current.
    ASSERT_EQ(run({"presets", "export-fxb", path("a.fxb"), "-p", "5", "-s", "37=0.125"}).code, 0);
    const std::string fxb = slurp(path("a.fxb"));
    // A bank is a header of 156 bytes followed by 64 complete programs of 212 bytes each: 156 +
    // 13568 = 13724.
    ASSERT_EQ(fxb.size(), 13724u);
    const Result bank = run({"presets", "import", path("a.fxb")});
    ASSERT_EQ(bank.code, 0) << bank.err;
    EXPECT_NE(bank.out.find("bank of 64 programs (current 5)"), std::string::npos) << bank.out;
    ASSERT_EQ(run({"presets", "export-fxb", path("b.fxb"), "--preset", path("a.fxb")}).code, 0);
    EXPECT_EQ(slurp(path("b.fxb")), fxb);
    const Result info = run({"info", "--preset", path("a.fxb")});
    // The row holds default, current value and display. Here 0.125 shows as -9.0 dB, and the 0.25
    // used elsewhere as -6.0 dB; both lie on the straight line from -12 dB at 0 to 12 dB at 1.
    EXPECT_TRUE(lineWith(info.out, "\"OutGain \"").ends_with("0.50000   0.12500  -9.0 dB")) << info.out;

    // A render with the preset equals one with the same settings.
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, testSignal(6000, 2));
    ASSERT_EQ(run({"render", "-q", path("in.wav"), path("x.wav"), "--preset", path("a.fxp")}).code, 0);
    ASSERT_EQ(
        run({"render", "-q", path("in.wav"), path("y.wav"), "-p", "2", "--set", "13=0.25", "-s", "0=1"}).code,
        0);
    EXPECT_EQ(readAudio(path("x.wav")).samples, readAudio(path("y.wav")).samples);

    // Damaged preset files are refused, naming what is wrong.
    std::string wrongCount = fxp;
    // The count is a big-endian 32-bit number in bytes 24 to 27, so byte 27 holds its lowest part
    // and changing it alone turns 39 into 12. In a bank the same place counts the programs, and 64
    // becomes 65 below.
    wrongCount[27] = 12;
    std::ofstream(path("count.fxp"), std::ios::binary) << wrongCount;
    // 100 bytes are the full header and 11 of the 39 values, so the header is valid and the length
    // is what gives the damage away.
    std::ofstream(path("short.fxp"), std::ios::binary) << fxp.substr(0, 100);
    std::ofstream(path("magic.fxp"), std::ios::binary) << "RIFF" + fxp.substr(4);
    std::string programs = fxb;
    programs[27] = 65;
    std::ofstream(path("programs.fxb"), std::ios::binary) << programs;
    const std::pair<const char*, const char*> bad[] = {
        {"count.fxp", "numParams is 12"},
        {"short.fxp", "truncated"},
        {"magic.fxp", "magic"},
        {"programs.fxb", "numPrograms is 65"},
    };
    for (auto [name, message] : bad) {
        // Both ways of loading a preset are tried with each damaged file, as import and render
        // have to refuse it with the same status, the reason and the file name.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"presets", "import", path(name)},
              std::vector<std::string>{"render", path("in.wav"), path("z.wav"), "--preset", path(name)}}) {
            const Result r = run(args);
            EXPECT_EQ(r.code, 2) << name;
            EXPECT_NE(r.err.find(message), std::string::npos) << name << ": " << r.err;
            EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
        }
    }
    EXPECT_FALSE(exists(path("z.wav")));
}

TEST_F(Cli, MetersAreTheValuesTheEditorReceives) {
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, testSignal(44100, 2));
    const Result r = run({"meters", path("in.wav"), "--csv", path("m.csv"), "--latency", "1024", "-p", "4"});
    ASSERT_EQ(r.code, 0) << r.err;

    // The same run in process, with the listener registered the same way.
    struct Rows {
        std::ostringstream text;
        long position = 0;
        std::vector<std::pair<int, float>> pending;
        // Static, because the listener takes a plain function pointer; the object comes back
        // through the first argument. Values are just stored here, and the loop below turns them
        // into a row once the block is finished.
        static void deliver(void* c, VstInt32 n, float v) {
            static_cast<Rows*>(c)->pending.push_back({n, v});
        }
    } rows;
    testhost::TestHost host;
    host.outputLatencyAnswer = 1024;
    ASSERT_NE(host.open(), nullptr);
    host.dispatch(effOpen);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    host.dispatch(effSetBlockSize, 0, 512);
    host.dispatch(effSetProgram, 0, 4);
    MeterListener listener{&Rows::deliver, &rows};
    // Registered before the plug-in is resumed, so that values sent for the very first block are
    // not missed. The answer 1 means that the plug-in knows the call and accepted the listener.
    ASSERT_EQ(host.dispatch(effVendorSpecific, kVendorMeterListener, 0, &listener), 1);
    host.dispatch(effMainsChanged, 0, 1);
    host.dispatch(effStartProcess);
    const std::vector<float> input = readAudio(path("in.wav")).samples;
    std::vector<float> l(512), rr(512), ol(512), orr(512);
    // The block size decides when values arrive and which position they carry, so it has to be the
    // program's default of 512. One second is 86 full blocks and a last one of 68 frames.
    for (size_t pos = 0; pos < 44100; pos += 512) {
        const size_t n = std::min<size_t>(512, 44100 - pos);
        for (size_t i = 0; i < n; ++i) {
            l[i] = input[2 * (pos + i)];
            rr[i] = input[2 * (pos + i) + 1];
        }
        float* ins[2] = {l.data(), rr.data()};
        float* outs[2] = {ol.data(), orr.data()};
        host.processReplacing(ins, outs, int(n));
        // A block that brought no values gives no row. The first column is the position of the
        // block's first frame.
        if (!rows.pending.empty()) {
            std::vector<std::string> cells(17);
            for (auto [number, value] : rows.pending) {
                char cell[32];
                // Nine significant digits identify a float uniquely, so comparing the two texts is
                // as strict as comparing the values.
                std::snprintf(cell, sizeof cell, "%.9g", double(value));
                // Meter numbers are negative and count down from -1, so -1 goes to cell 0 and -17
                // to cell 16. If a number comes twice in a block the later value stands, and a
                // meter that sent nothing leaves its cell empty.
                cells[size_t(-number - 1)] = cell;
            }
            rows.text << pos;
            for (const std::string& c : cells)
                rows.text << "," << c;
            rows.text << "\n";
            rows.pending.clear();
        }
    }
    // The listener is declared after the host and is destroyed before it. Taking it out here keeps
    // the plug-in from closing with a registration that refers to an object already gone.
    host.dispatch(effVendorSpecific, kVendorMeterListener, 0, nullptr);

    const std::string csv = slurp(path("m.csv"));
    const Result toStdout = run({"meters", path("in.wav"), "--csv", "-", "--latency", "1024", "-p", "4"});
    EXPECT_EQ(toStdout.out, csv);
    const std::string header =
        "samples,inputLevel,gateSignal,gateGain,eq1Signal,eq1Clip,compSignal,"
        "compGainReduction,compClip,sidechainClip,eq2Signal,eq2Clip,driveSignal,driveClip,"
        "refreshSignal,refreshClip,outputClip,levelChange\n";
    // Asserted before the rows are compared, since the substr below relies on the header having
    // exactly this length.
    ASSERT_EQ(csv.substr(0, header.size()), header);
    EXPECT_EQ(csv.substr(header.size()), rows.text.str());
}

TEST_F(Cli, PanelPictureIsAPngOfThePanel) {
    const Result r = run({"panel", path("p.png"), "--demo", "-p", "4"});
    // Skipped for this status and message together; another failure of the command still fails the
    // test.
    if (r.code == 2 && r.err.find("not available yet") != std::string::npos)
        GTEST_SKIP() << "this build has no panel picture";
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string png = slurp(path("p.png"));
    // The signature takes 8 bytes, then come the length and the type of the first chunk with 4
    // each, so the width starts at byte 16, the height at byte 20, and 24 bytes are enough for
    // both.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const auto be32 = [&](size_t o) {
        // The step through uint8_t matters where char is signed: a byte of 0x80 or more would
        // otherwise widen to a negative number and set the bits above it.
        return (uint32_t(uint8_t(png[o])) << 24) | (uint32_t(uint8_t(png[o + 1])) << 16) |
               (uint32_t(uint8_t(png[o + 2])) << 8) | uint32_t(uint8_t(png[o + 3]));
    };
    EXPECT_EQ(be32(16), 619u); // IHDR width and height
    EXPECT_EQ(be32(20), 206u);
    // Twice the size, drawn at that resolution; only 1 and 2 are scales.
    ASSERT_EQ(run({"panel", "-q", path("p2.png"), "--scale", "2"}).code, 0);
    const std::string twice = slurp(path("p2.png"));
    ASSERT_GE(twice.size(), 24u);
    // The two low bytes of the width are enough here: 1238 is 4 * 256 + 214, twice 619. The height
    // below is read the same way, twice 206.
    EXPECT_EQ((uint32_t(uint8_t(twice[18])) << 8) | uint8_t(twice[19]), 1238u);
    EXPECT_EQ((uint32_t(uint8_t(twice[22])) << 8) | uint8_t(twice[23]), 412u);
    EXPECT_EQ(run({"panel", "-q", path("p3.png"), "--scale", "1.5"}).code, 1);
    // Another state gives another picture.
    ASSERT_EQ(run({"panel", "-q", path("q.png")}).code, 0);
    EXPECT_NE(slurp(path("q.png")), png);
    EXPECT_EQ(run({"panel", path("no-dir/p.png")}).code, 2);
    EXPECT_FALSE(exists(path("no-dir")));
}

TEST_F(Cli, OtherPluginsLoadThroughTheOldEntryPointAndTheAccumulatingProcess) {
    const std::vector<float> signal = testSignal(3000, 2);
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, signal);
    const Result r = run({"render", path("in.wav"), path("o.wav"), "--plugin", VE_TINY_PLUGIN_PATH, "--set",
                          "gain=0.25", "--verbose", "-b", "256"});
    ASSERT_EQ(r.code, 0) << r.err;
    // One plug-in input gets the mean of the two channels; its one output feeds both.
    const Audio got = readAudio(path("o.wav"));
    ASSERT_EQ(got.samples.size(), signal.size());
    for (size_t i = 0; i < signal.size(); i += 2) {
        // Exact equality holds because halving and quartering a float do not round, short of
        // underflow. Just the addition can round, so it must stay the sum of the two channels as
        // floats, as in the program.
        const float mono = 0.25f * (0.5f * (signal[i] + signal[i + 1]));
        ASSERT_EQ(got.samples[i], mono) << i;
        ASSERT_EQ(got.samples[i + 1], mono) << i;
    }
    // The gesture the plug-in made on resume was recorded.
    EXPECT_NE(r.err.find("1 automation changes, 1 begin-edit and 1 end-edit"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("automate 1 = 0.750000"), std::string::npos) << r.err;

    const Result info = run({"info", "--plugin", VE_TINY_PLUGIN_PATH});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("\"Tiny\""), std::string::npos);
    EXPECT_NE(info.out.find("inputs:        1"), std::string::npos);
    EXPECT_NE(info.out.find("    0  Only"), std::string::npos) << info.out;

    const Result meters =
        run({"meters", path("in.wav"), "--csv", path("m.csv"), "--plugin", VE_TINY_PLUGIN_PATH});
    // This plug-in gives no meter values, which is a failure at run time, not a usage error. The
    // CSV must not be left behind as an empty file.
    EXPECT_EQ(meters.code, 2);
    EXPECT_NE(meters.err.find("meter values"), std::string::npos) << meters.err;
    EXPECT_FALSE(exists(path("m.csv")));
}

TEST_F(Cli, ProgressBarOnlyOnATerminal) {
    // The demo is longer than the five seconds from which a bar is drawn.
    const Result plain = run({"render", "--demo", path("a.wav")});
    ASSERT_EQ(plain.code, 0) << plain.err;
    // run() sends the errors to a file, not a terminal, so the bar has to be absent here although
    // the demo is long enough for one.
    EXPECT_EQ(plain.err, "");
    if (std::system("command -v script >/dev/null") != 0)
        GTEST_SKIP() << "no script(1) to give the program a terminal";
    // script(1) runs the program on a pseudo-terminal and copies what it writes.
    const std::string command = "script -qec " +
                                quote(quote(VE_CLI_PATH) + " render --demo " + quote(path("b.wav"))) +
                                " /dev/null >" + quote(path("tty.txt")) + " 2>&1 </dev/null";
    // The program and its paths are quoted twice, once for the shell that script starts and once
    // more as the single argument of -c. With -e, script passes on the exit status of its command,
    // so zero here means that the render itself succeeded.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string tty = slurp(path("tty.txt"));
    EXPECT_NE(tty.find("rendering ["), std::string::npos) << tty;
    EXPECT_NE(tty.find("100%"), std::string::npos) << tty;
    // The same render with and without a bar gives the same bytes.
    EXPECT_EQ(slurp(path("a.wav")), slurp(path("b.wav")));
    const Result quiet = run({"render", "-q", "--demo", path("c.wav")});
    EXPECT_EQ(quiet.err + quiet.out, "");
}

TEST_F(Cli, AnInterruptedRenderLeavesNoFile) {
    // Four minutes of stereo: long enough to be caught while rendering.
    const std::vector<float> second = testSignal(44100, 2);
    std::vector<float> minutes;
    for (int i = 0; i < 240; ++i)
        minutes.insert(minutes.end(), second.begin(), second.end());
    writeAudio(path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, minutes);
    minutes.clear();
    // An output from before gives the test something to lose: it must still hold this text after
    // the render has been broken off.
    std::ofstream(path("out.wav")) << "previous";
    const std::vector<std::string> before = files();

    // Ctrl-C and Ctrl-backslash alike.
    for (const int signal : {SIGINT, SIGQUIT}) {
        SCOPED_TRACE(signal);
        // Started with fork and exec instead of run(), which waits for the end and knows no
        // process number. The signal needs the program's own number, not that of a shell in
        // between.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child replaces itself with the program. If that fails it leaves with 127 through
        // _exit, which skips the exit handlers of the test process it was copied from.
        if (child == 0) {
            const int err = ::open(path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
            ::execl(VE_CLI_PATH, VE_CLI_PATH, "render", "-q", path("long.wav").c_str(),
                    path("out.wav").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait until the temporary output exists, then interrupt.
        bool caught = false;
        // Up to 20000 looks with 200 microseconds between them, at least four seconds in all if
        // the file does not appear. The temporary file is the sign that the render is under way,
        // so the signal does not arrive before there is something to clean up.
        for (int i = 0; i < 20000 && !caught; ++i) {
            for (const std::string& f : files())
                caught = caught || f.find(".partial-") != std::string::npos;
            if (!caught)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Checked after the signal and waitpid, so that no child keeps running or stays unreaped
        // when the file was not seen in time.
        ASSERT_TRUE(caught) << "the render never showed its temporary file";
        ASSERT_TRUE(WIFEXITED(status));
        // 130 is 128 plus 2, the number of SIGINT, and is expected for SIGQUIT as well. WIFEXITED
        // above demands that the program caught the signal and exited by itself; death by the
        // signal would fail there.
        EXPECT_EQ(WEXITSTATUS(status), 130) << slurp(path("err.txt"));
        EXPECT_NE(slurp(path("err.txt")).find("interrupted"), std::string::npos);
        ::unlink(path("err.txt").c_str());
        // The error text has been deleted just above, because the list was taken before it
        // existed. The folder is then as it was, ready for the second signal.
        EXPECT_EQ(files(), before) << "no temporary file is left";
        EXPECT_EQ(slurp(path("out.wav")), "previous");
    }
}
