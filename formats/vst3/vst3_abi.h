// Our own declarations of the VST 3 interfaces this plug-in and its test
// host use: COM-style interfaces (a table of virtual functions in the order
// the format fixes, no virtual destructor), their interface IDs, the result
// codes and the structures that cross the boundary. The IDs, the order of
// the functions and the layouts are facts of the binary interface, written
// here from its public documentation; the static_asserts at the end pin the
// sizes and offsets.
//
// Interface IDs are four 32-bit words. On Windows a TUID holds them in the
// byte order of a COM GUID (first word little-endian, the second as two
// little-endian halves, the last two big-endian); elsewhere the sixteen bytes
// are the four words big-endian, one after the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
// On 32-bit Windows __stdcall makes the called function pop its own arguments, so a method
// declared without this macro would leave the stack unbalanced after a call across the boundary.
// 64-bit Windows has a single calling convention and ignores the word.
#define VE_VST3_API __stdcall
// Selects two things that must change together: the numeric result codes below and the byte order
// in makeUid. Both are tested with #if, so the macro has to stay a plain 0 or 1.
#define VE_VST3_COM 1
#else
#define VE_VST3_API
#define VE_VST3_COM 0
#endif

namespace vst3 {

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using tresult = int32_t;
using TBool = uint8_t;
using char16 = char16_t;
using TChar = char16;
using String128 = char16[128];
using FIDString = const char*;
using TUID = char[16];
using ParamID = uint32_t;
using ParamValue = double;
using SpeakerArrangement = uint64_t;
using UnitID = int32_t;
using ProgramListID = int32_t;
using Sample32 = float;
using Sample64 = double;

// ------------------------------------------------------------ result codes
#if VE_VST3_COM
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002L);
// Success is zero, so a tresult reads the wrong way round as a condition: `if (result)` is taken
// on kResultFalse and on errors. Compare with a named code instead.
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = 0;
constexpr tresult kResultFalse = 1;
// The literal is above the int32 maximum, so the cast wraps it to a negative number: 0x80070057
// becomes -2147024809. The error codes in this branch all have the top bit set and are therefore
// below zero.
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057L);
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001L);
constexpr tresult kInternalError = static_cast<tresult>(0x80004005L);
constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFL);
constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000EL);
#else
// In this branch kNoInterface is the one negative code; the other errors are small positive
// numbers. A test such as `result < 0` would work on Windows and miss kInvalidArgument (2) here.
constexpr tresult kNoInterface = -1;
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;
#endif

// ------------------------------------------------------------ identifiers
struct Uid {
    // Wrapped in a struct because a bare array such as TUID can be neither returned from a
    // function nor assigned. An interface that expects a TUID is given this member.
    char bytes[16];
};

// Lays four words out as the sixteen bytes that cross the boundary. For kIPluginBaseIid the first
// two words, 0x22888DDB and 0x156E45AE, become DB 8D 88 22 6E 15 AE 45 on Windows and 22 88 8D DB
// 15 6E 45 AE elsewhere; the last eight bytes are the same on both. An ID in the wrong order still
// compiles, but no longer matches the other side's.
constexpr Uid makeUid(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4) {
    // The braces matter: before C++20 a constexpr function may not declare an uninitialised
    // variable.
    Uid u{};
    auto byte = [](uint32_t word, int shift) { return static_cast<char>((word >> shift) & 0xFF); };
#if VE_VST3_COM
    u.bytes[0] = byte(l1, 0);
    u.bytes[1] = byte(l1, 8);
    u.bytes[2] = byte(l1, 16);
    u.bytes[3] = byte(l1, 24);
    // The high half of the word comes first, with the low byte first inside each half, hence the
    // shifts 16, 24, 0, 8.
    u.bytes[4] = byte(l2, 16);
    u.bytes[5] = byte(l2, 24);
    u.bytes[6] = byte(l2, 0);
    u.bytes[7] = byte(l2, 8);
#else
    // The shift runs 24, 16, 8, 0, so the highest byte lands first.
    for (int i = 0; i < 4; ++i) {
        u.bytes[i] = byte(l1, 24 - 8 * i);
        u.bytes[4 + i] = byte(l2, 24 - 8 * i);
    }
#endif
    // Common to both layouts: the third and fourth words go out highest byte first, so 0x8358B348
    // gives 83 58 B3 48.
    for (int i = 0; i < 4; ++i) {
        u.bytes[8 + i] = byte(l3, 24 - 8 * i);
        u.bytes[12 + i] = byte(l4, 24 - 8 * i);
    }
    return u;
}

// Takes a plain pointer so that both a TUID and the FIDString arguments of
// IPluginFactory::createInstance can be passed. Null matches nothing; anything else must point at
// sixteen readable bytes. The comparison is memcmp because an ID may contain zero bytes, at which
// a string comparison would stop.
inline bool sameUid(const char* a, const Uid& b) {
    return a != nullptr && std::memcmp(a, b.bytes, 16) == 0;
}

// ---------------------------------------------------------------- FUnknown
class FUnknown {
  public:
    // These three functions hold the first three table slots of each interface derived from this
    // one. Adding a virtual destructor, or reordering, would shift the slots and make callers land
    // in the wrong function. Without a virtual destructor, an object must not be deleted through
    // an interface pointer: it ends its life through release().
    virtual tresult VE_VST3_API queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 VE_VST3_API addRef() = 0;
    virtual uint32 VE_VST3_API release() = 0;
};
// The same ID as COM's IUnknown. Its first two words are zero, so both byte orders give identical
// bytes.
constexpr Uid kFUnknownIid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

// IComponent and IEditController both derive from this class without virtual inheritance. An
// object implementing both therefore contains two IPluginBase and two FUnknown parts: a direct
// cast to FUnknown* is ambiguous and has to go through one chosen interface, while a single
// initialize() or terminate() override serves both.
class IPluginBase : public FUnknown {
  public:
    virtual tresult VE_VST3_API initialize(FUnknown* context) = 0;
    virtual tresult VE_VST3_API terminate() = 0;
};
constexpr Uid kIPluginBaseIid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

// ----------------------------------------------------------------- factory
struct PFactoryInfo {
    // Single bits to be combined in `flags`. Bit 2 has no name, so the values do not simply count
    // up.
    enum {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kLicenseCheck = 1 << 1,
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4
    };
    // Fixed arrays inside the structure, so nothing has to be freed across the boundary. A text
    // and its terminator must fit: 63 characters at most for the vendor.
    char vendor[64];
    char url[256];
    char email[128];
    int32 flags;
};

constexpr int32 kManyInstances = 0x7FFFFFFF;

struct PClassInfo {
    TUID cid;
    int32 cardinality;
    char category[32];
    char name[64];
};

// Repeats the fields of PClassInfo in the same order instead of deriving from it, then continues:
// classFlags starts at 116, exactly where PClassInfo ends. There is no conversion between the two
// types, so each is filled separately.
struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char category[32];
    char name[64];
    uint32 classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

// Only the name, vendor, version and SDK version are UTF-16 here; category and subCategories
// remain char. The array lengths count characters, not bytes: `name` has 64 elements but occupies
// 128 bytes, so using its sizeof as a character limit would allow twice the room there is.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char category[32];
    char16 name[64];
    uint32 classFlags;
    char subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

// Component class flags.
constexpr uint32 kDistributable = 1 << 0;
constexpr uint32 kSimpleModeSupported = 1 << 1;

class IPluginFactory : public FUnknown {
  public:
    virtual tresult VE_VST3_API getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 VE_VST3_API countClasses() = 0;
    virtual tresult VE_VST3_API getClassInfo(int32 index, PClassInfo* info) = 0;
    // Both IDs are typed as strings but carry sixteen raw bytes. Compare them with sameUid: read
    // as text, kFUnknownIid would already end at its first byte.
    virtual tresult VE_VST3_API createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};
constexpr Uid kIPluginFactoryIid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

// Extends the factory by appending: the base tables fill slots 0 to 6, getClassInfo2 takes slot 7,
// and IPluginFactory3 adds slots 8 and 9. One object can thus answer the IDs of all three factory
// interfaces with the same pointer.
class IPluginFactory2 : public IPluginFactory {
  public:
    virtual tresult VE_VST3_API getClassInfo2(int32 index, PClassInfo2* info) = 0;
};
constexpr Uid kIPluginFactory2Iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

class IPluginFactory3 : public IPluginFactory2 {
  public:
    virtual tresult VE_VST3_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult VE_VST3_API setHostContext(FUnknown* context) = 0;
};
constexpr Uid kIPluginFactory3Iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

// ------------------------------------------------------------------ stream
class IBStream : public FUnknown {
  public:
    enum IStreamSeekMode { kIBSeekSet = 0, kIBSeekCur, kIBSeekEnd };
    // The byte count comes back separately from the result code, so a reader has to look at both
    // to notice a stream that ended early.
    virtual tresult VE_VST3_API read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult VE_VST3_API write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult VE_VST3_API seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult VE_VST3_API tell(int64* pos) = 0;
};
constexpr Uid kIBStreamIid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

// --------------------------------------------------------------- component
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
// The enums only name the values; the interfaces and structures use the int32 aliases above, so
// the width that crosses the boundary does not depend on how a compiler sizes an enum.
enum MediaTypes { kAudio = 0, kEvent = 1 };
enum BusDirections { kInput = 0, kOutput = 1 };
enum BusTypes { kMain = 0, kAux = 1 };
enum IoModes { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };
constexpr uint32 kDefaultActive = 1 << 0;

// String128 occupies 256 bytes, so busType follows at 12 + 256 = 268 and the structure ends at
// 276.
struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

class IComponent : public IPluginBase {
  public:
    // An array parameter is really a pointer, so sizeof(classId) is the size of a pointer. An
    // implementation that copies the ID must name the sixteen bytes itself.
    virtual tresult VE_VST3_API getControllerClassId(TUID classId) = 0;
    virtual tresult VE_VST3_API setIoMode(IoMode mode) = 0;
    virtual int32 VE_VST3_API getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult VE_VST3_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult VE_VST3_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult VE_VST3_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult VE_VST3_API setActive(TBool state) = 0;
    virtual tresult VE_VST3_API setState(IBStream* state) = 0;
    virtual tresult VE_VST3_API getState(IBStream* state) = 0;
};
constexpr Uid kIComponentIid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

// --------------------------------------------------------- audio processor
constexpr SpeakerArrangement kSpeakerL = 1 << 0;
constexpr SpeakerArrangement kSpeakerR = 1 << 1;
constexpr SpeakerArrangement kSpeakerM = 1 << 19;
constexpr SpeakerArrangement kArrEmpty = 0;
// Mono is a speaker bit of its own (0x80000), not the left speaker alone; stereo is 0x3. The
// number of set bits is the channel count, but two arrangements with equal counts need not be
// equal: kSpeakerL alone is one channel and still differs from kArrMono.
constexpr SpeakerArrangement kArrMono = kSpeakerM;
constexpr SpeakerArrangement kArrStereo = kSpeakerL | kSpeakerR;

enum ProcessModes { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
// Selectors, not bit widths: 32-bit samples are 0, which is also what a zero-initialised
// ProcessSetup or ProcessData asks for.
enum SymbolicSampleSizes { kSample32 = 0, kSample64 = 1 };

// The three integers take 12 bytes and four bytes of padding follow, which puts sampleRate at 16.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    double sampleRate;
};

class IParamValueQueue : public FUnknown {
  public:
    virtual ParamID VE_VST3_API getParameterId() = 0;
    virtual int32 VE_VST3_API getPointCount() = 0;
    virtual tresult VE_VST3_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult VE_VST3_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};
constexpr Uid kIParamValueQueueIid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

// Automation for a block comes in two levels: one queue for each changed parameter, and in the
// queue the points with their sample offsets. A reader walks getParameterCount and
// getParameterData, then the queue's getParameterId, getPointCount and getPoint. The functions
// returning a queue have no result code, so null is their way to report failure.
class IParameterChanges : public FUnknown {
  public:
    virtual int32 VE_VST3_API getParameterCount() = 0;
    virtual IParamValueQueue* VE_VST3_API getParameterData(int32 index) = 0;
    virtual IParamValueQueue* VE_VST3_API addParameterData(const ParamID& id, int32& index) = 0;
};
constexpr Uid kIParameterChangesIid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

class IEventList; // never read: the plug-in has no event buses

struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate {
    uint32 framesPerSecond;
    uint32 flags;
};

struct ProcessContext {
    // The Valid bits tell which fields of the structure may be read: tempo, for example, counts
    // only when `state & kTempoValid` (1024) is nonzero. The list is not in bit order, so take
    // care to avoid a value already in use when adding one.
    enum StatesAndFlags {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kContTimeValid = 1 << 17,
        kProjectTimeMusicValid = 1 << 9,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTempoValid = 1 << 10,
        kTimeSigValid = 1 << 13,
        kChordValid = 1 << 18,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
    };
    // Four bytes of padding follow, since the double after it starts at offset 8.
    uint32 state;
    double sampleRate;
    int64 projectTimeSamples;
    int64 systemTime;
    int64 continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

struct AudioBusBuffers {
    // Channels of this one bus; the number of buses is in ProcessData.
    int32 numChannels;
    // One bit per channel, the lowest for channel 0: 0x3 marks both channels of a stereo bus as
    // silent.
    uint64 silenceFlags;
    union {
        // Both members share the same storage. ProcessData::symbolicSampleSize decides which one
        // is meant; reading the other would interpret the samples as the wrong type.
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    // Counts the entries of the `inputs` array, that is buses and not channels: one stereo input
    // is numInputs 1 with numChannels 2.
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

constexpr uint32 kNoTail = 0;
// A marker rather than a length. Arithmetic on it must be avoided: adding 1 wraps to 0, which is
// kNoTail.
constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

// Not derived from IComponent, so a host holding one reaches the other through queryInterface. In
// an object that implements both, each has its own table pointer at its own address;
// queryInterface must therefore cast to the requested interface before storing into the void
// pointer, or calls would go through the wrong table.
class IAudioProcessor : public FUnknown {
  public:
    virtual tresult VE_VST3_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult VE_VST3_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult VE_VST3_API canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 VE_VST3_API getLatencySamples() = 0;
    virtual tresult VE_VST3_API setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult VE_VST3_API setProcessing(TBool state) = 0;
    virtual tresult VE_VST3_API process(ProcessData& data) = 0;
    virtual uint32 VE_VST3_API getTailSamples() = 0;
};
constexpr Uid kIAudioProcessorIid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

// A separate interface rather than another function in IAudioProcessor: a caller finds out through
// queryInterface whether it is there, whereas a slot appended to the existing table would not
// exist in objects built with the shorter one.
class IProcessContextRequirements : public FUnknown {
  public:
    virtual uint32 VE_VST3_API getProcessContextRequirements() = 0;
};
constexpr Uid kIProcessContextRequirementsIid = makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

class IAudioPresentationLatency : public FUnknown {
  public:
    virtual tresult VE_VST3_API setAudioPresentationLatencySamples(BusDirection dir, int32 busIndex,
                                                                   uint32 latencyInSamples) = 0;
};
constexpr Uid kIAudioPresentationLatencyIid = makeUid(0x309ECE78, 0xEB7D4FAE, 0x8B2225D9, 0x09FD08B6);

// ---------------------------------------------------------- edit controller
struct ParameterInfo {
    // Bits for `flags`. Bits 5 to 14 are unnamed, and kIsBypass is 65536, so the set does not fit
    // in 16 bits.
    enum ParameterFlags {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };
    // The ID and three 256-byte texts come to 772 bytes, where stepCount sits; the default value
    // then falls on 776, a multiple of 8, without padding.
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// restartComponent flags.
enum RestartFlags {
    // Several reasons can travel in one restartComponent call: changed values and changed titles
    // together are 4 | 16 = 20.
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
};

// The host implements this one and the plug-in calls it. A gesture is beginEdit, any number of
// performEdit calls, then endEdit with the same ID.
class IComponentHandler : public FUnknown {
  public:
    virtual tresult VE_VST3_API beginEdit(ParamID id) = 0;
    virtual tresult VE_VST3_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult VE_VST3_API endEdit(ParamID id) = 0;
    virtual tresult VE_VST3_API restartComponent(int32 flags) = 0;
};
constexpr Uid kIComponentHandlerIid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

// Declared ahead because createView returns a pointer to it, for which the full definition further
// down is not needed.
class IPlugView;

class IEditController : public IPluginBase {
  public:
    // Receives the state the component wrote, so that the controller can follow it; setState and
    // getState below carry the controller's own data.
    virtual tresult VE_VST3_API setComponentState(IBStream* state) = 0;
    // IComponent declares setState and getState with the same signatures. A class deriving from
    // both interfaces gets one override for both and cannot tell from the call which interface was
    // used.
    virtual tresult VE_VST3_API setState(IBStream* state) = 0;
    virtual tresult VE_VST3_API getState(IBStream* state) = 0;
    virtual int32 VE_VST3_API getParameterCount() = 0;
    virtual tresult VE_VST3_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult VE_VST3_API getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                      String128 string) = 0;
    virtual tresult VE_VST3_API getParamValueByString(ParamID id, TChar* string,
                                                      ParamValue& valueNormalized) = 0;
    // This and the next two functions return the value itself, with no room for a result code, so
    // an unknown ID cannot be reported as an error.
    virtual ParamValue VE_VST3_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue VE_VST3_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue VE_VST3_API getParamNormalized(ParamID id) = 0;
    virtual tresult VE_VST3_API setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult VE_VST3_API setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* VE_VST3_API createView(FIDString name) = 0;
};
constexpr Uid kIEditControllerIid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

// ------------------------------------------------------------------- units
constexpr UnitID kRootUnitId = 0;
// -1 because 0 is the root unit's own ID: a zero-filled UnitInfo would name the root as its
// parent, and its programListId would refer to list 0 rather than to none.
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

class IUnitInfo : public FUnknown {
  public:
    virtual int32 VE_VST3_API getUnitCount() = 0;
    virtual tresult VE_VST3_API getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 VE_VST3_API getProgramListCount() = 0;
    virtual tresult VE_VST3_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult VE_VST3_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult VE_VST3_API getProgramInfo(ProgramListID listId, int32 programIndex,
                                               FIDString attributeId, String128 attributeValue) = 0;
    virtual tresult VE_VST3_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult VE_VST3_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                    String128 name) = 0;
    virtual UnitID VE_VST3_API getSelectedUnit() = 0;
    virtual tresult VE_VST3_API selectUnit(UnitID unitId) = 0;
    virtual tresult VE_VST3_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                             UnitID& unitId) = 0;
    virtual tresult VE_VST3_API setUnitProgramData(int32 listOrUnitId, int32 programIndex,
                                                   IBStream* data) = 0;
};
constexpr Uid kIUnitInfoIid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

// -------------------------------------------------------------------- view
struct ViewRect {
    // Edges, not a size: the width is right - left and the height bottom - top, so 10, 20, 650,
    // 500 is 640 by 480.
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

// Unlike class and interface IDs, these are real texts. Compare their contents, not the pointers,
// since the other side passes its own copy from another module.
constexpr const char* kPlatformTypeHWND = "HWND";
constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
constexpr const char* kEditorViewName = "editor";

// The view and the frame refer to each other, in setFrame and resizeView, so one of them has to be
// declared first.
class IPlugFrame;

class IPlugView : public FUnknown {
  public:
    virtual tresult VE_VST3_API isPlatformTypeSupported(FIDString type) = 0;
    // `type` decides what `parent` holds: a window handle for HWND, or an X11 window ID carried in
    // the pointer's value, which must not be dereferenced.
    virtual tresult VE_VST3_API attached(void* parent, FIDString type) = 0;
    virtual tresult VE_VST3_API removed() = 0;
    virtual tresult VE_VST3_API onWheel(float distance) = 0;
    virtual tresult VE_VST3_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VE_VST3_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VE_VST3_API getSize(ViewRect* size) = 0;
    virtual tresult VE_VST3_API onSize(ViewRect* newSize) = 0;
    virtual tresult VE_VST3_API onFocus(TBool state) = 0;
    virtual tresult VE_VST3_API setFrame(IPlugFrame* frame) = 0;
    virtual tresult VE_VST3_API canResize() = 0;
    // The rectangle is passed by non-const pointer, so the view can adjust the proposed size in
    // place.
    virtual tresult VE_VST3_API checkSizeConstraint(ViewRect* rect) = 0;
};
constexpr Uid kIPlugViewIid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

class IPlugFrame : public FUnknown {
  public:
    // Called by the view on its host's frame, the opposite direction from IPlugView::onSize.
    virtual tresult VE_VST3_API resizeView(IPlugView* view, ViewRect* newSize) = 0;
};
constexpr Uid kIPlugFrameIid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

class IPlugViewContentScaleSupport : public FUnknown {
  public:
    virtual tresult VE_VST3_API setContentScaleFactor(float factor) = 0;
};
constexpr Uid kIPlugViewContentScaleSupportIid = makeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

// The Linux run loop a host offers through its IPlugFrame.
using FileDescriptor = int;
class IEventHandler : public FUnknown {
  public:
    virtual void VE_VST3_API onFDIsSet(FileDescriptor fd) = 0;
};
constexpr Uid kIEventHandlerIid = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

class ITimerHandler : public FUnknown {
  public:
    virtual void VE_VST3_API onTimer() = 0;
};
constexpr Uid kITimerHandlerIid = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

class IRunLoop : public FUnknown {
  public:
    virtual tresult VE_VST3_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    // Takes no descriptor, so a handler registered for two of them cannot name which one to drop;
    // use one handler object for each descriptor that must be removed separately.
    virtual tresult VE_VST3_API unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult VE_VST3_API registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
    // Must be called before the handler is destroyed, or the run loop would go on calling a
    // pointer to a dead object.
    virtual tresult VE_VST3_API unregisterTimer(ITimerHandler* handler) = 0;
};
constexpr Uid kIRunLoopIid = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

// -------------------------------------------------------------------- host
class IHostApplication : public FUnknown {
  public:
    virtual tresult VE_VST3_API getName(String128 name) = 0;
    // The IDs are non-const here, unlike in IPluginFactory::createInstance, so the bytes of a
    // constexpr Uid cannot be passed directly; copy them into a local TUID first.
    virtual tresult VE_VST3_API createInstance(TUID cid, TUID iid, void** obj) = 0;
};
constexpr Uid kIHostApplicationIid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

// ------------------------------------------------------------ layout facts
static_assert(sizeof(char16) == 2);
// 64 + 256 + 128 + 4 = 452: arrays of char need no padding before the flags.
static_assert(sizeof(PFactoryInfo) == 452);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, subCategories) == 120 &&
              offsetof(PClassInfo2, sdkVersion) == 376);
// The wide name adds 64 bytes, moving classFlags from 116 to 180; each later UTF-16 text takes 128
// bytes, giving 312, 440 and 568 and a total of 696.
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, sdkVersion) == 568);
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, busType) == 268);
static_assert(sizeof(RoutingInfo) == 12);
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260);
static_assert(sizeof(ViewRect) == 16);
static_assert(sizeof(Chord) == 4 && sizeof(FrameRate) == 8);
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, tempo) == 72 &&
              offsetof(ProcessContext, chord) == 88 && offsetof(ProcessContext, frameRate) == 96 &&
              offsetof(ProcessContext, samplesToNextClock) == 104);
// Structures holding pointers change with the pointer size, so the first condition makes this
// check pass trivially when pointers are not eight bytes.
static_assert(sizeof(void*) != 8 ||
              (sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
               offsetof(AudioBusBuffers, channelBuffers32) == 16));
// Five integers take 20 bytes, padded to 24 before the first pointer; eight pointers of eight
// bytes then end at 80. With four-byte pointers `inputs` would sit at 20.
static_assert(sizeof(void*) != 8 || (sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
                                     offsetof(ProcessData, processContext) == 72));
// One table pointer per interface, nothing else.
static_assert(sizeof(FUnknown) == sizeof(void*) && sizeof(IAudioProcessor) == sizeof(void*));

} // namespace vst3
