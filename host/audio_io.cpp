/*
 * Supplies input audio as float frames and writes processed left/right blocks to a file, a device
 * or standard output. openSource returns either the generated signal or a libsndfile reader, which
 * first spools pipes and devices into a temporary file. AudioWriter receives tags and blocks,
 * mixes down to mono if needed, quantizes PCM itself and leaves other encodings to libsndfile. The
 * output is finished only by commit(), which closes the sound file and then commits the regular
 * file or copies the temporary one to the stream. Errors end in runtimeError, which does not
 * return.
 */
#include "host/audio_io.h"

#include "host/audio_format.h"
#include "host/demo_signal.h"
#include "host/session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vehost {

// The name is removed as soon as the file exists, so the storage disappears with its last
// descriptor, even after a crash. The caller owns the descriptor. An empty TMPDIR counts as unset.
int temporaryFile(const std::string& what) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/vocal-enhancer-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        runtimeError("cannot make a temporary file for " + what + ": " + std::strerror(errno));
    ::unlink(pattern.c_str());
    return fd;
}

// Copies from the current offset of `from` to its end and returns the byte count. Neither
// descriptor is rewound or closed, so callers seek before and after as they need.
sf_count_t copyAll(int from, int to, const std::string& fromName, const std::string& toName) {
    std::vector<char> buffer(1 << 16);
    sf_count_t total = 0;
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            runtimeError("cannot read " + fromName + ": " + std::strerror(errno));
        if (n == 0)
            return total;
        // A write to a pipe or device may accept only part of the block, so the rest is offered
        // again from `done`.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes sets no errno and is reported as a full device. The byte count
            // includes earlier blocks: failing 1000 bytes into the second 65536-byte block reports
            // 66536.
            if (w <= 0)
                runtimeError("cannot write " + toName + ": " + std::strerror(w < 0 ? errno : ENOSPC) +
                             (total + done > 0 ? " (the output is incomplete: " +
                                                     std::to_string(total + done) + " bytes were written)"
                                               : ""));
            done += w;
        }
        total += n;
    }
}

namespace {

// Holds the whole mono signal in memory, so reading cannot fail and rewinding only resets the
// position.
class DemoSource : public Source {
  public:
    DemoSource() : samples_(makeDemoSignal()) {}
    int channels() const override { return 1; }
    int sampleRate() const override { return kDemoSampleRate; }
    // The samples are really floats in memory; this code makes the signal look like a 24-bit WAV
    // input to callers that ask.
    int format() const override { return SF_FORMAT_WAV | SF_FORMAT_PCM_24; }
    sf_count_t frames() const override { return sf_count_t(samples_.size()); }
    sf_count_t read(float* out, sf_count_t count) override {
        // Limited to what is left, so a read at the end returns 0.
        const sf_count_t n = std::min<sf_count_t>(count, sf_count_t(samples_.size()) - position_);
        std::copy_n(samples_.data() + position_, n, out);
        position_ += n;
        return n;
    }
    std::string name() const override { return "the demo signal"; }
    bool rewind() override {
        position_ = 0;
        return true;
    }

  private:
    std::vector<float> samples_;
    sf_count_t position_ = 0;
};

// Opens and checks the input in the constructor, so an object that exists has one or two channels
// and at least one frame. position_ counts the frames delivered so far and has to stay in step
// with libsndfile's own position.
class FileSource : public Source {
  public:
    explicit FileSource(const std::string& path) : path_(path) {
        // A pipe, FIFO or device cannot be read twice or sought in, and its
        // header may leave the length open: it is read to its end into a
        // nameless temporary file first, which is then read as a file.
        struct stat st {};
        // This descriptor serves to find out the file type and to drain a stream. If it cannot be
        // opened, or is a directory, the branch below lets libsndfile report the error.
        const int fd = path == "-" ? 0 : ::open(path.c_str(), O_RDONLY);
        if (fd >= 0 && ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            const int spool = temporaryFile("the input");
            copyAll(fd, spool, name(), "a temporary file");
            if (fd != 0)
                ::close(fd);
            ::lseek(spool, 0, SEEK_SET);
            // copyAll leaves the spool at its end, hence the seek before this. SF_TRUE hands the
            // descriptor to libsndfile, so sf_close closes it as well.
            file_ = sf_open_fd(spool, SFM_READ, &info_, SF_TRUE);
            if (file_ == nullptr)
                ::close(spool);
        } else {
            if (fd > 0)
                ::close(fd);
            // A regular file redirected to standard input is read directly; SF_FALSE keeps
            // descriptor 0 open after sf_close.
            file_ = path == "-" ? sf_open_fd(0, SFM_READ, &info_, SF_FALSE)
                                : sf_open(path.c_str(), SFM_READ, &info_);
        }
        if (file_ == nullptr)
            runtimeError("cannot read " + path + ": " + sf_strerror(nullptr));
        if (info_.channels < 1 || info_.channels > 2)
            fail(path + " has " + std::to_string(info_.channels) +
                 " channels; only mono and stereo files can be processed");
        if (const std::string e = truncation(); !e.empty())
            fail(path + " is truncated or damaged: " + e);
        if (info_.frames <= 0)
            fail(path + " holds no audio frames");
    }
    ~FileSource() override {
        if (file_ != nullptr)
            sf_close(file_);
    }
    int channels() const override { return info_.channels; }
    int sampleRate() const override { return info_.samplerate; }
    int format() const override { return info_.format; }
    sf_count_t frames() const override { return info_.frames; }
    sf_count_t read(float* out, sf_count_t count) override {
        // Asking past the end is normal and is cut here, so that a short read afterwards can only
        // mean missing data. With 1000 frames and position 900, a request for 512 becomes 100; if
        // just 60 arrive, the message says 960 of 1000.
        count = std::min<sf_count_t>(count, info_.frames - position_);
        const sf_count_t n = count > 0 ? sf_readf_float(file_, out, count) : 0;
        if (n < count && sf_error(file_) != SF_ERR_NO_ERROR)
            runtimeError("cannot read " + path_ + ": " + sf_strerror(file_));
        position_ += n;
        if (n < count) // the header promised more frames than the file holds
            runtimeError(path_ + " is truncated: " + std::to_string(position_) + " of " +
                         std::to_string(info_.frames) + " frames could be read");
        return n;
    }
    std::string name() const override { return path_ == "-" ? "standard input" : path_; }
    bool rewind() override {
        // sf_seek answers the new offset, or -1 on failure. The position is reset only on success,
        // so the two cannot drift apart.
        if (sf_seek(file_, 0, SEEK_SET) != 0)
            return false;
        position_ = 0;
        return true;
    }
    Tags tags() const override {
        Tags t;
        for (int id = SF_STR_FIRST; id <= SF_STR_LAST; ++id)
            if (const char* text = sf_get_string(file_, id); text != nullptr && *text != 0)
                t.strings.emplace_back(id, text);
        t.hasBroadcast =
            sf_command(file_, SFC_GET_BROADCAST_INFO, &t.broadcast, sizeof t.broadcast) == SF_TRUE;
        return t;
    }

  private:
    // A destructor does not run for an object whose constructor never finished, so the handle is
    // closed here before the error is raised.
    [[noreturn]] void fail(const std::string& message) {
        sf_close(file_);
        file_ = nullptr;
        runtimeError(message);
    }

    // libsndfile shortens a WAV or AIFF stream whose data chunk claims more
    // bytes than the file holds, and notes it in its log as
    // "data : CLAIMED (should be PRESENT)". Streaming writers leave 0 or
    // 0xFFFFFFFF as the claim; those are accepted.
    std::string truncation() {
        // One byte is held back so that the text always ends in a zero. A longer log is cut, and
        // only the part that fits is examined.
        std::vector<char> log(16384, 0);
        sf_command(file_, SFC_GET_LOG_INFO, log.data(), int(log.size()) - 1);
        const std::string text(log.data());
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = trim(text.substr(start, end - start));
            start = end + 1;
            if (line.rfind("data :", 0) != 0 && line.rfind("SSND :", 0) != 0)
                continue;
            const size_t should = line.find("(should be ");
            if (should == std::string::npos)
                continue;
            // The offsets skip "data :" or "SSND :" (6 characters) and "(should be " (11). "data :
            // 2000 (should be 1500)" gives 2000 and 1500 and is reported; a claim below what is
            // present passes, as do 0 and claims from 0xFFFFFF00 up.
            const unsigned long long claimed = std::strtoull(line.c_str() + 6, nullptr, 10);
            const unsigned long long present = std::strtoull(line.c_str() + should + 11, nullptr, 10);
            if (claimed != 0 && claimed < 0xFFFFFF00ull && claimed > present)
                return "its header promises " + std::to_string(claimed) + " bytes of audio, the file holds " +
                       std::to_string(present);
        }
        return "";
    }

    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    sf_count_t position_ = 0;
};

} // namespace

std::unique_ptr<Source> openSource(bool demo, const std::string& path) {
    if (demo)
        return std::make_unique<DemoSource>();
    return std::make_unique<FileSource>(path);
}

// Automatic dither applies to PCM of up to 16 bits: 16 gives true, 24 false, and 0 (not PCM)
// false. An explicit kTpdf is true even for 0 bits, but AudioWriter applies dither only when it
// quantizes.
bool ditherFor(Dither choice, int bits) {
    return choice == Dither::kTpdf || (choice == Dither::kAuto && bits > 0 && bits <= 16);
}

// 0 tells AudioWriter to hand over floats and leave the conversion to libsndfile.
int pcmBits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
        return 32;
    default:
        return 0;
    }
}

namespace {
// A uniform number in [0, 1) from a 64-bit xorshift generator.
inline double uniform(uint64_t& state) {
    // The state must start nonzero, because these steps map zero to zero and the noise would
    // vanish.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The top 53 bits fit a double exactly. Dividing by 2^53 keeps the largest result just below
    // 1.
    return double(state >> 11) * (1.0 / 9007199254740992.0);
}
} // namespace

// Scales floats to `bits`-wide integers, left-justified in 32 bits as sf_writef_int expects, and
// returns how many were clipped. `bits` must be 1..32. At 16 bits, 0.5 becomes 16384 and is stored
// as 16384 << 16 = 1073741824. `seed` is advanced in place, so the noise carries on from one block
// to the next.
size_t quantize(const float* in, int* out, size_t count, int bits, bool dither, uint64_t& seed) {
    const double scale = std::ldexp(1.0, bits - 1);
    // The range is lopsided: at 16 bits it is -32768..32767, so an input of -1.0 fits, while 1.0
    // becomes 32768 and is clipped by one step.
    const double lowest = -scale, highest = scale - 1.0;
    const int shift = 32 - bits;
    size_t clipped = 0;
    for (size_t i = 0; i < count; ++i) {
        double v = double(in[i]) * scale;
        if (dither)
            v += uniform(seed) - uniform(seed);
        // Rounding comes before the range test, so 32767.4 at 16 bits becomes 32767 and does not
        // count as clipped.
        v = std::nearbyint(v);
        // Written as a negation because every comparison with NaN is false. NaN thus enters this
        // branch, adds nothing to the count and ends as 0.
        if (!(v >= lowest)) { // below the range, or NaN (written as zero)
            clipped += v < lowest;
            v = v < lowest ? lowest : 0.0;
        } else if (v > highest) {
            ++clipped;
            v = highest;
        }
        // The shift is done unsigned because shifting a negative signed value left is undefined
        // before C++20. At 16 bits, -1 becomes 0xFFFF0000.
        out[i] = int(uint32_t(int64_t(v)) << shift);
    }
    return clipped;
}

// The buffers are sized here for maxFrames stereo frames and never grow, so write() must not be
// given more frames than that.
AudioWriter::AudioWriter(const std::string& path, int format, int channels, int rate, int maxFrames,
                         Dither dither)
    : path_(path), channels_(channels), toStdout_(path == "-"), bits_(pcmBits(format)),
      dither_(ditherFor(dither, bits_)), interleaved_(size_t(maxFrames) * 2) {
    if (bits_ > 0)
        pcm_.resize(interleaved_.size());
    std::string error;
    int fd = -1;
    // A device or FIFO is written in place, as standard output is: the
    // formats' headers are completed at the end, which a stream cannot take,
    // so the file is made whole in a nameless temporary file first and
    // copied to the stream when complete.
    struct stat st {};
    if (!toStdout_ && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // Opened before any audio is written, so a missing permission shows up at once and not
        // after the processing.
        streamFd_ = ::open(path.c_str(), O_WRONLY);
        if (streamFd_ < 0)
            runtimeError("cannot write " + path + ": " + std::strerror(errno));
    }
    if (toStdout_ || streamFd_ >= 0) {
        stdoutTemp_ = temporaryFile(toStdout_ ? "standard output" : path);
        fd = stdoutTemp_;
    } else {
        if (!out_.create(path, error))
            runtimeError(error);
        fd = out_.fd();
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    // SF_FALSE leaves the descriptor with its owner, out_ or stdoutTemp_. commit() depends on
    // this: it still needs the descriptor after sf_close.
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr)
        runtimeError("cannot write " + path + ": " + sf_strerror(nullptr));
    // Samples beyond full scale are clipped, not wrapped, in the integer
    // encodings libsndfile converts itself.
    if (isIntegerEncoding(format) && bits_ == 0)
        sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

// Without a commit() a stream has received nothing, and closing the nameless temporary file
// discards the audio. After one, file_ is null and streamFd_ is -1, so neither is closed twice.
AudioWriter::~AudioWriter() {
    if (file_ != nullptr)
        sf_close(file_);
    if (stdoutTemp_ >= 0)
        ::close(stdoutTemp_);
    if (streamFd_ >= 0)
        ::close(streamFd_);
}

// Call before the first write(), as the broadcast chunk belongs in the header. The input's
// software string is left out because it names the program that wrote the input.
void AudioWriter::setTags(const Tags& tags) {
    // A format without room for a tag refuses it; the rest are written.
    for (const auto& [id, text] : tags.strings)
        if (id != SF_STR_SOFTWARE)
            sf_set_string(file_, id, text.c_str());
    if (tags.hasBroadcast) {
        SF_BROADCAST_INFO b = tags.broadcast;
        sf_command(file_, SFC_SET_BROADCAST_INFO, &b, sizeof b);
    }
}

// Takes both sides even for mono output, which gets their average: 1.0 and 0.5 at gain 1 give
// 0.75. Gain is applied before quantizing, so clipping and dither act on the final level.
void AudioWriter::write(const float* left, const float* right, int n, float gain) {
    if (channels_ == 2) {
        for (int i = 0; i < n; ++i) {
            interleaved_[2 * size_t(i)] = left[i] * gain;
            interleaved_[2 * size_t(i) + 1] = right[i] * gain;
        }
    } else {
        for (int i = 0; i < n; ++i)
            interleaved_[size_t(i)] = 0.5f * (left[i] + right[i]) * gain;
    }
    if (bits_ > 0) {
        quantize(interleaved_.data(), pcm_.data(), size_t(n) * size_t(channels_), bits_, dither_, seed_);
        if (sf_writef_int(file_, pcm_.data(), n) != n)
            runtimeError("cannot write " + path_ + ": " + sf_strerror(file_));
    } else if (sf_writef_float(file_, interleaved_.data(), n) != n)
        runtimeError("cannot write " + path_ + ": " + sf_strerror(file_));
    frames_ += n;
}

// Call once, after the last write(); file_ is null afterwards. Closing comes first because
// libsndfile completes the header then, and a file copied earlier could carry wrong lengths.
void AudioWriter::commit() {
    const int result = sf_close(file_);
    file_ = nullptr;
    if (result != 0)
        runtimeError("cannot write " + path_ + ": " + sf_error_number(result));
    if (stdoutTemp_ < 0) {
        std::string error;
        if (!out_.commit(error))
            runtimeError(error);
        return;
    }
    if (::lseek(stdoutTemp_, 0, SEEK_SET) != 0)
        runtimeError("cannot read back the output for " + name());
    // A reader that goes away part way (`| head`) makes the write fail with
    // EPIPE instead of ending the program unheard, so that the message can
    // say how much of the file was written.
    struct IgnorePipe {
        // Holds the previous SIGPIPE action, which the destructor puts back when commit() is left.
        struct sigaction old {};
        IgnorePipe() {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGPIPE, &ignore, &old);
        }
        ~IgnorePipe() { ::sigaction(SIGPIPE, &old, nullptr); }
    } ignorePipe;
    copyAll(stdoutTemp_, toStdout_ ? 1 : streamFd_, "the output for " + name(), name());
    if (streamFd_ >= 0) {
        const int fd = streamFd_;
        // Cleared before closing so that the destructor cannot close the same number again. The
        // result of close is checked because some devices report a failed write only there.
        streamFd_ = -1;
        if (::close(fd) != 0)
            runtimeError("cannot write " + path_ + ": " + std::strerror(errno));
    }
}

std::string AudioWriter::name() const {
    return toStdout_ ? "standard output" : path_;
}

} // namespace vehost
