#include "host/demo_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vehost {

namespace {

struct Vowel {
    double f1, f2, f3; // formant centre frequencies, Hz
};
// Typical formants of an adult voice.
constexpr Vowel kA{730, 1090, 2440};
constexpr Vowel kE{530, 1840, 2480};
constexpr Vowel kI{300, 2250, 3000};
constexpr Vowel kO{570, 840, 2410};
constexpr Vowel kU{330, 950, 2300};

enum class Kind { Voiced, Sibilant };

// One sound event: a voiced syllable gliding from vowel `from` to `to` and
// pitch f0From to f0To, or a sibilant burst whose band centre is f0From.
struct Event {
    double start, length; // seconds
    Kind kind;
    Vowel from, to;
    double f0From, f0To; // Hz
    double level;        // peak amplitude, full scale 1.0
};

// Three phrases: normal level, quiet, loud with strong sibilants; pauses
// between them.
constexpr Event kScript[] = {
    {0.30, 0.12, Kind::Sibilant, kA, kA, 6500, 0, 0.10},
    {0.40, 0.38, Kind::Voiced, kA, kO, 190, 160, 0.45},
    {0.82, 0.40, Kind::Voiced, kI, kE, 210, 180, 0.40},
    {1.26, 0.14, Kind::Sibilant, kA, kA, 7200, 0, 0.12},
    {1.38, 0.50, Kind::Voiced, kU, kA, 150, 175, 0.50},
    // pause 1.88 .. 2.40
    {2.40, 0.34, Kind::Voiced, kE, kA, 170, 150, 0.10},
    {2.78, 0.10, Kind::Sibilant, kA, kA, 6800, 0, 0.03},
    {2.88, 0.40, Kind::Voiced, kO, kU, 160, 140, 0.08},
    {3.32, 0.30, Kind::Voiced, kA, kI, 150, 185, 0.11},
    // pause 3.62 .. 4.00
    {4.00, 0.16, Kind::Sibilant, kA, kA, 6000, 0, 0.35},
    {4.14, 0.44, Kind::Voiced, kA, kE, 220, 240, 0.85},
    {4.62, 0.18, Kind::Sibilant, kA, kA, 7600, 0, 0.40},
    {4.78, 0.42, Kind::Voiced, kI, kA, 250, 200, 0.90},
    {5.24, 0.12, Kind::Sibilant, kA, kA, 6400, 0, 0.30},
    {5.34, 0.36, Kind::Voiced, kO, kO, 200, 170, 0.75},
};
constexpr double kDuration = 6.0;      // seconds
constexpr double kNoiseFloor = 0.0006; // about -64 dBFS
constexpr double kPi = std::numbers::pi;

// Deterministic noise: a 32-bit linear congruential generator, uniform in -1..1.
struct Noise {
    uint32_t state = 0x12345678u;
    double next() {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 23) - 1.0;
    }
};

// Gain of the vocal tract at frequency f: three resonances of 80, 100 and
// 140 Hz bandwidth on a gentle spectral tilt.
double formantGain(const Vowel& v, double f) {
    auto peak = [f](double centre, double bandwidth) {
        const double x = (f - centre) / bandwidth;
        return 1.0 / (1.0 + x * x);
    };
    return 0.05 + peak(v.f1, 80) + 0.7 * peak(v.f2, 100) + 0.4 * peak(v.f3, 140);
}

// Raised-cosine attack and release of `edge` seconds.
double envelope(double t, double length, double edge) {
    if (t < 0 || t > length)
        return 0;
    const double e = std::min(edge, length / 2);
    if (t < e)
        return 0.5 - 0.5 * std::cos(kPi * t / e);
    if (t > length - e)
        return 0.5 - 0.5 * std::cos(kPi * (length - t) / e);
    return 1;
}

void addVoiced(const Event& ev, std::vector<float>& out) {
    const double rate = kDemoSampleRate;
    const size_t first = size_t(ev.start * rate);
    const size_t count = size_t(ev.length * rate);
    double phase = 0; // of the fundamental, in cycles
    for (size_t n = 0; n < count && first + n < out.size(); ++n) {
        const double t = double(n) / rate;
        const double u = t / ev.length; // 0..1 through the syllable
        const double vibrato = 1.0 + 0.012 * std::sin(2 * kPi * 5.5 * t);
        const double f0 = (ev.f0From + (ev.f0To - ev.f0From) * u) * vibrato;
        phase += f0 / rate;
        phase -= std::floor(phase);
        const Vowel v{ev.from.f1 + (ev.to.f1 - ev.from.f1) * u, ev.from.f2 + (ev.to.f2 - ev.from.f2) * u,
                      ev.from.f3 + (ev.to.f3 - ev.from.f3) * u};
        // Glottal source: harmonics falling at 12 dB per octave above the
        // first few, up to 5 kHz.
        double s = 0;
        for (int k = 1; k * f0 < 5000.0; ++k)
            s += formantGain(v, k * f0) / double(k) * std::sin(2 * kPi * k * phase);
        out[first + n] += float(ev.level * 0.45 * s * envelope(t, ev.length, 0.04));
    }
}

void addSibilant(const Event& ev, std::vector<float>& out, Noise& noise) {
    const double rate = kDemoSampleRate;
    const size_t first = size_t(ev.start * rate);
    const size_t count = size_t(ev.length * rate);
    // Two-pole band-pass resonator at the burst's centre frequency, Q about 2.
    const double w = 2 * kPi * ev.f0From / rate;
    const double r = 1.0 - w / 4.0;
    const double a1 = 2 * r * std::cos(w), a2 = -r * r;
    double y1 = 0, y2 = 0;
    for (size_t n = 0; n < count && first + n < out.size(); ++n) {
        const double t = double(n) / rate;
        const double y = (1 - r) * noise.next() + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        out[first + n] += float(ev.level * 4.0 * y * envelope(t, ev.length, 0.03));
    }
}

} // namespace

std::vector<float> makeDemoSignal() {
    std::vector<float> out(size_t(kDuration * kDemoSampleRate), 0.0f);
    Noise noise;
    for (float& s : out)
        s = float(kNoiseFloor * noise.next());
    for (const Event& ev : kScript) {
        if (ev.kind == Kind::Voiced)
            addVoiced(ev, out);
        else
            addSibilant(ev, out, noise);
    }
    return out;
}

} // namespace vehost
