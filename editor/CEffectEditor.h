// The plug-in's editor: the bitmap panel with the 82 controls of the layout
// table, and the go-between of the controls and the plug-in. Values travel by
// tag: a control's change goes to the plug-in's PanelController as an
// automated parameter change (tags 0..38); a parameter change or a meter
// value (negative tag) comes back through setParameter to every control with
// that tag. The panel knows no plug-in format: each format's adapter brings
// its controller and wraps the panel in its own editor interface. Between host calls,
// idle moves the hover highlight, drives the 100 ms tick of the peak lights,
// repaints what changed and polls the arrow keys.
//
// Threads: open, close and idle run on the host's GUI thread; the idle pass
// and valueChanged run there too, or, in a host that does not idle the
// editor, on the backend's fallback thread (one pass at a time, never both:
// see GUIEditor); setParameter also runs on the audio thread (the meter
// delivery) and on the host's automation thread. setParameter only stores values and sets the
// update flag, and close waits until no setParameter is inside the controls
// before it destroys them, so nothing is locked and nothing is freed under a
// running fan-out.
#pragma once

#include "editor/CEditorControl.h"
#include "editor/layout.h"
#include "editor/panel_controller.h"
#include "toolkit/CControl.h"
#include "toolkit/GUIEditor.h"

#include <atomic>
#include <cstdint>

class CBitmap;

class CEffectEditor : public GUIEditor, public CControlListener {
  public:
    // The panel for a plug-in reached through `controller` (not owned; it
    // outlives the editor; nullptr: changes go nowhere). The editor
    // rectangle is the size of bitmap 101 (read from its header; the twelve
    // panel bitmaps are decoded at the first open). The panel is driven by
    // the host's idle calls only until the adapter allows the fallback
    // (setSelfIdleAllowed).
    explicit CEffectEditor(PanelController* controller);
    ~CEffectEditor() override;

    // Builds the panel in `parentWindow`: the frame with bitmap 101 as its
    // background and one control per layout row, each with the effect's
    // current value (parameter tags) or the row's first value (meters).
    // Answers false, with nothing left open, when the frame's window cannot
    // be made or a control cannot be built.
    bool open(void* parentWindow) override;
    // Destroys the frame and its controls.
    void close() override;
    // The periodic work, from the host's idle calls, the idle hook of drag
    // loops or, for hosts that never idle, the backend's fallback (see
    // GUIEditor); does nothing while the editor is not open.
    void idlePass() override;

    // The panel's scale (see editor/panel_scale.h): device pixels per panel
    // pixel, 1 .. 2. GUI thread only.
    bool setScale(double factor);
    double getScale() const { return scale; }

    // Sets the value of every control whose row has tag `index` (a parameter
    // index or a negative meter number) and asks for a repaint. Any thread.
    void setParameter(int32_t index, float value) override;
    // A user change of `control`: tags 0..38 go to the effect as automated
    // changes, negative tags to setParameter; with a context, every control
    // of the tag redraws in it.
    void valueChanged(CDrawContext* context, CControl* control) override;
    // A control's gesture starts or ends: to the controller.
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;

    // --- state, for tests and tools
    bool isOpened() const { return opened.load(std::memory_order_acquire); }
    // A closed editor ignores meter values (see setParameter).
    bool wantsMeterValues() const { return opened.load(std::memory_order_relaxed); }
    // The control of layout row `row` while open, else nullptr.
    CEditorControl* getControl(int row) const;
    // Bitmap slot n (1..12: resource 100 + n) once the panel has been
    // opened; before that, slot 0 and others: nullptr. The slot holds its
    // image only while the panel is open.
    CBitmap* getBitmap(int slot) const;
    int32_t getHoveredIndex() const { return hoveredIndex; }
    int32_t getPreviousHoveredIndex() const { return previousHoveredIndex; }
    uint32_t getLastTickTime() const { return lastTickTime; }

  protected:
    // Makes the control of one layout row (nullptr when it cannot). Tests
    // replace it to fail or to throw at a chosen row.
    virtual CEditorControl* makeControl(const LayoutRow& row);

  private:
    void showError(const char* text);
    // Shows `text` and then, if the error being handled carries a text, that.
    void showCaughtError(const char* text);
    // The editor rectangle from the background bitmap's header, at the scale.
    void takePanelSize();
    // Builds the open panel again at the current scale.
    bool rebuildAtScale();
    void destroyPanel();
    // Makes the bitmap slots not made yet and has each hold its image.
    void loadBitmaps();
    // Gives back every slot's image (the slots stay, with their sizes).
    void unloadBitmaps();

    // The steps of idlePass, in their order.
    // 1. The 100 ms tick: true on a tick pass.
    bool takeTick();
    // 2. (focus) 3. The hover search: moves hover and highlight to the
    // control under the pointer.
    void searchHover(bool focus);
    // The first control in table order whose mouseable area holds `where`
    // (edges included), or -1.
    int32_t controlAt(CPoint where) const;
    // 4. The tick of every control that wants it (the peak lights).
    void tickControls();
    // 5. The toolkit's repaint, under its own guard.
    void repaint();
    // 6. The held arrow keys to the hovered control, under its own guard.
    void pollArrowKeys();

    PanelController* controller = nullptr; // nullptr: changes go nowhere
    std::atomic<CEditorControl*> controls[kControlCount] = {};
    CBitmap* bitmaps[kPanelBitmapSlots] = {};
    double scale = 1.0;
    int32_t panelWidth = 0; // the background's size: the panel in panel pixels
    int32_t panelHeight = 0;
    bool scaleChangePending = false; // asked for during a drag
    int32_t previousHoveredIndex = -1;
    int32_t hoveredIndex = -1;
    uint32_t lastTickTime = 0;
    std::atomic<bool> opened{false};
    // setParameter calls inside the controls right now (see close).
    std::atomic<int32_t> fanOutsRunning{0};
};
