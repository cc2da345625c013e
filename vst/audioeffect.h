// Base classes of a VST 2 effect: AudioEffect owns the AEffect record that the
// host sees, routes the host's dispatcher opcodes to virtual operations and
// wraps the host callback; AudioEffectX adds the 2.x operations; AEffEditor is
// the editor interface the dispatcher's editor opcodes reach.
//
// Only this layer knows the AEffect record and the opcodes. An effect derives
// from AudioEffectX and overrides the operations it answers itself.
#pragma once

#include "vst/aeffect.h"

class AudioEffect;

// A key as the host reports it with effEditKeyDown / effEditKeyUp.
struct VstKeyCode {
    VstInt32 character;     // ASCII character, 0 if none
    unsigned char virt;     // VKEY_* code, 0 if none
    unsigned char modifier; // MODIFIER_* mask
};

class AEffEditor {
  public:
    explicit AEffEditor(AudioEffect* effect) : effect(effect) {}
    virtual ~AEffEditor() = default;

    // effEditGetRect: stores a pointer to the editor's own rectangle.
    virtual bool getRect(ERect** rect) {
        (void)rect;
        return false;
    }
    // effEditOpen with the host's parent window (X11 Window id or HWND).
    virtual bool open(void* parentWindow) {
        systemWindow = parentWindow;
        return false;
    }
    // effEditClose.
    virtual void close() { systemWindow = nullptr; }
    // effEditIdle.
    virtual void idle() {}
    // effEditKeyDown / effEditKeyUp: true when the key was used.
    virtual bool onKeyDown(VstKeyCode& key) {
        (void)key;
        return false;
    }
    virtual bool onKeyUp(VstKeyCode& key) {
        (void)key;
        return false;
    }
    // effSetEditKnobMode: 0 circular, 1 circular relative, 2 linear.
    virtual bool setKnobMode(VstInt32 mode) {
        (void)mode;
        return false;
    }
    // A parameter value (index 0 or more) or a meter value (negative index)
    // from the effect; may be called from the audio thread.
    virtual void setParameter(VstInt32 index, float value) {
        (void)index;
        (void)value;
    }
    // Whether meter values should reach setParameter now; may be called from
    // the audio thread. An editor that ignores them while closed says so.
    virtual bool wantsMeterValues() const { return true; }
    // The host's content scale (contract/content_scale.h): true when the
    // editor shows itself at it.
    virtual bool setContentScale(float scale) {
        (void)scale;
        return false;
    }

    AudioEffect* getEffect() const { return effect; }
    void* getSystemWindow() const { return systemWindow; }

  protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};

class AudioEffect {
  public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();

    AEffect* getAeffect() { return &cEffect; }
    // The effect behind an AEffect record handed out by getAeffect().
    static AudioEffect* fromAeffect(AEffect* e);

    // --- configuration used by derived constructors
    void setNumInputs(VstInt32 n) { cEffect.numInputs = n; }
    void setNumOutputs(VstInt32 n) { cEffect.numOutputs = n; }
    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    void hasEditor(bool state = true) { setFlag(effFlagsHasEditor, state); }
    void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }
    void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }

    // The editor is owned by the effect from here on and destroyed with it.
    void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() const { return editor; }

    // --- host callback wrappers
    audioMasterCallback getAudioMaster() const { return audioMaster; }
    VstInt32 getOutputLatency();    // audioMasterGetOutputLatency, 0 without a host
    bool beginEdit(VstInt32 index); // audioMasterBeginEdit
    bool endEdit(VstInt32 index);   // audioMasterEndEdit

    // --- parameters
    virtual void setParameter(VstInt32 index, float value) {
        (void)index;
        (void)value;
    }
    virtual float getParameter(VstInt32 index) {
        (void)index;
        return 0.0f;
    }
    // Stores through setParameter, then tells the host (audioMasterAutomate).
    virtual void setParameterAutomated(VstInt32 index, float value);
    virtual void getParameterLabel(VstInt32 index, char* label) { (void)index, (void)label; }
    virtual void getParameterDisplay(VstInt32 index, char* text) { (void)index, (void)text; }
    virtual void getParameterName(VstInt32 index, char* text) { (void)index, (void)text; }

    // --- programs
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual void setProgramName(char* name) { (void)name; }
    virtual void getProgramName(char* name) {
        if (name)
            name[0] = 0;
    }
    virtual VstInt32 getChunk(void** data, bool isPreset) {
        (void)data, (void)isPreset;
        return 0;
    }
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) {
        (void)data, (void)byteSize, (void)isPreset;
        return 0;
    }

    // --- processing
    virtual void setSampleRate(float newRate) { sampleRate = newRate; }
    virtual void setBlockSize(VstInt32 newSize) { blockSize = newSize; }
    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }
    virtual void suspend() {}
    virtual void resume() {}
    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames) {
        (void)inputs, (void)outputs, (void)sampleFrames;
    }
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
        (void)inputs, (void)outputs, (void)sampleFrames;
    }

    // Routes one host opcode; AudioEffectX extends it.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

  protected:
    void setFlag(VstInt32 flag, bool state) {
        if (state)
            cEffect.flags |= flag;
        else
            cEffect.flags &= ~flag;
    }

    float sampleRate = 44100.0f;
    AEffEditor* editor = nullptr;
    audioMasterCallback audioMaster;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;
    VstInt32 blockSize = 1024;
    AEffect cEffect{};
};

class AudioEffectX : public AudioEffect {
  public:
    using AudioEffect::AudioEffect;

    virtual bool getEffectName(char* name) {
        (void)name;
        return false;
    }
    virtual bool getVendorString(char* text) {
        (void)text;
        return false;
    }
    virtual bool getProductString(char* text) {
        (void)text;
        return false;
    }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstInt32 canDo(char* text) {
        (void)text;
        return 0;
    }
    virtual VstInt32 processEvents(VstEvents* events) {
        (void)events;
        return 0;
    }
    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties) {
        (void)index, (void)properties;
        return false;
    }
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties) {
        (void)index, (void)properties;
        return false;
    }
    virtual bool canParameterBeAutomated(VstInt32 index) {
        (void)index;
        return true;
    }
    virtual bool string2parameter(VstInt32 index, char* text) {
        (void)index, (void)text;
        return false;
    }
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) {
        (void)category, (void)index, (void)text;
        return false;
    }
    virtual bool copyProgram(VstInt32 destination) {
        (void)destination;
        return false;
    }
    virtual VstInt32 getPlugCategory() { return kPlugCategUnknown; }
    virtual VstInt32 getGetTailSize() { return 0; }
    virtual VstInt32 getNumCategories() { return 1; }

    // audioMasterWantMidi; hosts of 2.x ignore it, older ones start sending events.
    void wantEvents(VstInt32 filter = 1);

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
};
