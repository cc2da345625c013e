// Fuzzes the engine on its own: arbitrary histories of settings (from any
// parameter values, or raw settings that no parameter mapping produces),
// blocks of any size and content through both entry points, in place or not,
// and meter queries. Afterwards the engine gets in-range settings and finite
// input, and its output must be finite again within a bounded number of
// samples, without any switch change to clear its memories.
#include "contract/parameters.h"
#include "engine/engine.h"
#include "tests/fuzz/fuzz_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kMaxBlock = 2048;
constexpr int kMaxOperations = 128;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

void applyParameters(const float* values, EngineState* state) {
    const EngineSettings s = makeEngineSettings(values);
    engineApplySettings(&s, state);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::unique_ptr<EngineState, FreeDeleter> owned(
        static_cast<EngineState*>(std::calloc(1, engineStateSize())));
    EngineState* state = owned.get();

    float values[kNumParams];
    for (int i = 0; i < kNumParams; ++i)
        values[i] = kParamInfo[i].defaultValue;
    applyParameters(values, state);

    std::unique_ptr<float[]> inL(new float[kMaxBlock]), inR(new float[kMaxBlock]), outL(new float[kMaxBlock]),
        outR(new float[kMaxBlock]);
    float snapshot[kMeterCount];

    for (int op = 0; op < kMaxOperations && in.remaining_bytes() > 0; ++op) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0: { // a few parameters change
            const int n = in.ConsumeIntegralInRange(1, 8);
            for (int k = 0; k < n; ++k)
                values[in.ConsumeIntegralInRange(0, kNumParams - 1)] = fuzz::pickFloat(in);
            applyParameters(values, state);
            break;
        }
        case 1: { // raw settings, bypassing the parameter mapping
            EngineSettings s = makeEngineSettings(values);
            float* fields = reinterpret_cast<float*>(&s);
            const int n = in.ConsumeIntegralInRange(1, 8);
            for (int k = 0; k < n; ++k)
                fields[in.ConsumeIntegralInRange(0, kNumParams - 1)] = fuzz::pickFloat(in);
            engineApplySettings(&s, state);
            break;
        }
        case 2:
        case 3:
        case 4: {
            const int32_t frames = in.ConsumeBool() ? in.ConsumeIntegralInRange(-3, kMaxBlock)
                                                    : in.PickValueInArray({1, 64, 512, kMaxBlock});
            const int n = frames > 0 ? frames : 0;
            fuzz::fillBlock(in, inL.get(), n);
            fuzz::fillBlock(in, inR.get(), n);
            std::memset(outL.get(), 0, sizeof(float) * kMaxBlock);
            std::memset(outR.get(), 0, sizeof(float) * kMaxBlock);
            const bool inPlace = in.ConsumeBool();
            float* oL = inPlace ? inL.get() : outL.get();
            float* oR = inPlace ? inR.get() : outR.get();
            if (in.ConsumeBool())
                engineProcessReplacing(inL.get(), inR.get(), oL, oR, frames, state);
            else
                engineProcess(inL.get(), inR.get(), oL, oR, frames, state);
            break;
        }
        default:
            engineQuery(snapshot, kQueryMeters, state);
            break;
        }
    }

    // Back to in-range parameters (the last in-range values, or the
    // defaults) and finite input.
    for (int i = 0; i < kNumParams; ++i)
        if (!(values[i] >= 0.0f && values[i] <= 1.0f))
            values[i] = kParamInfo[i].defaultValue;
    applyParameters(values, state);
    uint64_t t = 0;
    int lastBad = 0;
    for (int done = 0; done < fuzz::kRecoveryWatch; done += 256) {
        fuzz::fillMusic(inL.get(), inR.get(), 256, t);
        engineProcessReplacing(inL.get(), inR.get(), outL.get(), outR.get(), 256, state);
        engineQuery(snapshot, kQueryMeters, state);
        for (int i = 0; i < 256; ++i)
            if (!std::isfinite(outL[i]) || !std::isfinite(outR[i]))
                lastBad = done + i + 1;
    }
    static const bool checkRecovery = std::getenv("VE_FUZZ_NO_RECOVERY_CHECK") == nullptr;
    if (checkRecovery && lastBad > fuzz::kRecoveryBound) {
        std::fprintf(stderr, "FAULT: output not finite %d samples after the return to good values\n",
                     lastBad);
        // Which state words hold a non-finite value (byte offsets into EngineState).
        const float* words = reinterpret_cast<const float*>(state);
        for (size_t w = 2; w < engineStateSize() / sizeof(float); ++w)
            if (!std::isfinite(words[w]))
                std::fprintf(stderr, "  non-finite state word at offset %zu\n", w * sizeof(float));
        std::abort();
    }
    return 0;
}
