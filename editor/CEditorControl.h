// The base of every panel control: the toolkit's control plus what all
// panel controls share — a highlight and a foreground bitmap, an offset into
// a bitmap strip, a text offset, style flags, a value step rule with its step
// count, the highlighted and hovered states the editor drives, arrow-key
// stepping and an optional 100 ms tick.
#pragma once

#include "editor/ValueStepRule.h"
#include "toolkit/CControl.h"
#include "toolkit/geometry.h"

#include <cstdint>

class CBitmap;
class CFrame;
struct ControlDescriptor;
struct MeterRowPart;
struct RowPlace;
struct StripRowPart;

// One mouse drag of a control, from the press to the end of its loop. It
// marks the frame's drag active for as long as it lives (the editor's idle
// leaves the hover highlight where it is meanwhile) and, for a gesture that
// edits a parameter, sends begin-edit at the start and end-edit at the end.
//
// Every call a loop pass makes out of the control (valueChanged, the idle
// hook, begin-edit) may reach the host, and the host may close the panel
// there, or the window may go away. The loop asks open() after each such
// call and returns at once when it answers false; the frame and its controls
// stay valid until the loop has returned (CFrame::close), so asking is safe.
// A drag whose panel was closed sends no end-edit: the host ended it.
class ControlDrag {
  public:
    enum class Edit { kBracketed, kNone };
    ControlDrag(CFrame& frame, int32_t tag, Edit edit);
    ~ControlDrag();
    ControlDrag(const ControlDrag&) = delete;
    ControlDrag& operator=(const ControlDrag&) = delete;

    bool open() const;
    // The idle hook (CFrame::doIdleStuff); answers open() afterwards.
    bool idle();

  private:
    CFrame& frame;
    int32_t tag;
    bool bracketed;
};

// The editor's bitmaps: slot n (1..12) holds bitmap resource 100 + n; slot 0
// and any missing bitmap are null. Controls take their own references.
constexpr int kPanelBitmapSlots = 13;
CBitmap* panelBitmap(CBitmap* const* bitmaps, int32_t number);

// The control rectangle of a layout row (typed or numbered): (x, y, x +
// width, y + height), ordered so that left <= right and top <= bottom.
CRect rowRect(const RowPlace& row);
CRect rowRect(const ControlDescriptor& row);

// Everything a CEditorControl is built from; what a concrete class does not
// set stays empty, zero or false.
struct EditorControlSetup {
    CRect size;
    CControlListener* listener = nullptr;
    int32_t tag = 0;
    CBitmap* background = nullptr;
    CBitmap* highlightBitmap = nullptr;
    CBitmap* foregroundBitmap = nullptr;
    CPoint frameOffset;
    CPoint textOffset;
    bool transparentText = false;
    int32_t styleFlags = 0;
    float stepCount = 0.0f;
    bool wantsTick = false;

    EditorControlSetup withStepCount(float count) const {
        EditorControlSetup s = *this;
        s.stepCount = count;
        return s;
    }
    EditorControlSetup withStyleFlags(int32_t flags) const {
        EditorControlSetup s = *this;
        s.styleFlags = flags;
        return s;
    }
};

// The part of a setup that a layout row gives every control drawn from a
// strip with a listener (knobs, switches, buttons): rectangle, listener, tag,
// background and highlight bitmaps, and the offset into the bitmap strip.
EditorControlSetup rowSetup(const StripRowPart& row, CControlListener* listener, CBitmap* const* bitmaps);

// The part of a setup that a layout row gives every meter and light:
// rectangle, tag, background bitmap and style flags; no listener.
EditorControlSetup meterSetup(const MeterRowPart& row, CBitmap* const* bitmaps);

class CEditorControl : public CControl {
  public:
    // Takes a reference on every non-null bitmap of `setup`.
    explicit CEditorControl(const EditorControlSetup& setup);
    ~CEditorControl() override;

    // An arrow key (kKeyLeft ...) held while the pointer rests on the control.
    virtual void arrowKey(int32_t key);
    // Highlight: set when the pointer is on a control with the same tag.
    virtual void highlightOn();
    virtual void highlightOff();
    // Hover: set on the control under the pointer (marks dirty every call).
    virtual void hoverEnter();
    virtual void hoverLeave();
    // Every 100 ms from the editor's idle, for controls that want ticks.
    virtual void tick();

    // One step of size d (Part of every arrow key and display drag): through
    // the step rule (rule 0 when none is set), then clamped to 0..1. With a
    // step count of 0 nothing changes.
    void step(float d);

    // A press whose state is exactly the left button with Control is a reset
    // to the default value.
    static bool isDefaultResetPress(int32_t buttons);
    // The reset: for a tag of 0 or more whose value differs from the default,
    // the value becomes the default and the listener hears valueChanged.
    void resetToDefault(CDrawContext* context);
    // The start of a press that may become a drag: the frame the drag runs
    // in, or null when there is no frame or the press was a reset to the
    // default (done here).
    CFrame* frameForDrag(CDrawContext* context);
    // Tells the listener if the value differs from the value last drawn.
    void notifyIfChanged(CDrawContext* context);

    ValueStepRule getStepRule() const { return stepRule; }
    void setStepRule(ValueStepRule rule) { stepRule = rule; }
    float getStepCount() const { return stepCount; }
    void setStepCount(float count) { stepCount = count; }
    CBitmap* getHighlightBitmap() const { return highlightBitmap; }
    CBitmap* getForegroundBitmap() const { return foregroundBitmap; }
    CPoint getFrameOffset() const { return frameOffset; }
    CPoint getTextOffset() const { return textOffset; }
    void setTextOffset(CPoint p) { textOffset = p; }
    bool isTransparentText() const { return transparentText; }
    bool isHighlighted() const { return highlighted; }
    bool isHovered() const { return hovered; }
    int32_t getStyleFlags() const { return styleFlags; }
    bool getWantsTick() const { return wantsTick; }

  protected:
    // Arrow keys as knobs and displays take them: left and right two steps
    // down and up, down and up one step; the listener hears of a change.
    void stepByArrowKey(int32_t key);
    // The image to draw: the highlight bitmap while highlighted (if there is
    // one), otherwise the background.
    CBitmap* currentImage() const;
    // Copies a control-sized area from `image` at `source`, opaque.
    void copyFrame(CDrawContext* context, CBitmap* image, CPoint source);

    ValueStepRule stepRule = nullptr;
    CBitmap* highlightBitmap = nullptr;
    CBitmap* foregroundBitmap = nullptr;
    CPoint frameOffset;
    CPoint textOffset;
    bool transparentText = false;
    bool highlighted = false;
    bool hovered = false;
    int32_t styleFlags = 0;
    float stepCount = 0.0f;
    bool wantsTick = false;
};
