// The command-line host preparing files for delivery, through the built
// program and real files: integer output rounded (with and without dither),
// devices, pipes and signals, tags, the edges of values and names, the
// loudness targets with the limiter, the input level and the picture.
#include "tests/host/cli_runner.h"

#include <ebur128.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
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
