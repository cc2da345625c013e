/*
 * Drives the engine and the reference model through the same settings and the same audio, and
 * turns the first mismatch into readable text. A Pair owns one state per side; apply() changes the
 * settings on both, and block() then feeds both the same samples and compares the results. Both
 * states carry over from block to block, so the order of calls matters. An empty string means
 * agreement throughout. On a mismatch, block() hands the states saved at its start to diagnose(),
 * which narrows the failure down to a sample.
 */
#include "tests/engine_reference/harness.h"

#include "contract/parameters.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engref {

// The model's state must have the engine's layout, field for field.
#define ENGREF_SAME_LAYOUT(name)                                                                             \
    static_assert(offsetof(RefState, name) == offsetof(EngineState, name), #name);                           \
    static_assert(sizeof(static_cast<RefState*>(nullptr)->name) ==                                           \
                      sizeof(static_cast<EngineState*>(nullptr)->name),                                      \
                  #name);
// Expands to two compile-time checks per listed field, so moving or resizing a field in only one
// struct stops the build instead of producing misleading differences at run time.
ENGREF_STATE_FIELDS(ENGREF_SAME_LAYOUT)
#undef ENGREF_SAME_LAYOUT
static_assert(sizeof(RefState) == sizeof(EngineState));
// apply() walks both settings structs as equally long runs of 4-byte values, which needs their
// sizes to match.
static_assert(sizeof(RefSettings) == sizeof(EngineSettings));

namespace {

// Bit-for-bit equality, except that any two NaNs count as equal: which NaN
// (sign, payload) an invalid operation yields depends on operand order and
// carries no meaning.
bool same(const void* a, const void* b) {
    // Copying 4 bytes out lets callers pass pointers of other types, such as the byte pointers in
    // describe(). Because the bits are compared, 0.0 and -0.0 (0x00000000 and 0x80000000) count as
    // different.
    float fa, fb;
    std::memcpy(&fa, a, 4);
    std::memcpy(&fb, b, 4);
    return std::memcmp(a, b, 4) == 0 || (std::isnan(fa) && std::isnan(fb));
}

bool sameFloats(const float* a, const float* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!same(a + i, b + i))
            return false;
    return true;
}

// Nine significant digits are enough to tell any two floats apart. The hex pattern also shows what
// decimal text can hide, such as the payload of a NaN.
std::string hexFloat(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (0x%08x)", static_cast<double>(v), bits);
    return text;
}

// Appends one line for a field that differs and nothing for one that matches. The field is treated
// as a run of 4-byte values, so a float[8] gives a count of 8. Both arguments share the type T, so
// a field declared with different types in the two structs does not compile.
template <typename T> void describe(std::string& out, const char* name, const T& a, const T& b) {
    constexpr size_t count = sizeof(T) / 4;
    if (sameFloats(reinterpret_cast<const float*>(&a), reinterpret_cast<const float*>(&b), count))
        return;
    out += "  ";
    out += name;
    const auto* pa = reinterpret_cast<const unsigned char*>(&a);
    const auto* pb = reinterpret_cast<const unsigned char*>(&b);
    int shown = 0;
    // Stops after four differing elements, so a long buffer that has diverged does not flood the
    // report.
    for (size_t i = 0; i < count && shown < 4; ++i) {
        if (same(pa + 4 * i, pb + 4 * i))
            continue;
        float fa, fb;
        std::memcpy(&fa, pa + 4 * i, 4);
        std::memcpy(&fb, pb + 4 * i, 4);
        if (count > 1)
            out += "[" + std::to_string(i) + "]";
        out += " ref " + hexFloat(fa) + " engine " + hexFloat(fb) + ";";
        ++shown;
    }
    out += "\n";
}

// Advances the generator state in place. The shift keeps the top 24 bits, which a float holds
// exactly, so the result reaches 0 but stays below 1: a top part of 8388608 gives 0.5.
float lcgUniform(uint64_t& s) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<float>((s >> 40) * (1.0 / 16777216.0)); // 0..1
}

// Computes the noise from the position alone, with no stored state, so a sample has the same value
// however the stream is cut into blocks. Doubling n leaves room for the channel: n = 3 on channel
// 1 adds 7, n = 4 on channel 0 adds 8. The result lies from -1 up to just below 1.
float noiseAt(uint64_t seed, int64_t n, int channel) {
    uint64_t s = seed * 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(n) * 2 + static_cast<uint64_t>(channel);
    // Folds the high bits into the low ones, and the first draw is then thrown away, so that
    // neighbouring positions do not give visibly related values.
    s ^= s >> 31;
    lcgUniform(s);
    return lcgUniform(s) * 2 - 1;
}

} // namespace

std::string stateDifferences(const RefState& ref, const EngineState& eng) {
    std::string out;
#define ENGREF_DESCRIBE(name) describe(out, #name, ref.name, eng.name);
    ENGREF_STATE_FIELDS(ENGREF_DESCRIBE)
#undef ENGREF_DESCRIBE
    return out;
}

// Each signal is a pure function of sample position and channel, so blocks can be generated in any
// size and at any start. Sine frequencies are worked out for 44100 samples per second.
std::vector<Signal> standardSignals() {
    constexpr double kTwoPi = 6.283185307179586;
    std::vector<Signal> s;
    s.push_back({"sine 440 Hz -6 dB", [=](int64_t n, int c) {
                     return static_cast<float>(0.5 * std::sin(kTwoPi * 440 * n / 44100 + c * 0.3));
                 }});
    s.push_back({"sine 5 kHz near full scale", [=](int64_t n, int c) {
                     return static_cast<float>(0.97 * std::sin(kTwoPi * (5000 + 7 * c) * n / 44100));
                 }});
    s.push_back({"two sines, left louder", [=](int64_t n, int c) {
                     return static_cast<float>((c == 0 ? 0.6 : 0.1) * std::sin(kTwoPi * 150 * n / 44100) +
                                               0.2 * std::sin(kTwoPi * 3100 * n / 44100));
                 }});
    s.push_back({"white noise", [](int64_t n, int c) { return 0.7f * noiseAt(1, n, c); }});
    s.push_back({"noise bursts and silence", [](int64_t n, int c) {
                     // A cycle of 3000 samples: 600 loud, 600 quiet at 0.05, then 1800 of exact
                     // zero.
                     const int64_t phase = n % 3000;
                     if (phase >= 1200)
                         return 0.0f;
                     return (phase < 600 ? 0.9f : 0.05f) * noiseAt(2, n, c);
                 }});
    s.push_back({"sine bursts and silence", [=](int64_t n, int c) {
                     const int64_t phase = n % 2500;
                     if (phase >= 1000)
                         return 0.0f;
                     return static_cast<float>(0.8 * std::sin(kTwoPi * 8000 * n / 44100 + c));
                 }});
    // The sign flips every 37 samples and the channels are always opposite: at n = 0 the left is
    // -1 and the right is 1, and at n = 37 they swap.
    s.push_back({"full-scale square", [](int64_t n, int c) { return ((n / 37 + c) % 2) ? 1.0f : -1.0f; }});
    s.push_back({"beyond full scale", [=](int64_t n, int) {
                     return static_cast<float>(1.5 * std::sin(kTwoPi * 220 * n / 44100));
                 }});
    s.push_back({"DC", [](int64_t, int c) { return c == 0 ? 0.3f : -0.8f; }});
    s.push_back({"rising chirp", [=](int64_t n, int c) {
                     const double t = static_cast<double>(n) / 44100;
                     // The phase grows with the square of t, so the momentary frequency is 50 +
                     // 8000 t, twice the slope written here: 8050 Hz after one second.
                     return static_cast<float>((c ? 0.4 : 0.45) * std::sin(kTwoPi * (50 + 4000 * t) * t));
                 }});
    return s;
}

Params defaultParams() {
    Params p(kNumParams);
    defaultParameterValues(p.data());
    return p;
}

// Starts from the defaults and changes only the listed switches, so the remaining parameters keep
// their default values.
Params allOnParams() {
    Params p = defaultParams();
    for (int i : {kGateOn, kEq1On, kCompOn, kSidechainOn, kEq2On, kDriveOn, kRefreshOn, kInputOn})
        p[i] = 1.0f;
    return p;
}

// Engine states are allocated with the size the engine reports and start zeroed, as does the
// reference side, so the first comparison does not depend on leftover memory. They come from
// calloc, so the destructor must release them with free.
Pair::Pair()
    : eng_(static_cast<EngineState*>(std::calloc(1, engineStateSize()))), ref_(std::make_unique<RefState>()),
      refBefore_(std::make_unique<RefState>()),
      engBefore_(static_cast<EngineState*>(std::calloc(1, engineStateSize()))) {}

Pair::~Pair() {
    std::free(eng_);
    std::free(engBefore_);
}

// Each side builds its own settings from the same parameters. If those disagree, the function
// returns before either state is touched, which separates a conversion error from an error in
// applying the settings.
std::string Pair::apply(const Params& params) {
    const EngineSettings es = makeEngineSettings(params.data());
    const RefSettings rs = refMakeSettings(params.data());
    if (!sameFloats(reinterpret_cast<const float*>(&es), reinterpret_cast<const float*>(&rs), 39)) {
        std::string out = "settings differ:";
        const auto* pe = reinterpret_cast<const float*>(&es);
        const auto* pr = reinterpret_cast<const float*>(&rs);
        for (int i = 0; i < 39; ++i)
            if (!same(pe + i, pr + i))
                out +=
                    " field " + std::to_string(i) + " ref " + hexFloat(pr[i]) + " engine " + hexFloat(pe[i]);
        return out;
    }
    engineApplySettings(&es, eng_);
    refApplySettings(rs, *ref_);
    const std::string d = stateDifferences(*ref_, *eng_);
    return d.empty() ? d : "after applying settings:\n" + d;
}

std::string Pair::block(const Signal& signal, int64_t start, int32_t frames, bool accumulate, bool inPlace,
                        bool query) {
    // A negative frame count gives n = 0 here but is still passed to both sides unchanged. The one
    // extra element keeps the buffers non-empty and stays 0 as a guard behind the last sample.
    const size_t n = frames > 0 ? static_cast<size_t>(frames) : 0;
    std::vector<float> inL(n + 1), inR(n + 1);
    for (size_t i = 0; i < n; ++i) {
        inL[i] = signal.at(start + static_cast<int64_t>(i), 0);
        inR[i] = signal.at(start + static_cast<int64_t>(i), 1);
    }
    // Accumulating calls add to what the buffers hold already.
    std::vector<float> preL(n + 1), preR(n + 1);
    for (size_t i = 0; i < n; ++i) {
        // When replacing, the 7.0 is stale content: a sample that only one side fails to overwrite
        // shows up as a difference.
        preL[i] = accumulate ? 0.25f * std::sin(0.01f * static_cast<float>(i)) : 7.0f;
        preR[i] = accumulate ? -0.125f : 7.0f;
    }
    // Must happen before processing, because diagnose() needs the states as they were at the start
    // of the block.
    std::memcpy(refBefore_.get(), ref_.get(), sizeof(RefState));
    std::memcpy(engBefore_, eng_, sizeof(EngineState));

    std::vector<float> eL = inPlace ? inL : preL, eR = inPlace ? inR : preR;
    // The reference gets its own copies, so neither side can see the other's output, even in
    // place.
    std::vector<float> rL = eL, rR = eR;
    if (inPlace && (frames % 2) == 1 && !accumulate) {
        // Crossed: the left output is the right input's buffer and the reverse.
        (accumulate ? engineProcess : engineProcessReplacing)(eL.data(), eR.data(), eR.data(), eL.data(),
                                                              frames, eng_);
        refProcess(rL.data(), rR.data(), rR.data(), rL.data(), frames, *ref_, accumulate);
    } else if (inPlace) {
        (accumulate ? engineProcess : engineProcessReplacing)(eL.data(), eR.data(), eL.data(), eR.data(),
                                                              frames, eng_);
        refProcess(rL.data(), rR.data(), rL.data(), rR.data(), frames, *ref_, accumulate);
    } else {
        (accumulate ? engineProcess : engineProcessReplacing)(inL.data(), inR.data(), eL.data(), eR.data(),
                                                              frames, eng_);
        refProcess(inL.data(), inR.data(), rL.data(), rR.data(), frames, *ref_, accumulate);
    }
    // Besides the n samples, the guard elements must still be 0, which catches a write one element
    // past the end on either side.
    const bool outputsSame = sameFloats(eL.data(), rL.data(), n) && sameFloats(eR.data(), rR.data(), n) &&
                             eL[n] == 0 && eR[n] == 0 && rL[n] == 0 && rR[n] == 0;
    const std::string d = stateDifferences(*ref_, *eng_);
    if (!outputsSame || !d.empty()) {
        std::string out =
            outputsSame ? "outputs equal, state differs after the block:\n" + d : "outputs differ\n";
        return out + diagnose(inL, inR, preL, preR, accumulate);
    }
    if (query) {
        // The spare last element starts at 0 and is compared too, so a write just past the meters
        // by one side is noticed.
        float qe[kMeterCount + 1] = {}, qr[kMeterCount + 1] = {};
        engineQuery(qe, kQueryMeters, eng_);
        refQuery(qr, kQueryMeters, *ref_);
        if (!sameFloats(qe, qr, kMeterCount + 1)) {
            std::string out = "meter snapshots differ:";
            for (int i = 0; i <= kMeterCount; ++i)
                if (!same(qe + i, qr + i))
                    out +=
                        " [" + std::to_string(i) + "] ref " + hexFloat(qr[i]) + " engine " + hexFloat(qe[i]);
            return out;
        }
        // The state is compared again because the query receives the live state and could change
        // it.
        const std::string dq = stateDifferences(*ref_, *eng_);
        if (!dq.empty())
            return "state differs after the meter query:\n" + dq;
    }
    return "";
}

// Replays the failed block one sample at a time from copies of the states at
// its start and reports the first sample after which anything differs.
std::string Pair::diagnose(const std::vector<float>& inL, const std::vector<float>& inR,
                           const std::vector<float>& preL, const std::vector<float>& preR, bool accumulate) {
    // Works on copies, so the pair's own states stay as the failed block left them.
    auto ref = std::make_unique<RefState>(*refBefore_);
    EngineState* eng = static_cast<EngineState*>(std::calloc(1, engineStateSize()));
    std::memcpy(eng, engBefore_, sizeof(EngineState));
    std::string out;
    // Leaves out the guard element at the end of the buffers.
    const size_t n = inL.size() - 1;
    for (size_t i = 0; i < n; ++i) {
        // Input and output are always separate here, even if the failed block ran in place. A
        // replay without differences therefore suggests that the failure depends on the block
        // length or on shared buffers.
        float eL = preL[i], eR = preR[i], rL = preL[i], rR = preR[i];
        (accumulate ? engineProcess : engineProcessReplacing)(&inL[i], &inR[i], &eL, &eR, 1, eng);
        refProcess(&inL[i], &inR[i], &rL, &rR, 1, *ref, accumulate);
        const std::string d = stateDifferences(*ref, *eng);
        const bool outSame = same(&eL, &rL) && same(&eR, &rR);
        if (!outSame || !d.empty()) {
            out = "first difference at sample " + std::to_string(i) + " of the block (input " +
                  hexFloat(inL[i]) + ", " + hexFloat(inR[i]) + ")\n  output L ref " + hexFloat(rL) +
                  " engine " + hexFloat(eL) + "\n  output R ref " + hexFloat(rR) + " engine " + hexFloat(eR) +
                  "\n" + d;
            break;
        }
    }
    if (out.empty())
        out = "no difference when replayed sample by sample\n";
    std::free(eng);
    return out;
}

// Stops at the first mismatch, since later blocks would start from states that already differ. The
// text names the step index, counted from 0.
std::string runScenario(const Params& first, const std::vector<Step>& steps, const Signal& signal) {
    Pair pair;
    std::string d = pair.apply(first);
    if (!d.empty())
        return "first settings: " + d;
    int64_t pos = 0;
    for (size_t k = 0; k < steps.size(); ++k) {
        const Step& s = steps[k];
        if (!s.params.empty()) {
            d = pair.apply(s.params);
            if (!d.empty())
                return "step " + std::to_string(k) + " settings: " + d;
        }
        d = pair.block(signal, pos, s.frames, s.accumulate, s.inPlace);
        if (!d.empty())
            return "step " + std::to_string(k) + " (block of " + std::to_string(s.frames) + " from sample " +
                   std::to_string(pos) + "): " + d;
        // Keeps the signal continuous across steps: blocks of 512, 1, 37, 0 and 1024 start at 0,
        // 512, 513, 550 and 550.
        if (s.frames > 0)
            pos += s.frames;
    }
    return "";
}

// Cycles through the sizes until at least totalFrames are covered. The last block is not
// shortened: for 600 the sizes 512, 1, 37, 0 and 1024 are used, 1574 in all. A total of 0 or less
// gives no steps.
std::vector<Step> varyingBlocks(int64_t totalFrames) {
    static const int32_t sizes[] = {512, 1, 37, 0, 1024, 256, 3, 2048, 700};
    std::vector<Step> steps;
    int64_t done = 0;
    for (size_t k = 0; done < totalFrames; ++k) {
        Step s;
        s.frames = sizes[k % (sizeof sizes / sizeof sizes[0])];
        // The cycles of 4 and 9 share no factor, so the modes drift across the sizes and the
        // pattern repeats only after 36 steps. Accumulating in place occurs just where k % 9 is 5,
        // which is always the 256 block. Step 1, a single frame replaced in place, takes the
        // crossed path in block().
        s.accumulate = (k % 4) == 2 || (k % 9) == 5;
        s.inPlace = (k % 4) == 1 || (k % 9) == 5;
        steps.push_back(s);
        done += s.frames;
    }
    return steps;
}

} // namespace engref
