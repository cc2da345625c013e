// Output file formats: libsndfile's major format from a file extension or a
// format name, and the sample encoding from a bit depth or the input's.
#pragma once

#include <string>

namespace vehost {

// Chooses the libsndfile format code for writing `path`. `formatName`
// (e.g. "wav", "flac"; empty: from the extension) and `bitDepth` ("8", "16",
// "24", "32", "float", "double"; empty: the input's encoding when the output
// can hold it, else 24-bit, else the format's own codec). inputFormat is the
// input's format code, 0 when there is none. Answers false with a one-line
// message on a choice that cannot be written.
bool chooseOutputFormat(const std::string& path, const std::string& formatName, const std::string& bitDepth,
                        int inputFormat, int channels, int sampleRate, int& format, std::string& error);

// "WAV (Microsoft), 24-bit" and the like.
std::string describeFormat(int format);

// True for integer encodings, which clip samples outside -1..1.
bool isIntegerEncoding(int format);

} // namespace vehost
