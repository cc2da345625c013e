// Running the built vocal-enhancer program from a test: a temporary folder of
// the test's own, the program run with its output and errors captured, and
// small file helpers, sound files in and out. VE_CLI_PATH names the program.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace clitest {

// `s` as one shell word.
inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A sound file as the tests write and read it (libsndfile).
struct Audio {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<float> samples; // interleaved
    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};

// Writes `samples` (interleaved) with clipping, so that integer formats
// never wrap.
inline void writeAudio(const std::string& path, int format, int rate, int channels,
                       const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    ASSERT_EQ(sf_writef_float(f, samples.data(), sf_count_t(samples.size()) / channels),
              sf_count_t(samples.size()) / channels);
    sf_close(f);
}

inline Audio readAudio(const std::string& path) {
    Audio a;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return a;
    a.rate = info.samplerate;
    a.channels = info.channels;
    a.format = info.format;
    a.samples.resize(size_t(info.frames) * size_t(info.channels));
    a.samples.resize(size_t(sf_readf_float(f, a.samples.data(), info.frames)) * size_t(info.channels));
    sf_close(f);
    return a;
}

struct Result {
    int code = -1;
    std::string out, err;
};

// A fixture with a fresh folder (`dir`) for each test, removed afterwards.
class CliFolderTest : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "/ve-cli-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + quote(dir)).c_str()); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Runs the program with `args` and no standard input. Its standard output
    // goes to `stdoutPath` when one is given (and stays there); otherwise both
    // streams are captured in files beside the folder, so that they never
    // show among the folder's files.
    Result run(const std::vector<std::string>& args, const std::string& stdoutPath = "") const {
        std::string command = quote(VE_CLI_PATH);
        for (const std::string& a : args)
            command += " " + quote(a);
        const std::string stem = dir + "/../." + dir.substr(dir.rfind('/') + 1);
        const std::string out = stdoutPath.empty() ? stem + "-stdout" : stdoutPath;
        const std::string err = stem + "-stderr";
        command += " >" + quote(out) + " 2>" + quote(err) + " </dev/null";
        Result r;
        const int status = std::system(command.c_str());
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        if (stdoutPath.empty())
            ::unlink(out.c_str());
        ::unlink(err.c_str());
        return r;
    }

    // The names in the folder (or in its subfolder `sub`), sorted; left-over
    // temporary files included.
    std::vector<std::string> files(const std::string& sub = "") const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir((dir + "/" + sub).c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace clitest
