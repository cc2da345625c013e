// A toolkit test bench without a display: an effect whose host callback
// records begin-edit and end-edit, an editor on the toolkit base that opens a
// frame in the headless backend, the scripted user that plays the person at
// the mouse, and a listener that records valueChanged the way the editor
// handles it (redraw-if-changed in the gesture's context).
#pragma once

#include "toolkit/AEffGUIEditor.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CControl.h"
#include "toolkit/CFrame.h"
#include "toolkit/headless/ScriptedUser.h"
#include "vst/audioeffect.h"

#include <functional>
#include <utility>
#include <vector>

namespace bench {

struct HostEdit {
    VstInt32 opcode; // audioMasterBeginEdit or audioMasterEndEdit
    VstInt32 index;
    bool operator==(const HostEdit&) const = default;
};

inline std::vector<HostEdit>& hostEdits() {
    static std::vector<HostEdit> edits;
    return edits;
}

inline VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float) {
    if (opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit)
        hostEdits().push_back({opcode, index});
    if (opcode == audioMasterVersion)
        return 2400;
    return 1;
}

class TestEffect : public AudioEffectX {
  public:
    TestEffect() : AudioEffectX(&recordingHost, 1, 39) { hostEdits().clear(); }
};

// Opens a frame of width x height in the parent window it is given (the
// ScriptedUser) and counts its idle passes.
class TestEditor : public AEffGUIEditor {
  public:
    TestEditor(AudioEffect* effect, int16_t width, int16_t height) : AEffGUIEditor(effect) {
        rect = {0, 0, height, width};
    }
    bool open(void* parent) override {
        AEffGUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, rect.right, rect.bottom), parent, this);
        startSelfIdle();
        return frame->isOpen();
    }
    void idlePass() override {
        ++idleCalls;
        if (duringPass)
            duringPass();
        AEffGUIEditor::idlePass();
    }
    int idleCalls = 0;
    // Runs inside every idle pass.
    std::function<void()> duringPass;
};

struct Change {
    int32_t tag;
    float value;
    bool withContext;
    bool operator==(const Change&) const = default;
};

class RecordingListener : public CControlListener {
  public:
    void valueChanged(CDrawContext* context, CControl* control) override {
        changes.push_back({control->getTag(), control->getValue(), context != nullptr});
        if (context)
            control->update(context);
    }
    std::vector<Change> changes;
};

// Effect, editor (owned by the effect), user and an open frame.
struct Bench {
    headless::ScriptedUser user;
    TestEffect effect;
    TestEditor* editor;
    CFrame* frame;
    RecordingListener listener;

    explicit Bench(int16_t width = 200, int16_t height = 100)
        : editor(new TestEditor(&effect, width, height)) {
        editor->open(&user);
        frame = editor->getFrame();
    }
    headless::HeadlessBackend& backend() { return *headless::backendOf(*frame); }
    uint32_t pixel(int32_t x, int32_t y) { return backend().pixel(x, y); }
};

// A strip of `frames` frames of w x h, frame i filled with stripColour(i).
inline uint32_t stripColour(int frame) {
    return 0x100000u * uint32_t(frame + 1) + 0x000301u * uint32_t(frame);
}
inline CBitmap* makeStrip(int32_t w, int32_t h, int frames) {
    auto* b = new CBitmap(w, h * frames);
    for (int f = 0; f < frames; ++f)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                b->setPixel(x, f * h + y, stripColour(f));
    return b;
}
inline CBitmap* makeFilled(int32_t w, int32_t h, uint32_t colour) {
    auto* b = new CBitmap(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b->setPixel(x, y, colour);
    return b;
}

// The strip frame shown at (x, y): the index whose colour is there, or -1.
inline int frameAt(uint32_t pixel, int frames) {
    for (int f = 0; f < frames; ++f)
        if (stripColour(f) == pixel)
            return f;
    return -1;
}

} // namespace bench
