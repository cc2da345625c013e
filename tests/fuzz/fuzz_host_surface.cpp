// Fuzzes everything a host can do to the effect through its AEffect record:
// sequences of dispatcher calls with arbitrary opcodes, indices, values and
// option floats, parameter writes and reads with arbitrary indices and values
// (NaN, infinities, huge numbers, denormals), and process / processReplacing
// calls with arbitrary block sizes and sample values. The host's answers that
// the effect depends on (output latency) change during the run as well.
//
// Built twice: fuzz_host_surface with the effect alone, and
// fuzz_host_surface_editor with its panel made on the headless backend, so
// that the editor opcodes (open, close, idle, keys, rectangle) and the
// parameter and meter fan-out into open controls are fuzzed as well.
//
// Every buffer handed to the effect has exactly the size a host gives, on the
// heap, so AddressSanitizer reports any access beyond it; text buffers are
// also filled with a guard pattern and checked against the bounds the effect
// promises (32 bytes for parameter texts, 28 for program names).
#include "contract/meter_listener.h"
#include "formats/vst2/vst2_effect.h"
#include "tests/fuzz/fuzz_common.h"
#if defined(VE_FUZZ_WITH_EDITOR)
#include "formats/vst2/vst2_editor.h"
#include "toolkit/headless/HeadlessBackend.h"
#endif

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using fuzz::fillBlock;
using fuzz::pickFloat;

constexpr unsigned char kGuard = 0xA5;
constexpr size_t kHostTextSize = 256; // what hosts commonly allocate for any text
constexpr int kMaxBlock = 4096;       // bounded buffers; larger blocks add nothing
constexpr int kMaxOperations = 256;

VstIntPtr gLatencyAnswer = 0;

VstIntPtr VST_CALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetOutputLatency:
        return gLatencyAnswer;
    case audioMasterGetSampleRate:
        return 44100;
    case audioMasterGetBlockSize:
        return 512;
    default:
        return 0;
    }
}

[[noreturn]] void fail(const char* what, VstInt32 opcode, VstInt32 index) {
    std::fprintf(stderr, "FAULT: %s (opcode %d, index %d)\n", what, static_cast<int>(opcode),
                 static_cast<int>(index));
    std::abort();
}

VstInt32 pickIndex(FuzzedDataProvider& in) {
    if (in.ConsumeBool())
        return in.ConsumeIntegralInRange<VstInt32>(-20, 80);
    return in.ConsumeIntegral<VstInt32>();
}

// A host text buffer of `size` bytes filled with the guard pattern.
std::unique_ptr<char[]> guardedText(size_t size = kHostTextSize) {
    std::unique_ptr<char[]> text(new char[size]);
    std::memset(text.get(), kGuard, size);
    return text;
}

// The text the effect wrote must be terminated within `limit` bytes, and
// nothing from `limit` on may have changed.
void checkText(const char* text, size_t limit, VstInt32 opcode, VstInt32 index) {
    bool written = static_cast<unsigned char>(text[0]) != kGuard;
    if (written && std::memchr(text, 0, limit) == nullptr)
        fail("text not terminated within its bound", opcode, index);
    for (size_t i = limit; i < kHostTextSize; ++i)
        if (static_cast<unsigned char>(text[i]) != kGuard)
            fail("text written beyond its bound", opcode, index);
}

// Bound of the texts the effect writes for each text opcode (0: not a text
// query).
size_t textBound(VstInt32 opcode) {
    switch (opcode) {
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        return 32;
    case effGetProgramName:
    case effGetProgramNameIndexed:
        return 28;
    case effGetEffectName:
        return kVstMaxEffectNameLen;
    case effGetVendorString:
    case effGetProductString:
        return kVstMaxVendorStrLen;
    case effGetErrorText:
        return kHostTextSize;
    default:
        return 0;
    }
}

// A zero-terminated text from the input (hosts pass terminated strings),
// in a buffer of exactly its size.
std::vector<char> hostString(FuzzedDataProvider& in, size_t maxLength) {
    std::string s = in.ConsumeRandomLengthString(maxLength);
    return std::vector<char>(s.c_str(), s.c_str() + s.size() + 1);
}

void dispatch(AEffect* effect, FuzzedDataProvider& in) {
    VstInt32 opcode =
        in.ConsumeBool() ? in.ConsumeIntegralInRange<VstInt32>(0, 90) : in.ConsumeIntegral<VstInt32>();
    // Closing ends the effect's life (done once at the end).
    if (opcode == effClose)
        opcode = effIdentify;
    const VstInt32 index = pickIndex(in);
    VstIntPtr value =
        in.ConsumeBool() ? in.ConsumeIntegralInRange<VstIntPtr>(-4, 80) : in.ConsumeIntegral<VstIntPtr>();
    const float opt = pickFloat(in);

    if (const size_t bound = textBound(opcode)) {
        auto text = guardedText();
        effect->dispatcher(effect, opcode, index, value, text.get(), opt);
        checkText(text.get(), bound, opcode, index);
        return;
    }
    switch (opcode) {
    case effVendorSpecific: {
        // The meter listener request takes a listener record from the host:
        // give it a real one (or none), as a host would.
        static MeterListener listener{[](void*, VstInt32, float) {}, nullptr};
        VstInt32 vendorIndex = in.ConsumeBool() ? kVendorMeterListener : index;
        effect->dispatcher(effect, opcode, vendorIndex, value, in.ConsumeBool() ? &listener : nullptr, opt);
        return;
    }
    case effEditOpen:
        // The headless backend takes a null parent window (nobody uses the
        // frame); a real window id would need a display.
        effect->dispatcher(effect, opcode, index, value, nullptr, opt);
        return;
    case effSetProgramName: {
        // Either a terminated name of any length or an unterminated one that
        // fills the whole buffer.
        if (in.ConsumeBool()) {
            std::vector<char> name = hostString(in, 1024);
            effect->dispatcher(effect, opcode, index, value, name.data(), opt);
        } else {
            const size_t size = in.ConsumeIntegralInRange<size_t>(28, 1024);
            std::unique_ptr<char[]> name(new char[size]);
            std::memset(name.get(), 'N', size);
            effect->dispatcher(effect, opcode, index, value, name.get(), opt);
        }
        return;
    }
    case effCanDo:
    case effString2Parameter: {
        std::vector<char> text = hostString(in, 300);
        effect->dispatcher(effect, opcode, index, value, text.data(), opt);
        return;
    }
    case effEditGetRect: {
        std::unique_ptr<ERect*> rect(new ERect*(nullptr));
        effect->dispatcher(effect, opcode, index, value, rect.get(), opt);
        if (*rect != nullptr) {
            volatile VstInt16 width = (*rect)->right - (*rect)->left;
            (void)width;
        }
        return;
    }
    case effGetChunk: {
        std::unique_ptr<void*> chunk(new void*(nullptr));
        effect->dispatcher(effect, opcode, index, value, chunk.get(), opt);
        return;
    }
    case effSetChunk: {
        const size_t size = in.ConsumeIntegralInRange<size_t>(0, 512);
        std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(size);
        std::unique_ptr<uint8_t[]> chunk(new uint8_t[bytes.size() + 1]);
        if (!bytes.empty())
            std::memcpy(chunk.get(), bytes.data(), bytes.size());
        effect->dispatcher(effect, opcode, index, static_cast<VstIntPtr>(bytes.size()), chunk.get(), opt);
        return;
    }
    case effGetInputProperties:
    case effGetOutputProperties: {
        auto properties = std::make_unique<VstPinProperties>();
        std::memset(properties.get(), kGuard, sizeof(VstPinProperties));
        effect->dispatcher(effect, opcode, index, value, properties.get(), opt);
        const auto* raw = reinterpret_cast<const unsigned char*>(properties.get());
        if (raw[0] != kGuard && std::memchr(properties->label, 0, sizeof properties->label) == nullptr)
            fail("pin label not terminated", opcode, index);
        for (size_t i = offsetof(VstPinProperties, arrangementType); i < sizeof(VstPinProperties); ++i)
            if (raw[i] != kGuard)
                fail("pin properties written beyond label and flags", opcode, index);
        return;
    }
    case effProcessEvents: {
        VstEvent events[2] = {};
        for (VstEvent& e : events) {
            e.type = in.ConsumeIntegral<VstInt32>();
            e.byteSize = sizeof(VstEvent);
            e.deltaFrames = in.ConsumeIntegral<VstInt32>();
        }
        auto list = std::make_unique<VstEvents>();
        list->numEvents = in.ConsumeIntegralInRange(0, 2);
        list->events[0] = &events[0];
        list->events[1] = &events[1];
        effect->dispatcher(effect, opcode, index, value, list.get(), opt);
        return;
    }
    default: {
        // Any other opcode: hosts pass either nothing or a large scratch buffer.
        if (in.ConsumeBool()) {
            effect->dispatcher(effect, opcode, index, value, nullptr, opt);
        } else {
            auto scratch = guardedText();
            effect->dispatcher(effect, opcode, index, value, scratch.get(), opt);
        }
        return;
    }
    }
}

void processBlock(AEffect* effect, FuzzedDataProvider& in, bool replacing) {
    VstInt32 frames;
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
        frames = in.ConsumeIntegral<VstInt32>(); // mostly out of range: processed only if it fits
        if (frames > kMaxBlock)
            frames = -frames;
        break;
    case 1:
        frames = in.ConsumeIntegralInRange(-4, 4);
        break;
    case 2:
        frames = in.ConsumeIntegralInRange(0, kMaxBlock);
        break;
    default:
        frames = in.PickValueInArray({32, 64, 128, 256, 512, 1024});
        break;
    }
    // Buffers of exactly max(frames, 0) samples: a negative count must touch none.
    const size_t n = frames > 0 ? static_cast<size_t>(frames) : 0;
    std::unique_ptr<float[]> inL(new float[n]), inR(new float[n]), outL(new float[n]), outR(new float[n]);
    const int fill = static_cast<int>(n);
    fillBlock(in, inL.get(), fill);
    if (in.ConsumeBool())
        std::copy(inL.get(), inL.get() + n, inR.get());
    else
        fillBlock(in, inR.get(), fill);
    fillBlock(in, outL.get(), fill);
    fillBlock(in, outR.get(), fill);
    float* inputs[2] = {inL.get(), inR.get()};
    float* outputs[2] = {outL.get(), outR.get()};
    float** out = in.ConsumeBool() ? outputs : inputs; // hosts may process in place
    if (replacing)
        effect->processReplacing(effect, inputs, out, frames);
    else
        effect->process(effect, inputs, out, frames);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    gLatencyAnswer =
        in.ConsumeBool() ? in.ConsumeIntegralInRange<VstIntPtr>(-1024, 20000) : in.ConsumeIntegral<int32_t>();

    Vst2Effect* object = new Vst2Effect(hostCallback);
#if defined(VE_FUZZ_WITH_EDITOR)
    toolkit::setFrameBackendFactory(&headless::createBackend); // the panel opens in memory
    new Vst2Editor(object); // registers itself with the effect, which owns it
#endif
    AEffect* effect = object->getAeffect();

    bool burstDone = false;
    for (int op = 0; op < kMaxOperations && in.remaining_bytes() > 0; ++op) {
        switch (in.ConsumeIntegralInRange(0, 8)) {
        case 0:
        case 1:
            dispatch(effect, in);
            break;
        case 2: {
            const VstInt32 index = pickIndex(in);
            effect->setParameter(effect, index, pickFloat(in));
            break;
        }
        case 3: {
            volatile float v = effect->getParameter(effect, pickIndex(in));
            (void)v;
            break;
        }
        case 4:
        case 5:
            processBlock(effect, in, true);
            break;
        case 6:
            processBlock(effect, in, false);
            break;
        case 7: {
            // Once per input, a burst of tiny blocks: with a long latency the
            // meter queue grows past the entries it starts with.
            if (burstDone)
                break;
            burstDone = true;
            const int count = in.ConsumeIntegralInRange(1, 700);
            const VstInt32 frames = in.ConsumeIntegralInRange(0, 4);
            float l[4] = {0.1f, -0.2f, 0.3f, -0.4f}, r[4] = {0.5f, 0.0f, -0.5f, 1.0f}, o1[4], o2[4];
            float* inputs[2] = {l, r};
            float* outputs[2] = {o1, o2};
            for (int k = 0; k < count; ++k)
                effect->processReplacing(effect, inputs, outputs, frames);
            break;
        }
        default:
            gLatencyAnswer = in.ConsumeIntegral<int32_t>();
            break;
        }
    }

    // Back to in-range parameters and finite input: the output must be
    // finite again within a bounded number of samples.
    for (VstInt32 i = 0; i < kNumParams; ++i)
        effect->setParameter(effect, i, kParamInfo[i].defaultValue);
    {
        constexpr int kChunk = 256;
        std::unique_ptr<float[]> inL(new float[kChunk]), inR(new float[kChunk]), outL(new float[kChunk]),
            outR(new float[kChunk]);
        float* inputs[2] = {inL.get(), inR.get()};
        float* outputs[2] = {outL.get(), outR.get()};
        uint64_t t = 0;
        int lastBad = 0;
        for (int done = 0; done < fuzz::kRecoveryWatch; done += kChunk) {
            fuzz::fillMusic(inL.get(), inR.get(), kChunk, t);
            effect->processReplacing(effect, inputs, outputs, kChunk);
            for (int i = 0; i < kChunk; ++i)
                if (!std::isfinite(outL[i]) || !std::isfinite(outR[i]))
                    lastBad = done + i + 1;
        }
        if (lastBad > fuzz::kRecoveryBound) {
            std::fprintf(stderr, "FAULT: output not finite %d samples after the return to good values\n",
                         lastBad);
            std::abort();
        }
    }

    // The host's close request destroys the effect and everything it owns.
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
