// A toolkit test bench without a display: an editor on the toolkit base that
// records begin-edit and end-edit and opens a frame in the headless backend, the scripted user that plays the
// person at the mouse, and a listener that records valueChanged the way the editor handles it
// (redraw-if-changed in the gesture's context).
#pragma once

#include "toolkit/CBitmap.h"
#include "toolkit/CControl.h"
#include "toolkit/CFrame.h"
#include "toolkit/GUIEditor.h"
#include "toolkit/headless/ScriptedUser.h"

#include <functional>
#include <utility>
#include <vector>

namespace bench {

enum EditCall : int32_t { kBeginEdit, kEndEdit };

struct HostEdit {
    EditCall call;
    int32_t index;
    bool operator==(const HostEdit&) const = default;
};

inline std::vector<HostEdit>& hostEdits() {
    static std::vector<HostEdit> edits;
    return edits;
}

// Opens a frame of width x height in the parent window it is given (the
// ScriptedUser), counts its idle passes and records the edits of its controls.
class TestEditor : public GUIEditor {
  public:
    TestEditor(int32_t width, int32_t height) {
        rect = CRect(0, 0, width, height);
        hostEdits().clear();
    }
    bool open(void* parent) override {
        GUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, rect.right, rect.bottom), parent, this);
        startSelfIdle();
        return frame->isOpen();
    }
    void idlePass() override {
        ++idleCalls;
        if (duringPass)
            duringPass();
        GUIEditor::idlePass();
    }
    void beginEdit(int32_t index) override { hostEdits().push_back({kBeginEdit, index}); }
    void endEdit(int32_t index) override { hostEdits().push_back({kEndEdit, index}); }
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

// Editor, user and an open frame.
struct Bench {
    headless::ScriptedUser user;
    TestEditor* editor;
    CFrame* frame;
    RecordingListener listener;

    explicit Bench(int32_t width = 200, int32_t height = 100) : editor(new TestEditor(width, height)) {
        editor->open(&user);
        frame = editor->getFrame();
    }
    ~Bench() { delete editor; }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;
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
