// The VST 3 bundle's host-level check, built for every target from one
// source over the test host (vst3_test_host.cpp):
//   vst3_host_check BUNDLE --render FILE   renders the reference
//   vst3_host_check BUNDLE --compare FILE  renders again and compares
// Either way it loads the bundle as hosts do and checks the class info; the
// render is the 11 factory programs and every section on, 40 blocks each, of
// a signal made from integers alone (the same bits on every platform), with
// the state saved after each. Natively the Linux bundle writes the
// reference; under wine the Windows bundle must give the same bytes.
#include "vst3_test_host.h"

#include "contract/parameters.h"
#include "formats/vst3/vst3_params.h"
#include "plugin/programs.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace vst3;

namespace {

// A case renders 40 × 512 = 20480 frames per channel, so it adds 20480 × 2 × 4 = 163840 bytes of
// audio plus its state. A change to either number changes the bytes, and a reference written
// before it no longer matches.
constexpr int32_t kBlock = 512;
constexpr int kBlocks = 40;
constexpr size_t kFrames = size_t(kBlock) * kBlocks;

// A failed check only adds to this count, so one run reports every failure it reaches; main turns
// the count into the exit code.
int failures = 0;
void check(bool ok, const std::string& what) {
    if (!ok) {
        std::printf("FAIL: %s\n", what.c_str());
        ++failures;
    }
}

// Two sawtooth voices and noise per channel, from integer arithmetic.
void makeSignal(std::vector<float>& left, std::vector<float>& right) {
    left.resize(kFrames);
    right.resize(kFrames);
    // Unsigned arithmetic wraps modulo 2^32 by definition, so this sequence is the same with every
    // compiler.
    uint32_t noise = 12345u;
    for (size_t i = 0; i < kFrames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        // The shift keeps the top 12 bits, 0..4095, and the subtraction centres them on zero.
        const int32_t n = static_cast<int32_t>(noise >> 20) - 2048; // -2048..2047
        const int32_t sawA = static_cast<int32_t>((i * 5) % 1000) - 500;
        const int32_t sawB = static_cast<int32_t>((i * 71) % 700) - 350;
        // The largest left sum is 500000 + 210000 + 16384 = 726384. That is below 2^20, so samples
        // stay within -1..1, and below 2^24, so the conversion to float is exact. Dividing by a
        // power of two rounds nothing either.
        left[i] = static_cast<float>(sawA * 1000 + sawB * 600 + n * 8) / 1048576.0f;
        right[i] = static_cast<float>(sawB * 1200 - sawA * 500 - n * 8) / 1048576.0f;
    }
}

// One case: program `program` (or none), then `values`; output and state.
std::vector<unsigned char> renderCase(const std::string& bundle, int program,
                                      const std::vector<std::pair<int, float>>& values,
                                      const std::vector<float>& left, const std::vector<float>& right) {
    // Each case gets its own instance, so no filter or envelope state carries over from the case
    // before.
    vst3test::Host host(bundle);
    if (!host.create() || !host.start()) {
        check(false, "the plug-in did not start: " + host.error());
        return {};
    }
    std::vector<float> outL(kFrames), outR(kFrames);
    vst3test::ParameterChanges changes;
    for (int b = 0; b < kBlocks; ++b) {
        // Clearing in every block means the values are sent once, with block 0, and must hold by
        // themselves for the other 39.
        changes.clear();
        if (b == 0) {
            if (program >= 0)
                changes.add(kVst3ProgramId, 0, vst3ProgramValue(program));
            for (const auto& [index, value] : values)
                changes.add(static_cast<ParamID>(index), 0, value);
        }
        const size_t at = size_t(b) * kBlock;
        float* in[2] = {const_cast<float*>(left.data() + at), const_cast<float*>(right.data() + at)};
        float* outs[2] = {outL.data() + at, outR.data() + at};
        check(host.process(in, outs, kBlock, &changes) == kResultOk, "process");
    }
    // The layout is the whole left channel, the whole right channel, then the state. A difference
    // at byte 163840 of a case or later is therefore in its state, not in its sound.
    std::vector<unsigned char> bytes(kFrames * 2 * sizeof(float));
    std::memcpy(bytes.data(), outL.data(), kFrames * sizeof(float));
    std::memcpy(bytes.data() + kFrames * sizeof(float), outR.data(), kFrames * sizeof(float));
    const std::vector<unsigned char> state = host.saveState();
    check(!state.empty(), "state saved");
    // The state loads back into a second instance and saves the same.
    vst3test::Host again(bundle);
    if (again.create()) {
        check(again.loadState(state) == kResultOk, "state loaded");
        check(again.saveState() == state, "state saved again the same");
    }
    bytes.insert(bytes.end(), state.begin(), state.end());
    return bytes;
}

void checkClassInfo(const std::string& bundle) {
    vst3test::Host host(bundle);
    if (!host.load()) {
        check(false, "load: " + host.error());
        return;
    }
    PClassInfo info{};
    check(host.factory()->countClasses() == 1, "one class");
    check(host.factory()->getClassInfo(0, &info) == kResultOk, "class info");
    check(std::strcmp(info.category, "Audio Module Class") == 0, "category");
    check(std::strcmp(info.name, "Vocal Enhancer") == 0, "name");
    // The class ID's bytes in this platform's order.
    char hex[33];
    // Each call writes two digits and a terminator, which the next call overwrites; the last one
    // lands in hex[32].
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", static_cast<unsigned char>(info.cid[i]));
#if defined(_WIN32)
    // Windows keeps the first three GUID fields little-endian, so 8F3A61C2 4B7E 4D19 reads
    // C2613A8F 7E4B 194D here, while the last eight bytes are the same on both platforms.
    check(std::string(hex) == "C2613A8F7E4B194DA2C55E0871D39B46", std::string("class ID bytes ") + hex);
#else
    check(std::string(hex) == "8F3A61C24B7E4D19A2C55E0871D39B46", std::string("class ID bytes ") + hex);
#endif
    // The queried interface is a counted reference, which is why it is released below.
    auto* factory2 = host.factoryAs<IPluginFactory2>(kIPluginFactory2Iid);
    check(factory2 != nullptr, "IPluginFactory2");
    if (factory2 != nullptr) {
        PClassInfo2 info2{};
        check(factory2->getClassInfo2(0, &info2) == kResultOk &&
                  std::strcmp(info2.subCategories, "Fx|Dynamics|EQ") == 0,
              "sub-categories");
        factory2->release();
    }
    // Loading gave only the factory; the controller needs a created instance.
    if (host.create()) {
        IPlugView* view = host.controller()->createView(kEditorViewName);
        check(view != nullptr, "a view");
        if (view != nullptr) {
#if defined(_WIN32)
            check(view->isPlatformTypeSupported(kPlatformTypeHWND) == kResultTrue, "HWND views");
#else
            check(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue, "X11 views");
#endif
            view->release();
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Wrong usage exits with 2, which keeps it apart from a failed check, which exits with 1.
    if (argc != 4 || (std::strcmp(argv[2], "--render") != 0 && std::strcmp(argv[2], "--compare") != 0)) {
        std::fprintf(stderr, "usage: vst3_host_check BUNDLE --render|--compare FILE\n");
        return 2;
    }
    const std::string bundle = argv[1];
    const bool render = std::strcmp(argv[2], "--render") == 0;
    checkClassInfo(bundle);

    std::vector<float> left, right;
    makeSignal(left, right);
    std::vector<unsigned char> all;
    for (int program = 0; program < kNumFactoryPrograms; ++program) {
        const std::vector<unsigned char> bytes = renderCase(bundle, program, {}, left, right);
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    std::vector<std::pair<int, float>> allOn;
    // The sidechain monitor is the one on/off parameter left out of the list.
    for (int i = 0; i < kNumParams; ++i)
        if (kParamInfo[i].kind == ParamKind::kOnOff && i != kSidechainMonitor)
            allOn.emplace_back(i, 1.0f);
    allOn.emplace_back(kEq1Mode, fourPositionValue(1));
    const std::vector<unsigned char> bytes = renderCase(bundle, -1, allOn, left, right);
    all.insert(all.end(), bytes.begin(), bytes.end());

    if (render) {
        FILE* file = std::fopen(argv[3], "wb");
        check(file != nullptr && std::fwrite(all.data(), 1, all.size(), file) == all.size(),
              "reference written");
        if (file != nullptr)
            std::fclose(file);
    } else {
        // The extra byte lets a longer reference show: a buffer of exactly all.size() bytes would
        // cut it to the right length. A file that does not open counts as 0 bytes and fails the
        // size check.
        std::vector<unsigned char> reference(all.size() + 1);
        FILE* file = std::fopen(argv[3], "rb");
        const size_t got = file != nullptr ? std::fread(reference.data(), 1, reference.size(), file) : 0;
        if (file != nullptr)
            std::fclose(file);
        reference.resize(got);
        check(reference.size() == all.size(), "reference size");
        // The scan stops at the first mismatch or at the shorter end, so it reaches all.size()
        // only when every rendered byte was matched.
        size_t first = 0;
        while (first < all.size() && first < reference.size() && all[first] == reference[first])
            ++first;
        check(first == all.size(),
              "the same bytes as the reference (first difference at byte " + std::to_string(first) + ")");
        // The 12 renders are the 11 factory programs and the one with the sections on.
        if (failures == 0)
            std::printf("12 renders of %zu frames and their states equal the reference\n", kFrames);
    }
    std::printf("%s\n", failures == 0 ? "ok" : "failed");
    return failures == 0 ? 0 : 1;
}
