// Runs the engine and the reference model side by side and compares them bit
// for bit: outputs, meter snapshots and every state field.
#pragma once

#include "engine/engine.h"
#include "tests/engine_reference/reference_model.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engref {

// Fields that differ between the two states ("" when none), with both values.
std::string stateDifferences(const RefState& ref, const EngineState& eng);

// A stereo test signal: sample n of the whole stream (so that it continues
// across block boundaries).
struct Signal {
    std::string name;
    std::function<float(int64_t n, int channel)> at;
};
std::vector<Signal> standardSignals();

// 39 parameter values in parameter index order.
using Params = std::vector<float>;
Params defaultParams();
Params allOnParams();

class Pair {
  public:
    Pair();
    ~Pair();
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;

    // Builds settings on both sides (they must agree) and applies them.
    // Returns "" or a description of the first difference.
    std::string apply(const Params& params);
    // Runs one block of the signal from stream position `start` on both
    // sides and compares outputs, the state and the meter snapshot. In place:
    // outputs in the input buffers (crossed, left out in the right in, for
    // odd block sizes when replacing).
    std::string block(const Signal& signal, int64_t start, int32_t frames, bool accumulate = false,
                      bool inPlace = false, bool query = true);

    EngineState& engine() { return *eng_; }
    RefState& ref() { return *ref_; }

  private:
    std::string diagnose(const std::vector<float>& inL, const std::vector<float>& inR,
                         const std::vector<float>& preL, const std::vector<float>& preR, bool accumulate);

    EngineState* eng_;
    std::unique_ptr<RefState> ref_;
    std::unique_ptr<RefState> refBefore_;
    EngineState* engBefore_;
};

// One step of a scenario: optional new parameters, then a block.
struct Step {
    Params params; // empty: keep the current settings
    int32_t frames;
    bool accumulate = false;
    bool inPlace = false;
};

// Runs the steps on a fresh pair with one signal; "" when everything matched.
std::string runScenario(const Params& first, const std::vector<Step>& steps, const Signal& signal);

// Blocks of changing sizes with the same settings.
std::vector<Step> varyingBlocks(int64_t totalFrames);

} // namespace engref
