// Bad values held, through the loaded binary: whatever parameter values
// (NaN, infinities, values far outside 0..1) and whatever input (NaN,
// infinities, full-scale squares, DC) the effect has been given, once the
// parameters are back in range and the input is finite, its output is finite
// again within a bounded number of samples, without any switch being touched.
// Finite input, however loud, never gives a non-finite output.
#include "contract/parameters.h"
#include "plugin/programs.h"
#include "tests/common/testhost.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using testhost::TestHost;

namespace {

constexpr int kBlock = 512;
// Samples after the return to good values and finite input within which the
// output must be finite again, and stay so: one block. (The engine clears
// non-finite memories at the end of every block, so in practice the first
// block after the return is already finite.)
constexpr size_t kRecoveryBound = kBlock;
constexpr int kRecoveryBlocks = 8;
constexpr int kSteadyBlocks = 8;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Values = std::array<float, kNumParams>;

enum class Signal {
    Music,
    NaN,
    PlusInf,
    MinusInf,
    Huge,
    SquareNyquist,
    Square100,
    Square1000,
    DcPlus,
    DcMinus,
    Denormal
};

bool isFinite(Signal s) {
    return s != Signal::NaN && s != Signal::PlusInf && s != Signal::MinusInf;
}

const char* name(Signal s) {
    switch (s) {
    case Signal::Music:
        return "music";
    case Signal::NaN:
        return "NaN";
    case Signal::PlusInf:
        return "+inf";
    case Signal::MinusInf:
        return "-inf";
    case Signal::Huge:
        return "+-1e30";
    case Signal::SquareNyquist:
        return "full-scale square, period 2";
    case Signal::Square100:
        return "full-scale square, period 200";
    case Signal::Square1000:
        return "full-scale square, period 2000";
    case Signal::DcPlus:
        return "DC +1";
    case Signal::DcMinus:
        return "DC -1";
    case Signal::Denormal:
        return "denormals";
    }
    return "?";
}

// The effect loaded by a host that streams blocks of 512 samples.
class Stream {
  public:
    Stream() {
        effect_ = host_.open();
        if (effect_ != nullptr) {
            host_.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
            host_.dispatch(effSetBlockSize, 0, kBlock);
            host_.dispatch(effMainsChanged, 0, 1);
        }
    }
    bool ok() const { return effect_ != nullptr; }
    std::string error() const { return host_.loadError(); }

    void set(const Values& values) {
        for (VstInt32 i = 0; i < kNumParams; ++i)
            host_.setParameter(i, values[i]);
    }
    void set(VstInt32 index, float value) { host_.setParameter(index, value); }

    // Processes `blocks` blocks of `signal`; answers the number of samples,
    // counted from the start of this call, up to and including the last
    // non-finite output sample (0: every output sample was finite).
    size_t run(int blocks, Signal signal) {
        size_t lastBad = 0;
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < kBlock; ++i, ++t_) {
                inL_[i] = sample(signal, t_, 0);
                inR_[i] = sample(signal, t_, 1);
                outL_[i] = outR_[i] = 0.0f;
            }
            float* in[2] = {inL_.data(), inR_.data()};
            float* out[2] = {outL_.data(), outR_.data()};
            host_.processReplacing(in, out, kBlock);
            for (int i = 0; i < kBlock; ++i)
                if (!std::isfinite(outL_[i]) || !std::isfinite(outR_[i]))
                    lastBad = static_cast<size_t>(b) * kBlock + i + 1;
        }
        return lastBad;
    }

  private:
    static float sample(Signal s, uint64_t t, int channel) {
        switch (s) {
        case Signal::Music: {
            // Three partials and a little noise, about -6 dBFS peak.
            const double x = static_cast<double>(t);
            uint32_t h = static_cast<uint32_t>(t * 2654435761u) ^ (channel ? 0x9e3779b9u : 0u);
            h ^= h >> 15, h *= 0x2c1b3c6du, h ^= h >> 12;
            const double noise = (static_cast<double>(h) / 4294967296.0 - 0.5) * 0.05;
            return static_cast<float>(0.25 * std::sin(x * 0.0627) + 0.15 * std::sin(x * 0.31 + channel) +
                                      0.05 * std::sin(x * 1.7) + noise);
        }
        case Signal::NaN:
            return kNaN;
        case Signal::PlusInf:
            return kInf;
        case Signal::MinusInf:
            return -kInf;
        case Signal::Huge:
            return t % 2 ? 1e30f : -1e30f;
        case Signal::SquareNyquist:
            return t % 2 ? 1.0f : -1.0f;
        case Signal::Square100:
            return (t / 100) % 2 ? 1.0f : -1.0f;
        case Signal::Square1000:
            return (t / 1000) % 2 ? 1.0f : -1.0f;
        case Signal::DcPlus:
            return 1.0f;
        case Signal::DcMinus:
            return -1.0f;
        case Signal::Denormal:
            return (t % 2 ? 1.0f : -1.0f) * 1e-40f;
        }
        return 0.0f;
    }

    TestHost host_;
    AEffect* effect_ = nullptr;
    uint64_t t_ = 0;
    std::array<float, kBlock> inL_{}, inR_{}, outL_{}, outR_{};
};

Values defaults() {
    Values v{};
    for (int i = 0; i < kNumParams; ++i)
        v[i] = kParamInfo[i].defaultValue;
    return v;
}

// Every section switched on, both automatic detectors on.
Values allSectionsOn() {
    Values v = defaults();
    for (int i :
         {kGateOn, kEq1On, kCompOn, kCompAuto, kSidechainOn, kSidechainAuto, kEq2On, kDriveOn, kRefreshOn})
        v[i] = 1.0f;
    v[kInputOn] = 1.0f;
    return v;
}

// All sections on with the detector signal on the output, the fixed-timing
// compressor, and extreme but in-range settings (fastest times, highest gains).
Values extremesWithMonitor() {
    Values v = allSectionsOn();
    v[kSidechainMonitor] = 1.0f;
    v[kCompAuto] = 0.0f;
    v[kSidechainAuto] = 0.0f;
    for (int i : {kEq1Gain, kEq2Gain, kCompGain, kSidechainGain, kDriveInGain, kDriveOutGain, kOutputGain,
                  kRefreshIntensity, kRefreshDrive, kEq1Q, kEq2Q, kSidechainQ})
        v[i] = 1.0f;
    for (int i : {kGateAttack, kGateRelease, kCompAttack, kCompRelease, kEq1Freq, kEq2Freq, kCompThreshold})
        v[i] = 0.0f;
    return v;
}

struct Config {
    const char* name;
    Values values;
};

std::vector<Config> configs() {
    std::vector<Config> c = {{"defaults", defaults()},
                             {"all sections on", allSectionsOn()},
                             {"extremes with monitor", extremesWithMonitor()}};
    return c;
}

const float kBadParameterValues[] = {kNaN, -kNaN, kInf, -kInf, 1e30f, -1e30f, 4.0f, -3.0f, 7.9f / 3.99f};

const Signal kBadSignals[] = {Signal::NaN,           Signal::PlusInf,   Signal::MinusInf,   Signal::Huge,
                              Signal::SquareNyquist, Signal::Square100, Signal::Square1000, Signal::DcPlus,
                              Signal::DcMinus,       Signal::Denormal};

} // namespace

// Each parameter in turn takes each bad value for a while under program
// material; then it gets its good value back.
TEST(BadValuesHeld, EveryParameterRecoversFromEveryBadValue) {
    for (const Config& config : configs()) {
        Stream s;
        ASSERT_TRUE(s.ok()) << s.error();
        for (VstInt32 p = 0; p < kNumParams; ++p) {
            for (float bad : kBadParameterValues) {
                SCOPED_TRACE(testing::Message() << config.name << ", parameter " << p << " ("
                                                << kParamInfo[p].name << ") = " << bad);
                s.set(config.values);
                ASSERT_EQ(s.run(2, Signal::Music), 0u) << "not finite before the bad value";
                s.set(p, bad);
                s.run(8, Signal::Music);
                s.set(p, config.values[p]);
                const size_t lastBad = s.run(kRecoveryBlocks, Signal::Music);
                EXPECT_LE(lastBad, kRecoveryBound);
                ASSERT_EQ(s.run(kSteadyBlocks, Signal::Music), 0u) << "still not finite long after";
            }
        }
    }
}

// Each bad input in turn for a while, under every configuration and every
// factory program; then program material again.
TEST(BadValuesHeld, EveryProgramRecoversFromEveryBadInput) {
    std::vector<Config> all = configs();
    for (int program = 0; program < kNumFactoryPrograms; ++program) {
        const ProgramRecord r = factoryProgramRecord(program);
        Values v{};
        for (int i = 0; i < kNumParams; ++i)
            v[i] = r.values[i];
        all.push_back({kFactoryPrograms[program].name, v});
    }
    for (const Config& config : all) {
        Stream s;
        ASSERT_TRUE(s.ok()) << s.error();
        for (Signal bad : kBadSignals) {
            SCOPED_TRACE(testing::Message() << config.name << ", input " << name(bad));
            s.set(config.values);
            ASSERT_EQ(s.run(2, Signal::Music), 0u) << "not finite before the bad input";
            const size_t duringBad = s.run(8, bad);
            if (isFinite(bad)) {
                EXPECT_EQ(duringBad, 0u) << "finite input gave a non-finite output";
            }
            const size_t lastBad = s.run(kRecoveryBlocks, Signal::Music);
            EXPECT_LE(lastBad, kRecoveryBound);
            ASSERT_EQ(s.run(kSteadyBlocks, Signal::Music), 0u) << "still not finite long after";
        }
    }
}

// Bad parameters and bad input together, every parameter at once, then all
// good again.
TEST(BadValuesHeld, EverythingBadAtOnceRecovers) {
    for (const Config& config : configs()) {
        for (float bad : kBadParameterValues) {
            for (Signal input : {Signal::NaN, Signal::PlusInf, Signal::Huge, Signal::SquareNyquist}) {
                SCOPED_TRACE(testing::Message()
                             << config.name << ", every parameter " << bad << ", input " << name(input));
                Stream s;
                ASSERT_TRUE(s.ok()) << s.error();
                s.set(config.values);
                s.run(2, Signal::Music);
                Values all{};
                all.fill(bad);
                s.set(all);
                s.run(4, input);
                s.set(config.values);
                EXPECT_LE(s.run(kRecoveryBlocks, Signal::Music), kRecoveryBound);
                ASSERT_EQ(s.run(kSteadyBlocks, Signal::Music), 0u) << "still not finite long after";
            }
        }
    }
}
