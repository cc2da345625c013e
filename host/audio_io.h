// Audio in and out of the command-line host: the sources a command processes
// (a file read block by block through libsndfile, standard input, the
// built-in demo) and the writer of an output file (through a temporary file
// renamed into place when complete, or to standard output).
#pragma once

#include "host/output_file.h"

#include <sndfile.h>

#include <memory>
#include <string>
#include <vector>

namespace vehost {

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
};

// The built-in demo signal, or a file ("-": standard input). A file that
// cannot be read, is truncated or damaged, holds no frames or more than two
// channels is a runtime error.
std::unique_ptr<Source> openSource(bool demo, const std::string& path);

// An audio file written block by block from two channels (mono: their mean).
// Samples beyond full scale are clipped in integer encodings. "-" writes to
// standard output once complete.
class AudioWriter {
  public:
    AudioWriter(const std::string& path, int format, int channels, int rate, int maxFrames);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // `gain` scales every sample as it is written.
    void write(const float* left, const float* right, int n, float gain = 1.0f);
    // Closes the file and renames it into place (or copies it to standard
    // output).
    void commit();
    const std::string& path() const { return path_; }
    sf_count_t frames() const { return frames_; }
    // The interleaved samples of the last write, as handed to the encoder.
    const float* lastSamples() const { return interleaved_.data(); }

  private:
    std::string path_;
    int channels_;
    bool toStdout_;
    std::vector<float> interleaved_;
    OutputFile out_; // declared before file_: closed after it
    int stdoutTemp_ = -1;
    SNDFILE* file_ = nullptr;
    sf_count_t frames_ = 0;
};

} // namespace vehost
