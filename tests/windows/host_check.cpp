// A small VST 2 host that loads the built plug-in as a host program does
// (LoadLibrary + GetProcAddress("main") on Windows, dlopen + dlsym elsewhere)
// and checks what a host sees: the entry points, identity, parameters,
// programs and the factory bank, and the audio of processReplacing and
// process. The same source is built natively and cross-built for Windows, so
// the Windows DLL under wine can be compared sample for sample with the Linux
// build: --render writes the audio of a fixed input to a file, --compare
// renders again and compares bit for bit.
//
//   ve_host_check <plugin> [--bank factory.fxb] [--resources dir]
//                 [--render out.f32] [--compare reference.f32]
//
// Plain C++ (no test framework) so that it builds with mingw-w64 as it is.
#include "contract/parameters.h"
#include "tests/windows/checks.h"
#include "vst/aeffect.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ------------------------------------------------------------ tiny checks

uint32_t bitsOf(float f) {
    // Copying the bytes reads the float's pattern without breaking the aliasing rules. Comparing
    // patterns is stricter than ==: 0.0f and -0.0f differ here, and a NaN equals itself when its
    // bits match.
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// ------------------------------------------------------------ the library

struct Library {
#if defined(_WIN32)
    HMODULE handle = nullptr;
    explicit Library(const char* path) : handle(LoadLibraryA(path)) {}
    ~Library() {
        if (handle != nullptr)
            FreeLibrary(handle);
    }
    void* symbol(const char* name) const {
        // The result is a plain address inside the loaded module, so it can be called only while
        // this object lives. A name that isn't exported gives null, which checkEntryPoints tests
        // for.
        return reinterpret_cast<void*>(GetProcAddress(handle, name));
    }
    std::string error() const {
        // GetLastError holds the code of the thread's latest failing call, so this has to run
        // straight after the failed load, before another API call can replace it.
        return format("LoadLibrary error %.0f", static_cast<double>(GetLastError()));
    }
#else
    void* handle = nullptr;
    explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle != nullptr)
            dlclose(handle);
    }
    void* symbol(const char* name) const {
        return dlsym(handle, name);
    }
    std::string error() const {
        // dlerror answers null when no error is pending, and reading it clears the message. The
        // fallback text keeps the std::string from being built from a null pointer.
        const char* e = dlerror();
        return e ? e : "dlopen failed";
    }
#endif
    // The destructor gives the handle back, so a copy would release the same module a second time.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

// ------------------------------------------------------------ the host side

VstIntPtr gVersionAnswer = 2400;
VstIntPtr gLatencyAnswer = 0;
// One counter for each opcode from 0 to 63. The counts add up across effects until someone clears
// them, so a check that expects an exact number must zero the array before the calls it wants to
// count.
int gOpcodeCalls[64] = {};

VstIntPtr VST_CALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                    void* ptr, float opt) {
    (void)effect, (void)index, (void)value, (void)ptr, (void)opt;
    // The range test guards the array only: an opcode outside 0..63 goes uncounted but still
    // reaches the switch and gets the default answer 0.
    if (opcode >= 0 && opcode < 64)
        ++gOpcodeCalls[opcode];
    switch (opcode) {
    case audioMasterVersion:
        return gVersionAnswer;
    case audioMasterGetOutputLatency:
        return gLatencyAnswer;
    case audioMasterGetSampleRate:
        // This rate and the block size below are the same values that render() sends to the
        // effect, so asking the host and being told by it agree.
        return 44100;
    case audioMasterGetBlockSize:
        return 512;
    default:
        return 0;
    }
}

// Owns one plug-in instance: the constructor calls the entry point and the destructor sends
// effClose. An entry point that refuses leaves e null, and callers must test for that before using
// dispatch() or text(), which dereference it. The Library must outlive every Effect, since
// effClose runs code inside the module.
struct Effect {
    AEffect* e = nullptr;
    explicit Effect(VstPluginMainProc entry) : e(entry(&hostCallback)) {}
    ~Effect() {
        if (e != nullptr)
            e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }
    // A copy would send effClose twice to the same instance.
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) {
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }
    std::string text(VstInt32 opcode, VstInt32 index = 0) {
        // The buffer starts zeroed, so an opcode that writes nothing yields an empty string, and
        // the last byte is forced to zero so that an unterminated answer still ends inside the
        // buffer.
        char buffer[256] = {};
        dispatch(opcode, index, 0, buffer);
        buffer[sizeof buffer - 1] = 0;
        return buffer;
    }
};

// ------------------------------------------------------------ checks

void checkEntryPoints(const Library& lib, VstPluginMainProc& entry) {
    void* byMain = lib.symbol("main");
    void* byName = lib.symbol("VSTPluginMain");
    check(byMain != nullptr, "entry point \"main\" is exported");
    check(byName != nullptr, "entry point \"VSTPluginMain\" is exported");
#if defined(_WIN32)
    // The module definition file exports both names at one address.
    check(byMain == byName, "\"main\" and \"VSTPluginMain\" are the same function");
#endif
    // "main" is preferred and "VSTPluginMain" is the fallback. If both are absent, entry stays
    // null and main() stops the run on that.
    entry = reinterpret_cast<VstPluginMainProc>(byMain != nullptr ? byMain : byName);
    if (entry == nullptr)
        return;

    // The callback reads this global while entry() runs, so it must be 0 before the call. The
    // counters are cleared at the same point so that the count below belongs to this one call.
    gVersionAnswer = 0;
    std::memset(gOpcodeCalls, 0, sizeof gOpcodeCalls);
    AEffect* refused = entry(&hostCallback);
    check(refused == nullptr, "a host answering version 0 gets no effect");
    check(gOpcodeCalls[audioMasterVersion] == 1, "the entry point asks the host version once");
    // Put back before another instance is created; with 0 still in place the later entry calls
    // would be answered as an unsupported host too.
    gVersionAnswer = 2400;
    // When both names lead to one address, a second instance would test nothing new. When the
    // addresses differ, the instance made here is closed at the end of this block.
    if (byName != nullptr && byName != byMain) {
        Effect other(reinterpret_cast<VstPluginMainProc>(byName));
        check(other.e != nullptr, "\"VSTPluginMain\" creates an effect");
    }
}

void checkIdentity(Effect& fx) {
    AEffect* e = fx.e;
    check(e->magic == kEffectMagic, "magic 'VstP'");
    check(e->numPrograms == 64 && e->numParams == kNumParams, "64 programs, 39 parameters",
          format("%.0f, %.0f", e->numPrograms, e->numParams));
    check(e->numInputs == 2 && e->numOutputs == 2, "two inputs and two outputs");
    // The editor bit is masked out before the comparison, so builds with and without an editor
    // both pass, while another extra or absent flag fails.
    check((e->flags & ~effFlagsHasEditor) == (effFlagsCanMono | effFlagsCanReplacing),
          "flags can-mono | can-replacing", format("flags %.0f", e->flags));
    check(e->uniqueID == fourCharCode("hMtz"), "unique ID 'hMtz'");
    check(e->version == 1 && e->initialDelay == 0, "version 1, no latency");
    check(e->ioRatio == 1.0f, "ioRatio 1.0");
    check(e->process != nullptr && e->processReplacing != nullptr, "process and processReplacing present");
    check(fx.text(effGetEffectName) == "Effect", "effect name", fx.text(effGetEffectName));
    check(fx.text(effGetVendorString) == "Vendor String", "vendor string", fx.text(effGetVendorString));
    check(fx.text(effGetProductString) == "Effect Demo", "product string", fx.text(effGetProductString));
    check(fx.dispatch(effGetVendorVersion) == 1, "vendor version 1");
    check(fx.dispatch(effGetVstVersion) == 2200, "VST version 2200");
    check(fx.dispatch(effGetPlugCategory) == 0, "category unknown");
    // The dispatcher takes a non-const void*, so the text is a local array and not a string
    // literal.
    char canDoText[] = "receiveVstEvents";
    check(fx.dispatch(effCanDo, 0, 0, canDoText) == -1, "canDo answers -1");
    VstPinProperties pin;
    // The fill makes bytes that the plug-in didn't write recognisable. It also means that a label
    // may lack a terminator, hence the forced zero at its end before strcmp reads it.
    std::memset(&pin, 0x5A, sizeof pin);
    bool answered = fx.dispatch(effGetInputProperties, 1, 0, &pin) == 1;
    pin.label[sizeof pin.label - 1] = 0;
    check(answered && std::strcmp(pin.label, "My 2 In") == 0 &&
              pin.flags == (kVstPinIsActive | kVstPinIsStereo),
          "input 2 properties", pin.label);
    // Indices count from 0, so index 2 is the third output, one past the two that exist. The fresh
    // fill removes what the previous query wrote, so a surviving 0x5A proves that nothing was
    // stored.
    std::memset(&pin, 0x5A, sizeof pin);
    check(fx.dispatch(effGetOutputProperties, 2, 0, &pin) == 0 &&
              static_cast<unsigned char>(pin.label[0]) == 0x5A,
          "output 3 does not exist and its properties stay untouched");
}

void checkParameters(Effect& fx) {
    AEffect* e = fx.e;
    // getParameter returns its float in st(0) on 32-bit Windows: a wrong
    // calling convention shows up here first.
    for (int i = 0; i < kNumParams; ++i) {
        float v = e->getParameter(e, i);
        check(bitsOf(v) == bitsOf(kParamInfo[i].defaultValue), "parameter starts at its default",
              format("index %.0f value %g", i, v));
        check(!fx.text(effGetParamName, i).empty(), "parameter has a name", format("index %.0f", i));
    }
    // 0.3125 is 5/16 and exact in binary, so the value can be compared with ==. Use another such
    // fraction if this changes.
    e->setParameter(e, 3, 0.3125f);
    check(e->getParameter(e, 3) == 0.3125f, "setParameter then getParameter gives the value back");
    // checkPrograms later uses this same effect and expects program 0 to hold the defaults, so the
    // changed value must be put back.
    e->setParameter(e, 3, kParamInfo[3].defaultValue);
    // These are the two nearest invalid indices: one past the last parameter, and one before the
    // first.
    check(e->getParameter(e, kNumParams) == 0.0f && e->getParameter(e, -1) == 0.0f,
          "out-of-range parameter reads answer 0");
}

// Factory bank in the VST bank file format (big-endian): 156-byte header,
// then 64 records of 212 bytes: name at 28 (28 bytes), 39 floats at 56.
float bankValue(const std::vector<unsigned char>& bank, int program, int index) {
    // For program 1 and index 2 this is 156 + 212 + 56 + 8 = 432. The 39 floats end at 56 + 156 =
    // 212, exactly the record size. There is no bounds check here: the caller must have made sure
    // that the bank has at least 13724 bytes.
    size_t at = 156 + 212 * static_cast<size_t>(program) + 56 + 4 * static_cast<size_t>(index);
    // Building the integer by shifts gives the same value whatever the byte order of the machine;
    // the bits are then copied into a float unchanged.
    uint32_t u = (uint32_t(bank[at]) << 24) | (uint32_t(bank[at + 1]) << 16) | (uint32_t(bank[at + 2]) << 8) |
                 uint32_t(bank[at + 3]);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

std::string bankName(const std::vector<unsigned char>& bank, int program) {
    const char* p = reinterpret_cast<const char*>(&bank[156 + 212 * static_cast<size_t>(program) + 28]);
    // A name may fill all 28 bytes with no terminator, so the length is capped there and doesn't
    // run on into the floats that follow.
    return std::string(p, strnlen(p, 28));
}

void checkPrograms(Effect& fx, const std::vector<unsigned char>& bank) {
    AEffect* e = fx.e;
    // 156 + 64 * 212 = 13724 bytes is what bankValue and bankName need for program 63, so this
    // test has to come before the first read.
    if (!check(bank.size() >= 156 + 64 * 212, "factory bank file is complete",
               format("%.0f bytes", bank.size())))
        return;
    check(fx.dispatch(effGetProgram) == 0, "program 0 is current");
    for (int p = 0; p < 64; ++p) {
        // Cleared for each program, so that a name left over from the previous one can't match by
        // accident.
        char name[256] = {};
        bool answered = fx.dispatch(effGetProgramNameIndexed, p, 0, name) == 1;
        check(answered && bankName(bank, p) == name, "program name from the bank",
              format("program %.0f", p) + " \"" + name + "\"");
    }
    // Program 0 holds the table defaults after construction, every other
    // program the bank's values.
    for (int p = 1; p < 64; ++p) {
        // getParameter reads the current program, so each program has to be selected before its
        // values are compared. The program number travels in value, not in index.
        fx.dispatch(effSetProgram, 0, p);
        int wrong = 0;
        for (int i = 0; i < kNumParams; ++i)
            wrong += bitsOf(e->getParameter(e, i)) != bitsOf(bankValue(bank, p, i));
        check(wrong == 0, "program values from the bank",
              format("program %.0f, %.0f values differ", p, wrong));
    }
    fx.dispatch(effSetProgram, 0, 0);
    int wrong = 0;
    for (int i = 0; i < kNumParams; ++i)
        wrong += bitsOf(e->getParameter(e, i)) != bitsOf(kParamInfo[i].defaultValue);
    check(wrong == 0, "program 0 holds the defaults", format("%.0f values differ", wrong));
    // The known text shows whether the call wrote to the buffer even though it answered 0.
    char tooFar[8] = "keep";
    check(fx.dispatch(effGetProgramNameIndexed, 64, 0, tooFar) == 0 && std::strcmp(tooFar, "keep") == 0,
          "program 64 does not exist and the text stays untouched");
}

#if defined(_WIN32)
// The DLL's own resource section holds the bank and the bitmaps.
void checkResources(const Library& lib, const std::string& dir) {
    std::vector<unsigned char> file;
    if (readFile(dir + "/factory.fxb", file)) {
        // The language is named explicitly, so the same bank stored under another language doesn't
        // satisfy this check.
        HRSRC info = FindResourceExA(lib.handle, "FXBANK", MAKEINTRESOURCEA(200),
                                     MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        if (check(info != nullptr, "FXBANK 200 (US English) is in the DLL")) {
            // The pointer refers to the module's own mapped data: it needs no freeing and is valid
            // as long as the library stays loaded.
            const void* bytes = LockResource(LoadResource(lib.handle, info));
            DWORD size = SizeofResource(lib.handle, info);
            check(bytes != nullptr && size == file.size() && std::memcmp(bytes, file.data(), size) == 0,
                  "FXBANK 200 holds factory.fxb", format("%.0f bytes", size));
        }
    }
    for (int id = 101; id <= 112; ++id) {
        // Ids with no readable .bmp are skipped. The size test also keeps file.size() - 14 below
        // from wrapping around, as the sizes are unsigned.
        if (!readFile(dir + "/bitmaps/" + std::to_string(id) + ".bmp", file) || file.size() <= 14)
            continue;
        HRSRC info = FindResourceA(lib.handle, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2)); // RT_BITMAP
        if (!check(info != nullptr, "BITMAP is in the DLL", format("id %.0f", id)))
            continue;
        const void* bytes = LockResource(LoadResource(lib.handle, info));
        DWORD size = SizeofResource(lib.handle, info);
        // RT_BITMAP is the .bmp file without its 14-byte file header.
        check(bytes != nullptr && size == file.size() - 14 && std::memcmp(bytes, file.data() + 14, size) == 0,
              "BITMAP holds its .bmp file", format("id %.0f, %.0f bytes", id, size));
    }
}
#endif

// ------------------------------------------------------------ audio

// A fixed stereo input made only of exactly representable values (integers
// scaled by powers of two), so that every platform starts from the same bits:
// noise and a triangle wave at several levels, silence, tiny (denormal)
// values and overs above full scale.
void makeInput(std::vector<float>& left, std::vector<float>& right, size_t frames) {
    left.resize(frames);
    right.resize(frames);
    uint32_t seed = 12345u;
    const float levels[] = {0.5f, 0.125f, 1.0f / 1024.0f, 0.0f, 1.5f, 0.25f, 1.0f / 64.0f, 0.75f};
    for (size_t n = 0; n < frames; ++n) {
        // The unsigned product wraps modulo 2^32, which the language defines, so the sequence is
        // the same on every platform. The top 16 bits, read as signed and divided by 32768, give
        // noise from -1 up to just under 1.
        seed = seed * 1664525u + 1013904223u;
        float noise = static_cast<float>(static_cast<int16_t>(seed >> 16)) / 32768.0f;
        int phase = static_cast<int>(n % 128);
        // One period is 128 frames: phase 0 gives -1, phase 32 gives 0, phase 64 gives 1, phase 96
        // gives 0 and phase 127 gives -31/32.
        float triangle = static_cast<float>(phase < 64 ? phase - 32 : 96 - phase) / 32.0f;
        // Each level lasts 2048 frames and the eight repeat after 16384. A program in render()
        // gets 6144 frames, so three levels: program 0 hears 0.5, 0.125 and 1/1024, program 1
        // hears 0, 1.5 and 0.25.
        float level = levels[(n / 2048) % (sizeof levels / sizeof levels[0])];
        // The weights on each side add up to 1, so no sample exceeds its level in magnitude;
        // values above full scale come only from the 1.5 stretch.
        left[n] = level * (0.5f * triangle + 0.5f * noise);
        right[n] = level * (0.75f * noise - 0.25f * triangle);
        // Index 3 is the stretch with level 0, first at frames 6144 to 8191. Only the left channel
        // gets the tiny values; the right one stays at zero.
        if ((n / 2048) % 8 == 3 && n % 7 == 0)
            left[n] = 1.0e-40f; // subnormal in an otherwise silent stretch
    }
}

// Runs the input through every factory program in turn, with mixed block
// sizes, a few parameter moves and one accumulating process call per
// program; answers all output samples (left then right per block).
std::vector<float> render(Effect& fx) {
    AEffect* e = fx.e;
    constexpr size_t kFramesPerProgram = 6144;
    constexpr int kPrograms = 11;
    std::vector<float> inL, inR;
    // The input runs on across the programs: 6144 * 11 = 67584 frames, which makes 135168 output
    // samples for both channels.
    makeInput(inL, inR, kFramesPerProgram * kPrograms);
    std::vector<float> result;
    result.reserve(inL.size() * 2 + 4096);

    // Rate and block size are set while the effect is still off, before effMainsChanged switches
    // it on. The rate travels in opt, the block size in value.
    fx.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    fx.dispatch(effSetBlockSize, 0, 512);
    fx.dispatch(effMainsChanged, 0, 1);
    const VstInt32 blockSizes[] = {512, 64, 1, 300, 17, 512, 1024, 128};
    // Sized for the largest entry of blockSizes; a larger block there needs larger buffers here.
    std::vector<float> outL(1024), outR(1024);
    size_t at = 0;
    int callbacks = 0;
    for (int p = 0; p < kPrograms; ++p) {
        fx.dispatch(effSetProgram, 0, p);
        size_t end = at + kFramesPerProgram;
        int b = 0;
        while (at < end) {
            VstInt32 n = blockSizes[b++ % 8];
            // The last block is cut so that a program ends on its exact frame. The eight sizes add
            // up to 2558, so two rounds cover 5116 frames; 512, 64, 1, 300 and 17 bring it to
            // 6010, and the next 512 shrinks to 134. That is 22 blocks per program.
            if (at + static_cast<size_t>(n) > end)
                n = static_cast<VstInt32>(end - at);
            // b was already incremented, so this is the fifth block. b isn't wrapped, only its use
            // as an index is, so the move happens once per program.
            if (b == 5)
                e->setParameter(e, 36, 0.75f); // a parameter move between blocks
            float* in[2] = {&inL[at], &inR[at]};
            float* out[2] = {outL.data(), outR.data()};
            // Likewise the third block, which is the one of a single frame. The outputs are preset
            // to 0.25 so that overwriting them instead of adding would show in the samples.
            if (b == 3) {
                // Accumulating process: the effect adds to what is there.
                for (VstInt32 i = 0; i < n; ++i)
                    outL[i] = outR[i] = 0.25f;
                e->process(e, in, out, n);
            } else {
                e->processReplacing(e, in, out, n);
            }
            ++callbacks;
            // The layout follows the blocks: n left samples, then n right ones. Changing
            // blockSizes, the frame count or the program count therefore changes the order or
            // number of samples, and reference files written earlier no longer match.
            result.insert(result.end(), outL.begin(), outL.begin() + n);
            result.insert(result.end(), outR.begin(), outR.begin() + n);
            at += static_cast<size_t>(n);
        }
    }
    fx.dispatch(effMainsChanged, 0, 0);
    int finite = 0;
    for (float v : result)
        finite += std::isfinite(v) ? 1 : 0;
    check(finite == static_cast<int>(result.size()), "every output sample is finite",
          format("%.0f of %.0f", finite, result.size()));
    // The meter queue asks the host its output latency once per callback.
    check(gOpcodeCalls[audioMasterGetOutputLatency] == callbacks, "output latency asked once per callback",
          format("%.0f calls, %.0f callbacks", gOpcodeCalls[audioMasterGetOutputLatency], callbacks));
    return result;
}

// Exactly eight characters with no terminator, so it must be handled with a length and not as a C
// string.
constexpr char kReferenceMagic[8] = {'V', 'E', 'A', 'U', 'D', 'I', 'O', '1'};

bool writeReference(const std::string& path, const std::vector<float>& samples) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    // The samples follow the tag in the machine's own byte order with no count; the reader works
    // the count out from the file size.
    bool ok = std::fwrite(kReferenceMagic, 1, 8, f) == 8 &&
              std::fwrite(samples.data(), sizeof(float), samples.size(), f) == samples.size();
    // fclose stands first so that the file is closed even after a failed write, and so that an
    // error while flushing the last data also counts as failure.
    return std::fclose(f) == 0 && ok;
}

void compareWithReference(const std::string& path, const std::vector<float>& samples) {
    std::vector<unsigned char> bytes;
    // The size is tested before memcmp, so a file shorter than the tag is rejected without reading
    // past its end.
    if (!check(readFile(path, bytes) && bytes.size() >= 8 &&
                   std::memcmp(bytes.data(), kReferenceMagic, 8) == 0,
               "reference audio file is readable", path))
        return;
    // A full run gives 8 + 135168 * 4 = 540680 bytes, and from that 135168 samples again.
    size_t count = (bytes.size() - 8) / sizeof(float);
    if (!check(count == samples.size(), "reference has as many samples as this run",
               format("%.0f vs %.0f", count, samples.size())))
        return;
    size_t differing = 0, first = 0;
    double maxDiff = 0.0;
    for (size_t i = 0; i < count; ++i) {
        float ref;
        // Copied out because the byte vector promises no float at this address.
        std::memcpy(&ref, &bytes[8 + i * sizeof(float)], sizeof ref);
        if (bitsOf(ref) != bitsOf(samples[i])) {
            if (differing++ == 0)
                first = i;
            // The largest difference is only for the message; the verdict rests on the bits. Two
            // zeros of opposite sign count as differing but add 0 here, and fmax passes over a
            // NaN.
            maxDiff = std::fmax(maxDiff, std::fabs(static_cast<double>(ref) - samples[i]));
        }
    }
    check(differing == 0, "audio equals the reference sample for sample",
          format("%.0f samples differ, first at %.0f", differing, first) +
              format(", largest difference %g", maxDiff));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: %s <plugin> [--bank file.fxb] [--resources dir] [--render out] [--compare reference]\n",
            argv[0]);
        return 2;
    }
    std::string bankPath, resourceDir, renderPath, comparePath;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--bank")
            bankPath = argv[i + 1];
        else if (option == "--resources")
            resourceDir = argv[i + 1];
        else if (option == "--render")
            renderPath = argv[i + 1];
        else if (option == "--compare")
            comparePath = argv[i + 1];
        else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }

    // Declared before the effects below, so it is destroyed after them and the module is still
    // loaded when they close.
    Library lib(argv[1]);
    if (lib.handle == nullptr) {
        std::printf("FAILED: cannot load %s: %s\n", argv[1], lib.error().c_str());
        return 1;
    }
    VstPluginMainProc entry = nullptr;
    checkEntryPoints(lib, entry);
    if (entry == nullptr)
        return 1;
#if defined(_WIN32)
    if (!resourceDir.empty())
        checkResources(lib, resourceDir);
#endif
    {
        // The inner block closes this effect before the render part opens its own, so parameters
        // and programs changed by the checks don't carry over into the audio.
        Effect fx(entry);
        if (!check(fx.e != nullptr, "the entry point creates an effect"))
            return 1;
        checkIdentity(fx);
        checkParameters(fx);
        if (!bankPath.empty()) {
            std::vector<unsigned char> bank;
            if (check(readFile(bankPath, bank), "factory bank file is readable", bankPath))
                checkPrograms(fx, bank);
        }
    }
    if (!renderPath.empty() || !comparePath.empty()) {
        // render() compares the latency count with its own number of callbacks, so the requests
        // made by the earlier effects have to be wiped first.
        std::memset(gOpcodeCalls, 0, sizeof gOpcodeCalls);
        Effect fx(entry);
        if (check(fx.e != nullptr, "the entry point creates an effect")) {
            // One run serves both options: the same samples are written out and compared.
            std::vector<float> audio = render(fx);
            if (!renderPath.empty())
                check(writeReference(renderPath, audio), "audio written", renderPath);
            if (!comparePath.empty())
                compareWithReference(comparePath, audio);
        }
    }
    return checksSummary();
}
