// Test audio files for the LV2 host tests.
//   audio_files make OUT CHANNELS FRAMES
//     writes FRAMES frames of the demo signal (from its loudest phrases) as a
//     32-bit float WAV of 1 or 2 channels; the right channel is a later,
//     quieter part of the signal, so the two differ.
//   audio_files compare EXPECTED ACTUAL [LEAD]
//     exit 0 when EXPECTED, after its first LEAD frames (0 by default), has
//     the length of ACTUAL and every sample is bit for bit the same as a
//     32-bit float. A mono EXPECTED is compared with every
//     channel of ACTUAL (a stereo plug-in fed a mono file on both inputs).
//     Otherwise the first difference is printed and the exit status is 1 (2
//     for an unreadable file).
//   audio_files silence-first IN OUT FRAMES
//     OUT is IN (32-bit float) after FRAMES frames of silence.
//   audio_files peak FILE
//     prints the largest absolute sample value.
#include "host/demo_signal.h"

#include <sndfile.h>

#include <cmath>
#include <cstdlib>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool readAll(const char* path, SF_INFO& info, std::vector<float>& samples) {
    info = {};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "%s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    samples.resize(size_t(info.frames) * size_t(info.channels));
    const sf_count_t read = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return read == info.frames;
}

int make(const char* path, int channels, long frames) {
    const std::vector<float> demo = vehost::makeDemoSignal();
    const size_t start = size_t(vehost::kDemoSampleRate) * 3 / 2; // past the first pause
    const size_t rightStart = start + 30011;
    if (channels < 1 || channels > 2 || frames <= 0 || rightStart + size_t(frames) > demo.size()) {
        std::fprintf(stderr, "make: 1 or 2 channels, at most %zu frames\n", demo.size() - rightStart);
        return 2;
    }
    std::vector<float> samples;
    for (long f = 0; f < frames; ++f) {
        samples.push_back(demo[start + size_t(f)]);
        if (channels == 2)
            samples.push_back(0.7f * demo[rightStart + size_t(f)]);
    }
    SF_INFO info{};
    info.samplerate = vehost::kDemoSampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "%s: %s\n", path, sf_strerror(nullptr));
        return 2;
    }
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && written ? 0 : 2;
}

int compare(const char* expectedPath, const char* actualPath, long lead) {
    SF_INFO expectedInfo, actualInfo;
    std::vector<float> expected, actual;
    if (!readAll(expectedPath, expectedInfo, expected) || !readAll(actualPath, actualInfo, actual))
        return 2;
    if (lead < 0 || expectedInfo.frames != actualInfo.frames + lead ||
        (expectedInfo.channels != actualInfo.channels && expectedInfo.channels != 1)) {
        std::fprintf(stderr, "shape differs: %lld frames x %d channels, %lld frames x %d channels\n",
                     static_cast<long long>(expectedInfo.frames), expectedInfo.channels,
                     static_cast<long long>(actualInfo.frames), actualInfo.channels);
        return 1;
    }
    long long differing = 0;
    for (sf_count_t f = 0; f < actualInfo.frames; ++f) {
        for (int c = 0; c < actualInfo.channels; ++c) {
            const int ec = expectedInfo.channels == 1 ? 0 : c;
            const float e = expected[size_t(f + lead) * size_t(expectedInfo.channels) + size_t(ec)];
            const float a = actual[size_t(f) * size_t(actualInfo.channels) + size_t(c)];
            if (std::memcmp(&e, &a, sizeof e) != 0) {
                if (differing == 0)
                    std::fprintf(stderr, "first difference at frame %lld channel %d: %.9g expected, %.9g\n",
                                 static_cast<long long>(f), c, static_cast<double>(e),
                                 static_cast<double>(a));
                ++differing;
            }
        }
    }
    if (differing != 0) {
        std::fprintf(stderr, "%lld samples differ\n", differing);
        return 1;
    }
    std::printf("%lld frames x %d channels equal\n", static_cast<long long>(actualInfo.frames),
                actualInfo.channels);
    return 0;
}

int silenceFirst(const char* inPath, const char* outPath, long frames) {
    SF_INFO info;
    std::vector<float> samples;
    if (frames < 0 || !readAll(inPath, info, samples))
        return 2;
    samples.insert(samples.begin(), size_t(frames) * size_t(info.channels), 0.0f);
    SF_INFO outInfo{};
    outInfo.samplerate = info.samplerate;
    outInfo.channels = info.channels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(outPath, SFM_WRITE, &outInfo);
    if (file == nullptr) {
        std::fprintf(stderr, "%s: %s\n", outPath, sf_strerror(nullptr));
        return 2;
    }
    const sf_count_t total = info.frames + frames;
    const bool written = sf_writef_float(file, samples.data(), total) == total;
    return sf_close(file) == 0 && written ? 0 : 2;
}

int peak(const char* path) {
    SF_INFO info;
    std::vector<float> samples;
    if (!readAll(path, info, samples))
        return 2;
    float largest = 0.0f;
    for (const float v : samples)
        largest = std::fabs(v) > largest ? std::fabs(v) : largest;
    std::printf("%.9g\n", static_cast<double>(largest));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "make") == 0)
        return make(argv[2], std::atoi(argv[3]), std::atol(argv[4]));
    if (argc == 5 && std::strcmp(argv[1], "silence-first") == 0)
        return silenceFirst(argv[2], argv[3], std::atol(argv[4]));
    if (argc == 3 && std::strcmp(argv[1], "peak") == 0)
        return peak(argv[2]);
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "compare") == 0)
        return compare(argv[2], argv[3], argc == 5 ? std::atol(argv[4]) : 0);
    std::fprintf(stderr,
                 "usage: %s make OUT CHANNELS FRAMES | compare EXPECTED ACTUAL [LEAD] | silence-first IN OUT "
                 "FRAMES | peak FILE\n",
                 argv[0]);
    return 2;
}
