// The built-in demo: a few seconds of a deterministic voice-like test signal,
// generated in code so that a new user hears the chain at once and tests have
// a fixed input. Voiced syllables (harmonics of a gliding pitch with vibrato,
// shaped by three vowel formants), sibilant noise bursts, pauses over a faint
// noise floor, and phrases at different levels.
#pragma once

#include <cstdint>
#include <vector>

namespace vehost {

constexpr int kDemoSampleRate = 44100;

// The demo signal, mono, at kDemoSampleRate; the same samples on every call.
std::vector<float> makeDemoSignal();

} // namespace vehost
