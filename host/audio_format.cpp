/*
 * Turns a format name or a path's extension, plus an optional bit depth, into one libsndfile
 * format code: a major (container) value OR-ed with a sample subtype. chooseOutputFormat settles
 * the major first, then tries subtypes in order of preference and takes the first that libsndfile
 * accepts for the given channels and rate. On failure it answers false with a message and leaves
 * `format` untouched. The other public functions go the opposite way, from a code to a text or a
 * property. No audio file is opened here and no state is kept between calls.
 */
#include "host/audio_format.h"

#include "host/errors.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace vehost {

namespace {

struct Alias {
    const char* name;
    int major;
    int subtype; // 0: chosen as usual
};
// Names that are not libsndfile's own extensions.
constexpr Alias kAliases[] = {
    {"aif", SF_FORMAT_AIFF, 0},
    {"aifc", SF_FORMAT_AIFF, 0},
    {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {"oga", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
    {"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
    {"wav", SF_FORMAT_WAV, 0},
    {"wave", SF_FORMAT_WAV, 0},
};

// libsndfile's major format for a name or extension; 0 when unknown.
int majorFor(const std::string& name, int& subtype) {
    // Stays 0, meaning no preferred codec, unless an alias names one. The alias table is searched
    // before libsndfile's list, so "ogg" always brings Vorbis with it.
    subtype = 0;
    const std::string n = lower(name);
    for (const Alias& a : kAliases)
        if (n == a.name) {
            subtype = a.subtype;
            return a.major;
        }
    // These queries concern the library and not an open file, hence the null handle. Asking for
    // the count at run time makes the known names follow the installed libsndfile.
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
        // The first match in libsndfile's order wins where several formats share an extension. No
        // major format has the code 0, so 0 can stand for "unknown".
        if (info.extension != nullptr && n == info.extension)
            return info.format;
    }
    return 0;
}

// The whole text has to match, ignoring case: "F32" is accepted, "16bit" gives 0. "8" yields the
// signed form, and the caller adds the unsigned one as an alternative.
int subtypeForDepth(const std::string& depth) {
    const std::string d = lower(depth);
    if (d == "8")
        return SF_FORMAT_PCM_S8;
    if (d == "16")
        return SF_FORMAT_PCM_16;
    if (d == "24")
        return SF_FORMAT_PCM_24;
    if (d == "32")
        return SF_FORMAT_PCM_32;
    if (d == "float" || d == "32f" || d == "f32")
        return SF_FORMAT_FLOAT;
    if (d == "double" || d == "64f" || d == "f64")
        return SF_FORMAT_DOUBLE;
    return 0;
}

// Whether a combination is valid depends on all three values together, so a subtype cannot be
// judged from the format code alone.
bool writable(int format, int channels, int rate) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    return sf_format_check(&info) != 0;
}

} // namespace

bool chooseOutputFormat(const std::string& path, const std::string& formatName, const std::string& bitDepth,
                        int inputFormat, int channels, int sampleRate, int& format, std::string& error) {
    int subtype = 0;
    int major = 0;
    if (!formatName.empty()) {
        major = majorFor(formatName, subtype);
        if (major == 0) {
            error = "unknown output format \"" + formatName + "\" (e.g. wav, aiff, flac, ogg, w64, caf)";
            return false;
        }
    } else {
        const size_t slash = path.rfind('/');
        // A dot before the last slash belongs to a directory: in "out.d/take" the dot is at 3 and
        // the slash at 5, so the path has no extension. "-" has no dot either and therefore needs
        // a format name.
        const size_t dot = path.rfind('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
            error = "cannot tell the output format of " + path + ": give it an extension or use --format";
            return false;
        }
        major = majorFor(path.substr(dot + 1), subtype);
        if (major == 0) {
            error = "unknown output format \"" + path.substr(dot + 1) + "\" of " + path + ": use --format";
            return false;
        }
    }
    if (!bitDepth.empty()) {
        // An explicit depth is binding. An alias's codec and the fallback list below are not
        // consulted, so "ogg" with "16" fails instead of quietly becoming Vorbis.
        const int wanted = subtypeForDepth(bitDepth);
        if (wanted == 0) {
            error = "invalid --bit-depth \"" + bitDepth + "\" (8, 16, 24, 32, float or double)";
            return false;
        }
        // 8-bit WAV is unsigned by convention.
        const int candidates[] = {wanted, wanted == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_U8 : 0};
        // A 0 marks the absent second candidate. For WAV with "8" the signed code is refused and
        // the unsigned one is taken.
        for (int c : candidates)
            if (c != 0 && writable(major | c, channels, sampleRate)) {
                format = major | c;
                return true;
            }
        error = describeFormat(major) + " files cannot hold " + bitDepth + "-bit samples at " +
                std::to_string(sampleRate) + " Hz";
        return false;
    }
    std::vector<int> candidates;
    if (subtype != 0)
        candidates.push_back(subtype);
    // The mask removes the container and byte order bits. An inputFormat of 0 or a compressed
    // input matches no case below and adds no candidate.
    const int inputSubtype = inputFormat & SF_FORMAT_SUBMASK;
    switch (inputSubtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        candidates.push_back(inputSubtype);
        break;
    default:
        break;
    }
    // Repeats of earlier candidates are harmless. For FLAC output from a 32-bit float input, FLOAT
    // is tried first and refused, then PCM_24 is accepted.
    for (int c : {SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_FLOAT, SF_FORMAT_VORBIS,
                  SF_FORMAT_MPEG_LAYER_III, SF_FORMAT_OPUS})
        candidates.push_back(c);
    for (int c : candidates)
        if (writable(major | c, channels, sampleRate)) {
            format = major | c;
            return true;
        }
    error = describeFormat(major) + " files cannot hold " + std::to_string(channels) + " channels at " +
            std::to_string(sampleRate) + " Hz";
    return false;
}

std::string describeFormat(int format) {
    SF_FORMAT_INFO info{};
    // Only the container bits are looked up, so a bare major is valid input too; its subtype is 0
    // and the text then names no encoding.
    info.format = format & SF_FORMAT_TYPEMASK;
    std::string text = sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name
                           ? info.name
                           : "unknown format";
    switch (format & SF_FORMAT_SUBMASK) {
    case 0:
        return text;
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return text + ", 8-bit";
    case SF_FORMAT_PCM_16:
        return text + ", 16-bit";
    case SF_FORMAT_PCM_24:
        return text + ", 24-bit";
    case SF_FORMAT_PCM_32:
        return text + ", 32-bit";
    case SF_FORMAT_FLOAT:
        return text + ", 32-bit float";
    case SF_FORMAT_DOUBLE:
        return text + ", 64-bit float";
    default: {
        SF_FORMAT_INFO sub{};
        sub.format = format & SF_FORMAT_SUBMASK;
        // Codecs without a fixed depth, such as Vorbis, take libsndfile's own name; if it has
        // none, the container's name stands alone.
        if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub) == 0 && sub.name)
            return text + ", " + sub.name;
        return text;
    }
    }
}

// Any subtype not listed counts as integer, including compressed ones such as mu-law. AudioWriter
// uses the answer to decide whether libsndfile has to clip.
bool isIntegerEncoding(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
        return false;
    default:
        return true;
    }
}

} // namespace vehost
