// The editor base of the toolkit: an AEffEditor (the host's editor
// interface) that owns a CFrame while open. It keeps the effect, the editor
// rectangle, the frame, an update flag, the time of the last idle-hook pass
// and the flag that the idle hook is running.
//
// A derived editor:
//  - sets `rect` (top, left, bottom, right) in its constructor;
//  - in open(parent): calls AEffGUIEditor::open(parent), then creates
//    `frame = new CFrame(CRect(0, 0, width, height), parent, this)`, sets the
//    frame's background, adds its controls and returns true;
//  - in close(): destroys the frame (AEffGUIEditor::close() does it);
//  - in idle(): does its own periodic work, then calls AEffGUIEditor::idle(),
//    which repaints what changed (unless the idle hook is running).
// Controls call the idle hook (CFrame::doIdleStuff -> doIdleStuff()) once per
// pass of their modal drag loops; it runs the editor's idle() at most every
// kIdleRate milliseconds, so meters and ticks go on during a drag.
#pragma once

#include "toolkit/CFrame.h"
#include "vst/audioeffect.h"

#include <atomic>
#include <cstdint>

class AEffGUIEditor : public AEffEditor {
public:
    // Pace of the idle hook: the editor's idle runs at most this often (ms)
    // from inside a drag loop.
    static constexpr uint32_t kIdleRate = 100;

    // Registers the editor with `effect` (setEditor) and notes the time.
    explicit AEffGUIEditor(AudioEffect* effect);
    // Destroys the frame if it is still open.
    ~AEffGUIEditor() override;

    // Hands out the editor rectangle; true.
    bool getRect(ERect** outRect) override;
    // Remembers the parent window; true. Derived editors create the frame.
    bool open(void* parentWindow) override;
    // Destroys the frame with its controls.
    void close() override;
    // Unless the idle hook is running: clears a set update flag and lets the
    // frame repaint every control that needs it (and handle window events).
    void idle() override;

    // A parameter change or meter value for the editor's controls (index a
    // parameter index, or a negative meter number). The base does nothing.
    void setParameter(VstInt32 index, float value) override;
    // To the effect: the host's begin-edit / end-edit around a gesture.
    virtual void beginEdit(VstInt32 index);
    virtual void endEdit(VstInt32 index);

    // The idle hook (see above).
    void doIdleStuff();
    // The toolkit clock (toolkit::ticks), in milliseconds.
    uint32_t getTicks() const;

    CFrame* getFrame() const { return frame; }
    const ERect& getEditorRect() const { return rect; }
    bool isIdleHookRunning() const { return inIdleStuff; }
    // Asks for a repaint pass at the next idle; callable from any thread.
    void setUpdateFlag() { updateFlag.store(true, std::memory_order_relaxed); }
    bool getUpdateFlag() const { return updateFlag.load(std::memory_order_relaxed); }

protected:
    ERect rect{};
    CFrame* frame = nullptr;
    std::atomic<bool> updateFlag{false};
    uint32_t lastTicks = 0; // toolkit clock at the last idle-hook pass that ran idle()
    bool inIdleStuff = false;
};
