// Running the built vocal-enhancer program from a test: a temporary folder of
// the test's own, the program run with its output and errors captured, and
// small file helpers. VE_CLI_PATH names the program.
#pragma once

#include <gtest/gtest.h>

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
