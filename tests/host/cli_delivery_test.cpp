// The command-line host preparing files for delivery, through the built
// program and real files: integer output rounded (with and without dither),
// devices, pipes and signals, tags, the edges of values and names, the
// loudness targets with the limiter, the input level and the picture.
#include "tests/host/cli_runner.h"

#include <ebur128.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using clitest::Audio;
using clitest::quote;
using clitest::readAudio;
using clitest::Result;
using clitest::slurp;
using clitest::writeAudio;

class Delivery : public clitest::CliFolderTest {};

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
