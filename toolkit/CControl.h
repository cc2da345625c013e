// The toolkit's control: a rectangle on a frame that holds a normalized
// value, with a tag, a listener that hears of the user's changes, a default
// value, a 0..1 range, a reference-counted background bitmap and a dirty
// state. A control needs a redraw when its value differs from the value it
// last drew or when it was marked dirty; the frame repaints such controls at
// its next idle.
#pragma once

#include "toolkit/geometry.h"

#include <atomic>
#include <cstdint>

class CBitmap;
class CControl;
class CDrawContext;
class CFrame;

class CControlListener {
  public:
    virtual ~CControlListener() = default;
    // The user changed `control`'s value. `context` is the draw context of the
    // mouse gesture, or nullptr when there is none (a key).
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};

class CControl {
  public:
    // `background` (may be null) gets one reference, given back on destruction.
    CControl(const CRect& size, CControlListener* listener = nullptr, int32_t tag = 0,
             CBitmap* background = nullptr);
    virtual ~CControl();

    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    // Paints the whole rectangle (opaque controls) in `context`. The default
    // copies the background bitmap from its top-left corner.
    virtual void draw(CDrawContext* context);
    // A button press at `where` (frame coordinates); the button state is the
    // frame's current one (context->getMouseButtons()). Default: nothing.
    virtual void mouse(CDrawContext* context, CPoint where);

    // The value setter. It stores without clamping and draws nothing; the
    // next repaint draws the new value. Safe to call from any thread.
    virtual void setValue(float newValue) { value.store(newValue, std::memory_order_relaxed); }
    float getValue() const { return value.load(std::memory_order_relaxed); }
    virtual void setDefaultValue(float v) { defaultValue = v; }
    float getDefaultValue() const { return defaultValue; }
    void setMin(float v) { minValue = v; }
    void setMax(float v) { maxValue = v; }
    float getMin() const { return minValue; }
    float getMax() const { return maxValue; }
    // Clamps the value into min..max.
    void bounceValue();

    // The value last drawn (recorded by markDrawn()).
    float getLastDrawnValue() const { return lastDrawnValue; }
    // Needs a redraw: marked dirty, or the value differs from the last drawn one.
    bool isDirty() const;
    // true: needs a redraw whatever the value; false: counts as drawn now.
    void setDirty(bool state = true);
    // Records that the current value is on screen (every draw ends with it).
    void markDrawn();
    // Redraws in `context` if the control needs it (redraw-if-changed);
    // answers whether it drew.
    bool update(CDrawContext* context);
    // Redraws now in the frame's own context (if the control is on a frame).
    void redraw();

    int32_t getTag() const { return tag; }
    void setTag(int32_t t) { tag = t; }
    CControlListener* getListener() const { return listener; }
    void setListener(CControlListener* l) { listener = l; }

    const CRect& getSize() const { return size; }
    void setSize(const CRect& r) { size = r; }
    int32_t getWidth() const { return size.width(); }
    int32_t getHeight() const { return size.height(); }
    // The area where the pointer finds the control (its size unless set).
    const CRect& getMouseableArea() const { return mouseableArea; }
    void setMouseableArea(const CRect& r) { mouseableArea = r; }
    bool getMouseEnabled() const { return mouseEnabled; }
    void setMouseEnabled(bool state) { mouseEnabled = state; }
    // A transparent control gets the frame's background painted under it
    // before each redraw; opaque ones (the default) paint every pixel.
    bool isTransparent() const { return transparent; }
    void setTransparency(bool state) { transparent = state; }

    CBitmap* getBackground() const { return background; }
    // Takes a reference on the new bitmap and gives back the old one.
    void setBackground(CBitmap* bitmap);

    // The frame the control was added to (set by CFrame::addView).
    CFrame* getFrame() const { return frame; }
    void setFrame(CFrame* f) { frame = f; }

    // Begin-edit / end-edit with the control's tag, through the frame and its
    // editor to the effect (the host's audioMasterBeginEdit / EndEdit).
    void beginEdit();
    void endEdit();

  protected:
    CRect size;
    CRect mouseableArea;
    CControlListener* listener;
    int32_t tag;
    std::atomic<float> value{0.0f};
    float lastDrawnValue = 0.0f;
    float defaultValue = 0.5f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool dirty = false;
    bool mouseEnabled = true;
    bool transparent = false;
    CBitmap* background = nullptr;
    CFrame* frame = nullptr;
};
