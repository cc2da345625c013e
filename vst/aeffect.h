// VST 2 binary interface: the records, function types and constants that a
// host and a plug-in exchange. Written from the published layout facts; every
// offset is checked below for the 64-bit and 32-bit targets.
#pragma once

#include "contract/four_char_code.h"

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows the calling convention is part of a function's type and decides who cleans up
// the stack, so it is spelled out here instead of being left to a compiler switch. Both sides must
// agree on it, or the stack is corrupted at the first call. The other targets use the platform's
// default convention, so there the macro is empty.
#define VST_CALLBACK __cdecl
#else
#define VST_CALLBACK
#endif

using VstInt32 = int32_t;
using VstInt16 = int16_t;
using VstIntPtr = intptr_t; // pointer-sized on every target, also Win64 where long is 4 bytes

// The function types below take AEffect pointers and the record in turn stores those function
// types, so the name has to exist before either is complete.
struct AEffect;

using audioMasterCallback = VstIntPtr(VST_CALLBACK*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                     VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr(VST_CALLBACK*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                       VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void(VST_CALLBACK*)(AEffect* effect, float** inputs, float** outputs,
                                               VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void(VST_CALLBACK*)(AEffect* effect, double** inputs, double** outputs,
                                                     VstInt32 sampleFrames);
using AEffectSetParameterProc = void(VST_CALLBACK*)(AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float(VST_CALLBACK*)(AEffect* effect, VstInt32 index);
using VstPluginMainProc = AEffect*(VST_CALLBACK*)(audioMasterCallback host);

// Value the first field of a record must hold; AudioEffect::fromAeffect rejects a record with any
// other value.
constexpr VstInt32 kEffectMagic = fourCharCode("VstP");

// Field order and widths are the binary contract: host and plug-in are compiled separately and
// find each field by offset alone. No packing is requested, so natural alignment supplies the
// gaps. Inserting, reordering or resizing a field shifts everything behind it, and the checks at
// the end of the header then stop the build.
struct AEffect {
    // Takes 4 bytes. With 8-byte pointers 4 bytes of padding follow, so dispatcher lands at 8;
    // with 4-byte pointers it follows directly at 4.
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process; // accumulating process (deprecated in later SDKs, still called by hosts)
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    // Mask of the effFlags bits. On 64-bit targets it ends at 60 and 4 bytes of padding bring
    // resvd1 to 64; on 32-bit targets there is no gap.
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    // AudioEffect stores its own this pointer here, and fromAeffect casts it straight back to
    // AudioEffect*. Storing a pointer of another type would break that cast.
    void* object; // plug-in private
    void* user;   // host private
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    // The AudioEffect constructor does not assign this, so it stays null there unless a derived
    // class fills it in.
    AEffectProcessDoubleProc processDoubleReplacing;
    // Pads the record to its full size on both targets: 136 + 56 = 192 with 8-byte pointers and 88
    // + 56 = 144 with 4-byte ones.
    char future[56];
};

// Single bits, combined with OR in AEffect::flags and switched one at a time by
// AudioEffect::setFlag. An effect with an editor and replacing processing has 1 | 16 = 17.
enum : VstInt32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes (host -> plug-in).
enum : VstInt32 {
    // The numbers are what crosses the binary boundary, so they must not be renumbered. Which of
    // index, value, ptr and opt carries the argument differs per opcode; the two dispatcher
    // methods show the mapping for those they handle.
    effOpen = 0,
    // Last call for an effect: the dispatcher entry in audioeffect.cpp deletes the object after
    // handling it.
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    // The rate travels in opt because it is a float, while the block size of the next opcode
    // travels in value.
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    // A nonzero value leads to resume(), zero to suspend().
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditDraw = 16,
    effEditMouse = 17,
    effEditKey = 18,
    effEditIdle = 19,
    effEditTop = 20,
    effEditSleep = 21,
    effIdentify = 22,
    // ptr is the address of a pointer that the effect sets to its data, and the return value comes
    // from getChunk. A nonzero index asks for a single preset. effSetChunk instead passes the data
    // itself in ptr and its byte size in value.
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetNumProgramCategories = 28,
    effGetProgramNameIndexed = 29,
    effCopyProgram = 30,
    effConnectInput = 31,
    effConnectOutput = 32,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetCurrentPosition = 36,
    effGetDestinationBuffer = 37,
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,
    effSetBlockSizeAndSampleRate = 43,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetErrorText = 46,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetIcon = 54,
    effSetViewPosition = 55,
    effGetParameterProperties = 56,
    effKeysRequired = 57,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Host opcodes (plug-in -> host).
enum : VstInt32 {
    // These numbers overlap the dispatcher opcodes: 0 is audioMasterAutomate here but effOpen
    // there. Only the direction of the call tells them apart, and since both enums are unscoped
    // integers the compiler does not catch a mix-up.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// Bits for VstPinProperties::flags, so an active stereo pin has 1 | 2 = 3.
enum : VstInt32 { kVstPinIsActive = 1, kVstPinIsStereo = 2, kVstPinUseSpeaker = 4 };

enum : VstInt32 { kPlugCategUnknown = 0, kPlugCategEffect = 1 };

// Sizes of the text fields that hosts hand over (hosts usually give more).
enum : VstInt32 {
    // The text opcodes pass only a pointer, never a buffer size, so the method that writes the
    // text has to keep within these limits itself.
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32,
    kVstMaxLabelLen = 64,
    kVstMaxShortLabelLen = 8,
};

// Holds no pointers, so its layout is the same on both targets: 64 + 4 + 4 + 8 + 48 = 128 bytes.
struct VstPinProperties {
    char label[64];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[8];
    char future[48];
};

// The order is top, left, bottom, right, which matters for positional initialisation: {0, 0, 300,
// 400} is 300 high and 400 wide.
struct ERect {
    VstInt16 top, left, bottom, right;
};

// Four 4-byte fields and 16 data bytes give 32 bytes on either target.
struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

// Header of a list whose real length is numEvents. The array bound of 2 is only the declared
// minimum, so sizeof does not measure a longer list, and a reader must loop by numEvents.
struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

// effEditKeyDown / effEditKeyUp: value holds one of these virtual keys.
enum : VstInt32 { VKEY_LEFT = 11, VKEY_UP = 12, VKEY_RIGHT = 13, VKEY_DOWN = 14 };
// effEditKeyDown / effEditKeyUp: opt holds a mask of these.
enum : VstInt32 { MODIFIER_SHIFT = 1, MODIFIER_ALTERNATE = 2, MODIFIER_COMMAND = 4, MODIFIER_CONTROL = 8 };

#if INTPTR_MAX == INT64_MAX
// The size check catches a change at the tail, and the offset checks catch fields that move or
// swap while the total stays the same.
static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, realQualities) == 84);
static_assert(offsetof(AEffect, offQualities) == 88);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);
// 4 bytes of count, 4 of padding, 8 reserved and two 8-byte pointers make 32.
static_assert(sizeof(VstEvents) == 32 && offsetof(VstEvents, events) == 16);
#elif INTPTR_MAX == INT32_MAX
// The same record with 4-byte pointers and VstIntPtr; here every field follows the previous one
// without padding.
static_assert(sizeof(AEffect) == 144);
static_assert(offsetof(AEffect, dispatcher) == 4);
static_assert(offsetof(AEffect, process) == 8);
static_assert(offsetof(AEffect, setParameter) == 12);
static_assert(offsetof(AEffect, getParameter) == 16);
static_assert(offsetof(AEffect, numPrograms) == 20);
static_assert(offsetof(AEffect, numParams) == 24);
static_assert(offsetof(AEffect, numInputs) == 28);
static_assert(offsetof(AEffect, numOutputs) == 32);
static_assert(offsetof(AEffect, flags) == 36);
static_assert(offsetof(AEffect, resvd1) == 40);
static_assert(offsetof(AEffect, resvd2) == 44);
static_assert(offsetof(AEffect, initialDelay) == 48);
static_assert(offsetof(AEffect, realQualities) == 52);
static_assert(offsetof(AEffect, offQualities) == 56);
static_assert(offsetof(AEffect, ioRatio) == 60);
static_assert(offsetof(AEffect, object) == 64);
static_assert(offsetof(AEffect, user) == 68);
static_assert(offsetof(AEffect, uniqueID) == 72);
static_assert(offsetof(AEffect, version) == 76);
static_assert(offsetof(AEffect, processReplacing) == 80);
static_assert(offsetof(AEffect, processDoubleReplacing) == 84);
static_assert(offsetof(AEffect, future) == 88);
static_assert(sizeof(VstEvents) == 16 && offsetof(VstEvents, events) == 8);
#else
#error "unsupported pointer width"
#endif
// These two records have no pointer-sized members, so one set of numbers serves both targets and
// stands outside the conditional.
static_assert(sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, arrangementType) == 68);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(offsetof(VstPinProperties, future) == 80);
static_assert(sizeof(ERect) == 8 && offsetof(ERect, left) == 2 && offsetof(ERect, bottom) == 4 &&
              offsetof(ERect, right) == 6);
