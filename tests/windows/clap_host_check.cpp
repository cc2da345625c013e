// The CLAP plug-in loaded as a CLAP host loads it, from one source for Linux
// and Windows (wclap::Host): the entry and factory, the descriptor, the
// extensions, state saved, restored and refused when damaged, and the audio
// of the eleven factory programs, every section on and in-block automation,
// 40 blocks each. --render writes that audio and a saved state to files
// (the Linux build's, the reference); --compare renders again and asks for
// the same bits, and for the reference's state to load here and to equal the
// state saved here byte for byte. --vst2 renders the same settings through
// the VST 2 build of the same platform (VocalEnhancer.so, or the 64-bit
// VocalEnhancer.dll, loaded beside the CLAP module) and asks for the same bits.
//
//   ve_clap_host_check <VocalEnhancer.clap> [--vst2 VocalEnhancer.so]
//                      [--render prefix] [--compare prefix]
//   ve_clap_host_check --installed
// The second form (Windows) looks for the plug-in where CLAP hosts on
// Windows look, %COMMONPROGRAMFILES%\CLAP, and checks what it finds there.
#include "engine/parameters.h"
#include "plugin/programs.h"
#include "tests/windows/checks.h"
#include "tests/windows/clap_host.h"

#include "vst/aeffect.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string gModule;

constexpr uint32_t kBlock = 512;
constexpr int kBlocks = 40; // past the first meter delivery (15000 samples)
constexpr size_t kFrames = size_t(kBlock) * kBlocks;

// ------------------------------------------------------------ settings

// What one render sets before its first block: a factory program (or -1)
// and parameter values (CLAP plain values; the VST 2 build takes them
// normalized). `automated` adds changes inside block 3.
struct Setting {
    std::string name;
    int program = -1;
    std::vector<std::pair<clap_id, double>> values;
    bool automated = false;
};

// Every switch on but the sidechain monitor, and the first equalizer a peak
// boost: from the plug-in's own parameter
// descriptions, as a host reads them.
Setting everySectionOn(wclap::Host& host) {
    Setting s;
    s.name = "every section on";
    const auto* params = host.extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    for (uint32_t i = 0; params != nullptr && i < params->count(host.plugin()); ++i) {
        clap_param_info info{};
        if (params->get_info(host.plugin(), i, &info) && (info.flags & CLAP_PARAM_IS_STEPPED) &&
            info.max_value == 1.0 && info.id != kSidechainMonitor)
            s.values.emplace_back(info.id, 1.0);
    }
    s.values.emplace_back(kEq1Mode, 1.0);
    return s;
}

std::vector<Setting> settings(wclap::Host& probe) {
    std::vector<Setting> all;
    for (int p = 0; p < kNumFactoryPrograms; ++p) {
        Setting s;
        s.name = kFactoryPrograms[p].name;
        s.program = p;
        all.push_back(s);
    }
    all.push_back(everySectionOn(probe));
    Setting automated = everySectionOn(probe);
    automated.name = "every section on, automated inside a block";
    automated.automated = true;
    all.push_back(automated);
    return all;
}

// A fixed stereo input of exactly representable values (integers scaled by
// powers of two), the same bits on every platform: noise and a triangle at
// several levels, silence with subnormals, overs above full scale.
void makeInput(std::vector<float>& left, std::vector<float>& right) {
    left.resize(kFrames);
    right.resize(kFrames);
    uint32_t seed = 4711u;
    const float levels[] = {0.5f, 1.0f / 1024.0f, 0.0f, 1.5f, 0.125f, 0.75f};
    for (size_t n = 0; n < kFrames; ++n) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(static_cast<int16_t>(seed >> 16)) / 32768.0f;
        const int phase = static_cast<int>(n % 100);
        const float triangle = static_cast<float>(phase < 50 ? phase - 25 : 75 - phase) / 32.0f;
        const size_t stretch = (n / 3000) % (sizeof levels / sizeof levels[0]);
        left[n] = levels[stretch] * (0.5f * triangle + 0.25f * noise);
        right[n] = levels[stretch] * (0.5f * noise - 0.25f * triangle);
        if (stretch == 2 && n % 5 == 0)
            right[n] = 1.0e-40f;
    }
}

// One setting through the CLAP plug-in: left then right of each block.
std::vector<float> renderClap(const Setting& s, const std::vector<float>& inL,
                              const std::vector<float>& inR) {
    wclap::Host host(gModule);
    std::vector<float> out;
    if (!check(host.create() != nullptr && host.activate(), "the plug-in is made and activated",
               host.error()))
        return out;
    if (s.program >= 0)
        check(host.loadPreset(s.program), "a factory program loads as a preset", s.name);
    std::vector<float> outL(kBlock), outR(kBlock);
    wclap::Events events;
    int failed = 0;
    for (int block = 0; block < kBlocks; ++block) {
        events.clear();
        if (block == 0)
            for (const auto& [id, plain] : s.values)
                events.addParamValue(0, id, plain);
        if (s.automated && block == 3) {
            events.addParamValue(1, kOutputGain, 0.9);
            events.addParamValue(200, kEq1Mode, 2.0);
            events.addParamValue(511, kOutputGain, 0.3);
        }
        const size_t at = size_t(block) * kBlock;
        const float* in[2] = {&inL[at], &inR[at]};
        float* outs[2] = {outL.data(), outR.data()};
        failed += host.process(in, outs, kBlock, &events) != CLAP_PROCESS_CONTINUE;
        out.insert(out.end(), outL.begin(), outL.end());
        out.insert(out.end(), outR.begin(), outR.end());
    }
    check(failed == 0, "every block is processed", s.name);
    int finite = 0;
    for (float v : out)
        finite += std::isfinite(v) ? 1 : 0;
    check(finite == static_cast<int>(out.size()), "every output sample is finite", s.name);
    return out;
}

// The VST 2 build, loaded once for the whole run beside the CLAP module,
// as in a host that has both formats of the plug-in.
struct Vst2Build {
    void* module = nullptr;
    VstPluginMainProc entry = nullptr;
    std::string error;
    explicit Vst2Build(const std::string& path) : module(wclap::openModule(path, error)) {
        if (module != nullptr)
            entry = reinterpret_cast<VstPluginMainProc>(wclap::moduleSymbol(module, "VSTPluginMain"));
    }
    ~Vst2Build() {
        if (module != nullptr)
            wclap::closeModule(module);
    }
    Vst2Build(const Vst2Build&) = delete;
    Vst2Build& operator=(const Vst2Build&) = delete;
};

VstIntPtr VST_CALLBACK vst2HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetSampleRate:
        return 44100;
    case audioMasterGetBlockSize:
        return kBlock;
    default:
        return 0; // output latency 0 among them
    }
}

// The same setting through the VST 2 build, in the same blocks.
std::vector<float> renderVst2(const Vst2Build& build, const Setting& s, const std::vector<float>& inL,
                              const std::vector<float>& inR) {
    std::vector<float> out;
    AEffect* e = build.entry != nullptr ? build.entry(&vst2HostCallback) : nullptr;
    if (!check(e != nullptr, "the VST 2 build makes its effect", build.error))
        return out;
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    e->dispatcher(e, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    if (s.program >= 0) {
        e->dispatcher(e, effSetProgram, 0, s.program, nullptr, 0.0f);
        // The CLAP build's named programs play their factory values; the VST
        // 2 build's program 0 holds the parameter defaults, so the host sets
        // the factory values.
        const ProgramRecord factory = factoryProgramRecord(s.program);
        for (int i = 0; i < kNumParams; ++i)
            e->setParameter(e, i, factory.values[i]);
    }
    for (const auto& [id, plain] : s.values)
        e->setParameter(e, static_cast<VstInt32>(id),
                        static_cast<float>(id == kEq1Mode ? plain / 3.0 : plain));
    std::vector<float> outL(kBlock), outR(kBlock);
    for (int block = 0; block < kBlocks; ++block) {
        const size_t at = size_t(block) * kBlock;
        float* in[2] = {const_cast<float*>(&inL[at]), const_cast<float*>(&inR[at])};
        float* outs[2] = {outL.data(), outR.data()};
        e->processReplacing(e, in, outs, kBlock);
        out.insert(out.end(), outL.begin(), outL.end());
        out.insert(out.end(), outR.begin(), outR.end());
    }
    e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    return out;
}

// Samples that differ in their bits; the first one's position.
size_t differing(const std::vector<float>& a, const std::vector<float>& b, size_t& first) {
    if (a.size() != b.size())
        return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0 && n++ == 0)
            first = i;
    return n;
}

// ------------------------------------------------------------ files

bool writeFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// ------------------------------------------------------------ checks

void checkEntryAndFactory() {
    wclap::Host host(gModule);
    if (!check(host.load(), "the module loads and its clap_entry inits", host.error()))
        return;
    check(host.entry()->clap_version.major == 1, "clap_entry is CLAP 1.x");
    check(host.entry()->get_factory("org.example.unknown-factory") == nullptr,
          "an unknown factory is refused");
    const clap_plugin_factory* factory = host.factory();
    if (!check(factory != nullptr && factory->get_plugin_count(factory) == 1,
               "the factory offers one plug-in"))
        return;
    check(factory->get_plugin_descriptor(factory, 1) == nullptr, "no second descriptor");
    const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, 0);
    if (!check(d != nullptr, "the plug-in's descriptor"))
        return;
    check(std::strcmp(d->id, "org.vocalenhancer.vocal-enhancer") == 0, "the plug-in's id", d->id);
    check(std::strcmp(d->name, "Vocal Enhancer") == 0, "the plug-in's name", d->name);
    check(std::strcmp(d->vendor, "Vendor String") == 0, "the plug-in's vendor", d->vendor);
    check(std::strcmp(d->version, "1.0.0") == 0, "the plug-in's version", d->version);
    bool effect = false;
    for (const char* const* f = d->features; f != nullptr && *f != nullptr; ++f)
        effect = effect || std::strcmp(*f, "audio-effect") == 0;
    check(effect, "the plug-in is an audio effect");
}

void checkExtensions() {
    wclap::Host host(gModule);
    if (!check(host.create() != nullptr, "the plug-in is made", host.error()))
        return;
    const auto* ports = host.extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    if (check(ports != nullptr, "audio-ports")) {
        for (bool input : {true, false}) {
            clap_audio_port_info info{};
            check(ports->count(host.plugin(), input) == 1 && ports->get(host.plugin(), 0, input, &info) &&
                      info.channel_count == 2,
                  input ? "one stereo input" : "one stereo output");
        }
    }
    const auto* params = host.extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    check(params != nullptr && params->count(host.plugin()) == kNumParams, "39 parameters");
    const auto* latency = host.extension<clap_plugin_latency>(CLAP_EXT_LATENCY);
    check(host.activate() && latency != nullptr && latency->get(host.plugin()) == 0, "no latency");
    // The panel embeds into this platform's windows only.
    const auto* gui = host.extension<clap_plugin_gui>(CLAP_EXT_GUI);
    if (check(gui != nullptr, "gui")) {
#if defined(_WIN32)
        const char* own = CLAP_WINDOW_API_WIN32;
        const char* other = CLAP_WINDOW_API_X11;
#else
        const char* own = CLAP_WINDOW_API_X11;
        const char* other = CLAP_WINDOW_API_WIN32;
#endif
        const char* preferred = nullptr;
        bool floating = true;
        check(gui->is_api_supported(host.plugin(), own, false), "the platform's window API is supported",
              own);
        check(!gui->is_api_supported(host.plugin(), own, true), "no floating window");
        check(!gui->is_api_supported(host.plugin(), other, false), "another window API is refused", other);
        check(gui->get_preferred_api(host.plugin(), &preferred, &floating) && preferred != nullptr &&
                  std::strcmp(preferred, own) == 0 && !floating,
              "the preferred API is the platform's, embedded");
        check(!gui->create(host.plugin(), other, false), "a panel for another window API is refused");
    }
}

// A setting a project might hold: a program and a few values of each kind.
void applySavedSetting(wclap::Host& host) {
    host.loadPreset(4);
    wclap::Events in;
    in.addParamValue(0, kOutputGain, 0.8125);
    in.addParamValue(0, kEq1Mode, 3.0);
    in.addParamValue(0, kSidechainMonitor, 1.0);
    host.flush(&in, nullptr);
}

// State saved, restored into a fresh instance, and refused whole when
// damaged; `reference` is the Linux build's state of the same setting.
void checkState(const std::vector<unsigned char>* reference, std::vector<unsigned char>& saved) {
    wclap::Host a(gModule), b(gModule);
    if (!check(a.create() != nullptr && b.create() != nullptr, "two instances are made"))
        return;
    applySavedSetting(a);
    saved = a.saveState();
    if (!check(!saved.empty(), "the state is saved"))
        return;
    const std::vector<double> defaults = b.values();
    check(b.loadState(saved) && b.values() == a.values(),
          "a saved state restores every value in a fresh instance");
    check(b.saveState() == saved, "the restored instance saves the same state");

    struct Bad {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Bad> bad = {{"an empty state", {}},
                            {"a truncated state", std::vector<unsigned char>(saved.begin(), saved.end() - 3)},
                            {"a state with one byte changed", saved},
                            {"a foreign state", std::vector<unsigned char>(saved.size(), 0x5a)}};
    bad[2].bytes[bad[2].bytes.size() / 2] ^= 0x10;
    for (const Bad& damaged : bad) {
        wclap::Host c(gModule);
        if (c.create() == nullptr)
            continue;
        check(!c.loadState(damaged.bytes) && c.values() == defaults, "refused, changing nothing",
              damaged.what);
    }

    if (reference != nullptr) {
        check(*reference == saved, "the state saved here equals the reference's byte for byte",
              format("%.0f vs %.0f bytes", double(saved.size()), double(reference->size())));
        wclap::Host d(gModule);
        check(d.create() != nullptr && d.loadState(*reference) && d.values() == a.values(),
              "the reference's state restores every value here");
    }
}

#if defined(_WIN32)
// The version block Windows shows in the file's properties names the same
// plug-in as its descriptor.
void checkVersionResource() {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(gModule.c_str(), &ignored);
    std::vector<unsigned char> block(size);
    if (!check(size > 0 && GetFileVersionInfoA(gModule.c_str(), 0, size, block.data()),
               "the module has a version block"))
        return;
    const char* const expected[][2] = {{"CompanyName", "Vendor String"},
                                       {"FileDescription", "Vocal Enhancer"},
                                       {"ProductName", "Vocal Enhancer"},
                                       {"FileVersion", "1.0.0"},
                                       {"OriginalFilename", "VocalEnhancer.clap"}};
    for (const auto& [key, value] : expected) {
        char* found = nullptr;
        UINT length = 0;
        const std::string path = std::string("\\StringFileInfo\\040904B0\\") + key;
        const bool ok =
            VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&found), &length) &&
            found != nullptr && std::strcmp(found, value) == 0;
        check(ok, "the version block's text",
              std::string(key) + " = " + (found != nullptr ? found : "(none)"));
    }
}

// The .clap files in %COMMONPROGRAMFILES%\CLAP, as a host's scan finds them.
std::vector<std::string> installedModules() {
    std::vector<std::string> found;
    char folder[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA("COMMONPROGRAMFILES", folder, sizeof folder);
    if (!check(n > 0 && n < sizeof folder, "%COMMONPROGRAMFILES% is set"))
        return found;
    const std::string dir = std::string(folder) + "\\CLAP\\";
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((dir + "*.clap").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do
        found.push_back(dir + data.cFileName);
    while (FindNextFileA(search, &data));
    FindClose(search);
    return found;
}
#endif

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s <VocalEnhancer.clap> [--vst2 plugin] [--render prefix] [--compare prefix]\n",
                     argv[0]);
        return 2;
    }
    gModule = argv[1];
#if defined(_WIN32)
    if (gModule == "--installed") {
        const std::vector<std::string> found = installedModules();
        if (check(found.size() == 1 && found[0].size() > 19 &&
                      found[0].substr(found[0].size() - 19) == "\\VocalEnhancer.clap",
                  "%COMMONPROGRAMFILES%\\CLAP holds VocalEnhancer.clap",
                  found.empty() ? "nothing" : found[0])) {
            gModule = found[0];
            checkEntryAndFactory();
            checkExtensions();
        }
        return checksSummary();
    }
#endif
    std::string vst2, renderPrefix, comparePrefix;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--vst2")
            vst2 = argv[i + 1];
        else if (option == "--render")
            renderPrefix = argv[i + 1];
        else if (option == "--compare")
            comparePrefix = argv[i + 1];
    }

    checkEntryAndFactory();
    checkExtensions();
#if defined(_WIN32)
    checkVersionResource();
#endif

    std::vector<unsigned char> referenceState, referenceAudio, saved;
    const bool haveReference = !comparePrefix.empty() && readFile(comparePrefix + ".state", referenceState) &&
                               readFile(comparePrefix + ".f32", referenceAudio);
    if (!comparePrefix.empty())
        check(haveReference, "the reference files are readable", comparePrefix);
    checkState(haveReference ? &referenceState : nullptr, saved);

    std::vector<float> inL, inR, audio;
    makeInput(inL, inR);
    wclap::Host probe(gModule);
    if (!check(probe.create() != nullptr, "a probe instance is made"))
        return checksSummary();
    std::unique_ptr<Vst2Build> vst2Build;
    if (!vst2.empty())
        vst2Build = std::make_unique<Vst2Build>(vst2);
    for (const Setting& s : settings(probe)) {
        const std::vector<float> rendered = renderClap(s, inL, inR);
        audio.insert(audio.end(), rendered.begin(), rendered.end());
        if (vst2Build != nullptr && !s.automated) {
            size_t first = 0;
            const size_t n = differing(rendered, renderVst2(*vst2Build, s, inL, inR), first);
            check(n == 0, "the CLAP build sounds as the VST 2 build",
                  s.name + format(": %.0f samples differ, first at %.0f", double(n), double(first)));
        }
        if (haveReference) {
            const size_t offset = (audio.size() - rendered.size()) * sizeof(float);
            std::vector<float> expected(rendered.size());
            if (referenceAudio.size() >= offset + expected.size() * sizeof(float))
                std::memcpy(expected.data(), referenceAudio.data() + offset, expected.size() * sizeof(float));
            size_t first = 0;
            const size_t n = differing(rendered, expected, first);
            check(n == 0, "the audio equals the reference bit for bit",
                  s.name + format(": %.0f samples differ, first at %.0f", double(n), double(first)));
        }
    }
    if (haveReference)
        check(referenceAudio.size() == audio.size() * sizeof(float),
              "the reference has as many samples as this run");
    if (!renderPrefix.empty()) {
        check(writeFile(renderPrefix + ".f32", audio.data(), audio.size() * sizeof(float)) &&
                  writeFile(renderPrefix + ".state", saved.data(), saved.size()),
              "the reference files are written", renderPrefix);
    }
    return checksSummary();
}
