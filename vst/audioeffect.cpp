/*
 * Connects the C-style AEffect record to C++ virtual methods. A host call enters through one of
 * the free functions below, which recovers the AudioEffect from the record and forwards to a
 * virtual method, turning exceptions into a neutral result. Dispatcher calls reach
 * AudioEffectX::dispatcher first, which handles the 2.x opcodes and passes the rest to
 * AudioEffect::dispatcher. Calls the other way go through the audioMaster callback, which may be
 * null and is tested before each use. The record lives inside the effect object, so both end
 * together at effClose.
 */
#include "vst/audioeffect.h"

#include <cstring>

namespace {

// The five entry points of the AEffect record. They never let an exception
// reach the host.
VstIntPtr VST_CALLBACK dispatchThunk(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                     float opt) {
    AudioEffect* effect = AudioEffect::fromAeffect(e);
    // A missing or foreign record gets the same 0 as an opcode nobody handles.
    if (effect == nullptr)
        return 0;
    // effClose ends the effect once its own handling has returned. An effect
    // whose host may close it from inside a callback made during another
    // dispatcher call installs an entry of its own that defers this.
    if (opcode == effClose) {
        // An exception from the close handling is dropped here so that the delete below still
        // runs.
        try {
            effect->dispatcher(opcode, index, value, ptr, opt);
        } catch (...) {
        }
        // Requires an effect created with new. The virtual destructor runs the derived parts too,
        // and since e points into the object, neither e nor effect may be used after this line.
        delete effect;
        return 1;
    }
    try {
        return effect->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

// Returns nothing, so a failure is not reported to the host; output written before an exception
// stays in the buffers.
void VST_CALLBACK processThunk(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (AudioEffect* effect = AudioEffect::fromAeffect(e)) {
        try {
            effect->process(inputs, outputs, sampleFrames);
        } catch (...) {
        }
    }
}

void VST_CALLBACK processReplacingThunk(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (AudioEffect* effect = AudioEffect::fromAeffect(e)) {
        try {
            effect->processReplacing(inputs, outputs, sampleFrames);
        } catch (...) {
        }
    }
}

void VST_CALLBACK setParameterThunk(AEffect* e, VstInt32 index, float value) {
    if (AudioEffect* effect = AudioEffect::fromAeffect(e)) {
        try {
            effect->setParameter(index, value);
        } catch (...) {
        }
    }
}

float VST_CALLBACK getParameterThunk(AEffect* e, VstInt32 index) {
    if (AudioEffect* effect = AudioEffect::fromAeffect(e)) {
        try {
            return effect->getParameter(index);
        } catch (...) {
        }
    }
    // Reached for a rejected record and also after a caught exception.
    return 0.0f;
}

} // namespace

// cEffect is value-initialised, so fields not assigned here are zero or null. The values are
// defaults that derived constructors change through the setters. The program and parameter counts
// are kept twice, in the record for the host and in members for this class, and the two must stay
// equal.
AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchThunk;
    cEffect.process = processThunk;
    cEffect.setParameter = setParameterThunk;
    cEffect.getParameter = getParameterThunk;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    // The replacing entry is installed below, but its flag stays off until the derived class calls
    // canProcessReplacing().
    cEffect.flags = 0;
    cEffect.ioRatio = 1.0f;
    // Inside this constructor this is already an AudioEffect*, exactly the type fromAeffect casts
    // back to.
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode("NoEf");
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingThunk;
}

// The derived parts of the effect are already destroyed when this runs, so an editor's destructor
// must not rely on them through its effect pointer.
AudioEffect::~AudioEffect() {
    delete editor;
    editor = nullptr;
}

AudioEffect* AudioEffect::fromAeffect(AEffect* e) {
    // The null test has to come first, because reading magic dereferences the record.
    if (e == nullptr || e->magic != kEffectMagic)
        return nullptr;
    return static_cast<AudioEffect*>(e->object);
}

// Keeps pointer and flag in step: passing null also clears effFlagsHasEditor, so the host is not
// told of an editor that is absent.
void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    hasEditor(editor != nullptr);
}

VstInt32 AudioEffect::getOutputLatency() {
    if (audioMaster == nullptr)
        return 0;
    return static_cast<VstInt32>(audioMaster(&cEffect, audioMasterGetOutputLatency, 0, 0, nullptr, 0.0f));
}

// False means either that there is no host callback or that the host answered 0.
bool AudioEffect::beginEdit(VstInt32 index) {
    return audioMaster != nullptr &&
           audioMaster(&cEffect, audioMasterBeginEdit, index, 0, nullptr, 0.0f) != 0;
}

bool AudioEffect::endEdit(VstInt32 index) {
    return audioMaster != nullptr && audioMaster(&cEffect, audioMasterEndEdit, index, 0, nullptr, 0.0f) != 0;
}

// The new value is stored before the host hears of it, so a host that reads the parameter back
// during the callback gets the new value.
void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    if (audioMaster != nullptr)
        audioMaster(&cEffect, audioMasterAutomate, index, 0, nullptr, value);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen:
    // Nothing to do at this level; the deletion belongs to dispatchThunk, after this call has
    // returned.
    case effClose:
        return 0;
    case effSetProgram:
        // With 16 programs only 0 to 15 pass. The test is made on the pointer-sized value before
        // narrowing; otherwise 4294967296 on a 64-bit target would shrink to 0 and select the
        // first program.
        if (value >= 0 && value < numPrograms)
            setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (text)
            setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text)
            getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text)
            getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text)
            getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text)
            getParameterName(index, text);
        return 0;
    case effGetVu:
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        if (value != 0)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        // The editor's bool becomes 1 or 0 for the host. Both the editor and the place to store
        // the rectangle pointer must exist.
        return editor && ptr ? editor->getRect(static_cast<ERect**>(ptr)) : 0;
    case effEditOpen:
        return editor ? editor->open(ptr) : 0;
    case effEditClose:
        if (editor)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor)
            editor->idle();
        return 0;
    case effGetChunk:
        // index is used as the preset switch here, not as a position.
        return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
        return ptr ? setChunk(ptr, static_cast<VstInt32>(value), index != 0) : 0;
    default:
        return 0;
    }
}

// The filter travels in the value argument, and index stays 0.
void AudioEffectX::wantEvents(VstInt32 filter) {
    if (audioMaster != nullptr)
        audioMaster(&cEffect, audioMasterWantMidi, 0, filter, nullptr, 0.0f);
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effProcessEvents:
        return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        return text ? string2parameter(index, text) : 0;
    case effGetNumProgramCategories:
        return getNumCategories();
    case effGetProgramNameIndexed:
        // The category arrives in value and the program number in index, so the arguments are
        // passed on in swapped order.
        return text ? getProgramNameIndexed(static_cast<VstInt32>(value), index, text) : 0;
    case effCopyProgram:
        return copyProgram(index) ? 1 : 0;
    case effGetInputProperties:
        return ptr ? getInputProperties(index, static_cast<VstPinProperties*>(ptr)) : 0;
    case effGetOutputProperties:
        return ptr ? getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBlockSizeAndSampleRate:
        // Stored only; the effect is not told.
        blockSize = static_cast<VstInt32>(value);
        sampleRate = opt;
        return 0;
    case effGetEffectName:
        return text ? getEffectName(text) : 0;
    case effGetVendorString:
        return text ? getVendorString(text) : 0;
    case effGetProductString:
        return text ? getProductString(text) : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo:
        return text ? canDo(text) : 0;
    case effGetTailSize:
        return getGetTailSize();
    case effGetParameterProperties:
        return 0;
    case effKeysRequired:
        return 1;
    case effGetVstVersion:
        return 2200;
    case effIdentify:
        return fourCharCode("NvEf");
    case effEditKeyDown:
    case effEditKeyUp: {
        // Without an editor the key is reported as unused.
        if (editor == nullptr)
            return 0;
        // opt carries the modifier mask as a float; any other float (NaN,
        // negative, huge) would make the conversion undefined: no modifiers.
        const unsigned char modifiers = opt >= 0.0f && opt < 256.0f ? static_cast<unsigned char>(opt) : 0;
        // index supplies the character and the low 8 bits of value the virtual key. An opt of 5.0
        // becomes the mask 5, which is MODIFIER_SHIFT | MODIFIER_COMMAND.
        VstKeyCode key{index, static_cast<unsigned char>(value), modifiers};
        return (opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key)) ? 1 : 0;
    }
    case effSetEditKnobMode:
        return editor ? editor->setKnobMode(static_cast<VstInt32>(value)) : 0;
    default:
        // The qualified name calls the base version directly; an unqualified call would dispatch
        // back to this method and recurse without end.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}
