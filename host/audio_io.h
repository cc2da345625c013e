// Audio in and out of the command-line host: the sources a command processes
// (a file read block by block through libsndfile, standard input, the
// built-in demo) and the writer of an output file (through a temporary file
// renamed into place when complete, or to standard output).
#pragma once

#include "host/output_file.h"

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vehost {

// A nameless temporary file (made and unlinked in $TMPDIR or /tmp), open
// for reading and writing; `what` names its use in the error.
int temporaryFile(const std::string& what);
// Copies `from` to its end into `to`; answers the bytes copied. A failed
// write says how much of the output was written.
sf_count_t copyAll(int from, int to, const std::string& fromName, const std::string& toName);

// What a file says about itself: its text tags (libsndfile's SF_STR_*
// numbers: title, artist, ...) and a WAV's broadcast extension.
struct Tags {
    std::vector<std::pair<int, std::string>> strings;
    bool hasBroadcast = false;
    SF_BROADCAST_INFO broadcast{};
};

// Frames to process, interleaved, at the source's own rate.
class Source {
  public:
    virtual ~Source() = default;
    virtual int channels() const = 0;
    virtual int sampleRate() const = 0;
    virtual int format() const = 0; // libsndfile format of the input (demo: 24-bit WAV)
    virtual sf_count_t frames() const = 0;
    // Reads `count` interleaved frames or fewer at the end; a file that ends
    // before the frames its header promised is a runtime error.
    virtual sf_count_t read(float* interleaved, sf_count_t count) = 0;
    virtual std::string name() const = 0;
    // Back to the first frame, for a second pass; false when it cannot.
    virtual bool rewind() = 0;
    virtual Tags tags() const { return {}; }
};

// The built-in demo signal, or a file ("-": standard input). A file that
// cannot be read, is truncated or damaged, holds no frames or more than two
// channels is a runtime error.
std::unique_ptr<Source> openSource(bool demo, const std::string& path);

// How samples bound for an integer encoding are quantized: rounded to the
// nearest step, after triangular (TPDF) dither of one step peak, or without.
enum class Dither { kAuto, kTpdf, kNone };
// kAuto: TPDF for 16 bits and fewer, none for more.
bool ditherFor(Dither choice, int bits);
// The bits of an integer PCM encoding (8, 16, 24, 32); 0 for the others.
int pcmBits(int format);

// Float samples to PCM of `bits` bits, rounded to the nearest step and
// clipped, as the left-aligned 32-bit integers libsndfile takes. With
// dither, TPDF noise of one step peak is added before rounding; `seed` is the
// generator's state, kept between calls so that a file is one sequence.
// Answers the samples that were clipped.
size_t quantize(const float* in, int* out, size_t count, int bits, bool dither, uint64_t& seed);

// An audio file written block by block from two channels (mono: their mean).
// Integer PCM is quantized here (see quantize); other integer encodings are
// clipped by libsndfile. "-" writes to standard output once complete.
class AudioWriter {
  public:
    AudioWriter(const std::string& path, int format, int channels, int rate, int maxFrames,
                Dither dither = Dither::kAuto);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Tags for the output, where its format holds them; before the first write.
    void setTags(const Tags& tags);
    // `gain` scales every sample as it is written.
    void write(const float* left, const float* right, int n, float gain = 1.0f);
    // Closes the file and renames it into place (or copies it to standard
    // output).
    void commit();
    const std::string& path() const { return path_; }
    sf_count_t frames() const { return frames_; }
    // The interleaved samples of the last write, as handed to the encoder.
    const float* lastSamples() const { return interleaved_.data(); }
    // "standard output" or the path.
    std::string name() const;

  private:
    std::string path_;
    int channels_;
    bool toStdout_;
    int bits_ = 0; // PCM quantized here; 0: floats handed to libsndfile
    bool dither_ = false;
    uint64_t seed_ = 0x9E3779B97F4A7C15ull;
    std::vector<float> interleaved_;
    std::vector<int> pcm_;
    OutputFile out_;      // declared before file_: closed after it
    int stdoutTemp_ = -1; // the whole file, for standard output or a stream
    int streamFd_ = -1;   // a device or FIFO written in place
    SNDFILE* file_ = nullptr;
    sf_count_t frames_ = 0;
};

} // namespace vehost
