// Writes the factory bank that the plug-in carries as a resource:
//   make_factory_bank resources/factory.fxb
#include "tools/factory_bank/bank_writer.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.fxb>\n", argv[0]);
        return 2;
    }
    const std::vector<unsigned char> bank = buildFactoryBank();
    // Binary mode keeps bytes equal to a newline from being expanded on Windows.
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bank.data(), 1, bank.size(), file) == bank.size();
    // fclose comes first in the test so that the file is closed even after a short write, and an
    // error while flushing buffered bytes still counts as failure.
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "%s: write failed\n", argv[1]);
        return 1;
    }
    return 0;
}
