// The plug-in's saved state: the current program number and every parameter
// value, as a small versioned byte record that a host stores with its
// project and hands back later.
//
// Layout (all numbers little-endian, 180 bytes in version 1):
//
//   offset  size  field
//        0     4  magic "VEst"
//        4     4  format version (1)
//        8     4  body size in bytes (164 in version 1)
//       12     4  current program number, 0..63
//       16     4  parameter count (39)
//       20   156  the parameter values, 32-bit IEEE floats in index order
//      176     4  FNV-1a checksum of bytes 0..175
//
// A later version that adds fields raises the version, appends them to the
// body and keeps reading version 1 records as they are. A record that is cut
// short, carries another magic, version, size or count, fails its checksum,
// names a program outside 0..63 or holds a value outside 0..1 (or not a
// number) is refused as a whole.
#pragma once

#include "plugin/programs.h"

#include <cstddef>
#include <cstdint>

struct SavedState {
    int32_t program;
    float values[kNumParams];
};

constexpr uint32_t kStateFormatVersion = 1;
constexpr size_t kStateHeaderBytes = 12;
constexpr size_t kStateBodyBytes = 8 + 4 * kNumParams;
constexpr size_t kStateBytes = kStateHeaderBytes + kStateBodyBytes + 4;

enum class StateError {
    none,
    size,     // not exactly kStateBytes long
    magic,    // not this plug-in's state
    version,  // a format version this build does not read
    layout,   // body size or parameter count differ from the version's
    checksum, // damaged on the way
    program,  // program number outside 0..63
    value,    // a value outside 0..1, or not a number
};

// Writes `state` as a version 1 record into `out`.
void encodeState(const SavedState& state, unsigned char (&out)[kStateBytes]);

// Reads a record of `size` bytes into `state`. On any error `state` is left
// exactly as it was.
StateError decodeState(const unsigned char* data, size_t size, SavedState& state);
