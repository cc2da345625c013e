/*
 * Supplies what panel controls share: setups made from layout rows, bitmap references, highlight
 * and hover state, value stepping, and the bracket around a mouse drag. A layout row becomes a
 * setup, which the constructor copies into the control. Value changes set the control first and
 * then tell the listener, which reads the new value back from the control.
 */
#include "editor/CEditorControl.h"

#include "editor/layout.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CFrame.h"
#include "toolkit/input.h"

ControlDrag::ControlDrag(CFrame& f, int32_t t, Edit edit)
    : frame(f), tag(t), bracketed(edit == Edit::kBracketed) {
    // The drag is marked before begin-edit goes out, so a scale change made by the host during
    // that call is postponed instead of rebuilding the panel under the drag.
    frame.setDragActive(true);
    if (bracketed)
        frame.beginEdit(tag);
}

ControlDrag::~ControlDrag() {
    if (!frame.isOpen())
        return;
    // End-edit goes out while the drag is still marked active, mirroring the constructor's order.
    if (bracketed)
        frame.endEdit(tag);
    frame.setDragActive(false);
}

bool ControlDrag::open() const {
    return frame.isOpen();
}

bool ControlDrag::idle() {
    frame.doIdleStuff();
    return frame.isOpen();
}

CBitmap* panelBitmap(CBitmap* const* bitmaps, int32_t number) {
    // Valid numbers are 1 to 12; anything else, or a null table, means no bitmap.
    if (bitmaps == nullptr || number < 1 || number >= kPanelBitmapSlots)
        return nullptr;
    return bitmaps[number];
}

CRect rowRect(const RowPlace& row) {
    // A negative width is put in order: x 50 with width -10 gives left 40 and right 50.
    return CRect(row.x, row.y, row.right(), row.bottom()).normalized();
}

CRect rowRect(const ControlDescriptor& row) {
    return rowRect(RowPlace{row.tag, row.x, row.y, row.width, row.height});
}

EditorControlSetup rowSetup(const StripRowPart& row, CControlListener* listener, CBitmap* const* bitmaps) {
    EditorControlSetup s;
    s.size = rowRect(row);
    s.listener = listener;
    s.tag = row.tag;
    s.background = panelBitmap(bitmaps, row.bitmap);
    s.highlightBitmap = panelBitmap(bitmaps, row.highlightBitmap);
    s.frameOffset = {row.stripOffset.x, row.stripOffset.y};
    return s;
}

EditorControlSetup meterSetup(const MeterRowPart& row, CBitmap* const* bitmaps) {
    EditorControlSetup s;
    s.size = rowRect(row);
    s.tag = row.tag;
    s.background = panelBitmap(bitmaps, row.bitmap);
    s.styleFlags = row.styleFlags;
    return s;
}

CEditorControl::CEditorControl(const EditorControlSetup& s)
    : CControl(s.size, s.listener, s.tag, s.background), highlightBitmap(s.highlightBitmap),
      foregroundBitmap(s.foregroundBitmap), frameOffset(s.frameOffset), textOffset(s.textOffset),
      transparentText(s.transparentText), styleFlags(s.styleFlags), stepCount(s.stepCount),
      wantsTick(s.wantsTick) {
    // These references are given back in the destructor, so replacing either pointer later must
    // move the reference too.
    if (highlightBitmap)
        highlightBitmap->remember();
    if (foregroundBitmap)
        foregroundBitmap->remember();
}

CEditorControl::~CEditorControl() {
    if (highlightBitmap)
        highlightBitmap->forget();
    if (foregroundBitmap)
        foregroundBitmap->forget();
}

void CEditorControl::arrowKey(int32_t) {}

void CEditorControl::highlightOn() {
    // Repeated calls cause no extra repaint.
    if (highlighted)
        return;
    highlighted = true;
    setDirty(true);
}

void CEditorControl::highlightOff() {
    if (!highlighted)
        return;
    highlighted = false;
    setDirty(true);
}

void CEditorControl::hoverEnter() {
    hovered = true;
    setDirty(true);
}

void CEditorControl::hoverLeave() {
    hovered = false;
    setDirty(true);
}

void CEditorControl::tick() {}

void CEditorControl::stepByArrowKey(int32_t key) {
    switch (key) {
    case kKeyLeft:
        // Two separate steps, so the second starts from the clamped result of the first.
        step(-1.0f), step(-1.0f);
        break;
    case kKeyUp:
        step(1.0f);
        break;
    case kKeyRight:
        step(1.0f), step(1.0f);
        break;
    case kKeyDown:
        step(-1.0f);
        break;
    default:
        // Other keys leave before the listener can be told.
        return;
    }
    notifyIfChanged(nullptr);
}

void CEditorControl::step(float d) {
    if (stepCount == 0.0f)
        return;
    const ValueStepRule rule = stepRule ? stepRule : stepRuleLinear;
    // The rule's result may leave the range, so the clamp follows at once.
    setValue(rule(d, getValue(), stepCount));
    bounceValue();
}

bool CEditorControl::isDefaultResetPress(int32_t buttons) {
    // An exact match: a further button or modifier makes it an ordinary press.
    return buttons == (kLButton | kControl);
}

void CEditorControl::resetToDefault(CDrawContext* context) {
    if (tag < 0 || getValue() == getDefaultValue())
        return;
    setValue(getDefaultValue());
    if (listener)
        listener->valueChanged(context, this);
}

CFrame* CEditorControl::frameForDrag(CDrawContext* context) {
    CFrame* f = getFrame();
    if (f == nullptr)
        return nullptr;
    // The button state comes from the frame, so the frame is looked up first. After a reset, null
    // tells the caller not to start a drag.
    if (isDefaultResetPress(f->getCurrentMouseButtons())) {
        resetToDefault(context);
        return nullptr;
    }
    return f;
}

void CEditorControl::notifyIfChanged(CDrawContext* context) {
    // Comparing with the drawn value keeps a step against a limit silent: drawn at 0 and stepped
    // down, the value is still 0.
    if (getValue() != getLastDrawnValue() && listener)
        listener->valueChanged(context, this);
}

CBitmap* CEditorControl::currentImage() const {
    if (highlightBitmap && highlighted)
        return highlightBitmap;
    return background;
}

void CEditorControl::copyFrame(CDrawContext* context, CBitmap* image, CPoint source) {
    // The destination is the whole control, so source alone selects which part of a strip appears.
    if (context && image)
        context->drawBitmap(image, size, source);
}
