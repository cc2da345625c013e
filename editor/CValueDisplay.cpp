#include "editor/CValueDisplay.h"

#include "editor/layout.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CFrame.h"
#include "toolkit/input.h"

#include <cstdio>

namespace {

EditorControlSetup displaySetup(const DisplayRow& row, CControlListener* listener) {
    EditorControlSetup s;
    s.size = rowRect(row);
    s.listener = listener;
    s.tag = row.tag;
    s.styleFlags = row.styleFlags;
    s.stepCount = row.grid.steps;
    s.transparentText = true;
    return s;
}

CColor toColor(const DescriptorColour& c) {
    return {c.red, c.green, c.blue, 0};
}

} // namespace

CValueDisplay::CValueDisplay(const DisplayRow& row, CControlListener* listener)
    : CEditorControl(displaySetup(row, listener)), displayScale(row.displayScale),
      displayOffset(row.displayOffset) {}

void CValueDisplay::applyRowStyle(const DisplayRow& row) {
    setFontId(row.fontId);
    setFontColor(toColor(row.textColour));
    setBackColor(toColor(row.backColour));
    setHighlightBackColor(toColor(row.highlightBackColour));
    setTextOffset({row.textOffset.x, row.textOffset.y});
    setFontSize(row.fontSize);
    setTextAlign(row.textAlign);
    if (row.formatter != kNoFormatter)
        setFormatter(valueFormatter(row.formatter));
}

void CValueDisplay::setFontId(int32_t id) {
    if (id != fontId) {
        fontId = id;
        setDirty(true);
    }
}

void CValueDisplay::setFontSize(int32_t s) {
    if (s != fontSize) {
        fontSize = s;
        setDirty(true);
    }
}

void CValueDisplay::setFontColor(CColor c) {
    if (!c.sameRgb(fontColor)) {
        fontColor = c;
        setDirty(true);
    }
}

void CValueDisplay::setBackColor(CColor c) {
    if (!c.sameRgb(backColor)) {
        backColor = c;
        setDirty(true);
    }
}

void CValueDisplay::setHighlightBackColor(CColor c) {
    if (!c.sameRgb(highlightBackColor)) {
        highlightBackColor = c;
        setDirty(true);
    }
}

void CValueDisplay::setTextAlign(int32_t align) {
    if (align != textAlign) {
        textAlign = align;
        setDirty(true);
    }
}

float CValueDisplay::displayValue() const {
    return scaledDisplayValue(displayScale, displayOffset, getValue());
}

void CValueDisplay::formatText(char* text, size_t capacity) const {
    if (capacity == 0)
        return;
    text[0] = 0;
    const float v = displayValue();
    if (formatter)
        formatter(v, text, capacity);
    else
        std::snprintf(text, capacity, "%2.2f", double(v));
}

void CValueDisplay::draw(CDrawContext* context) {
    if (context == nullptr)
        return;
    char text[kFormatterTextSize];
    formatText(text, sizeof text);

    const int32_t w = size.width();
    const int32_t h = size.height();
    COffscreenContext canvas(getFrame(), w, h, highlighted ? highlightBackColor : backColor);
    canvas.setFont(fontId, fontSize);
    canvas.setFontColor(fontColor);
    CRect textRect = CRect(0, 0, w, h).offset(textOffset.x, textOffset.y);
    CHoriTxtAlign align = kCenterText;
    if (textAlign == kAlignLeft) {
        align = kLeftText;
        textRect.left += 1; // one pixel in from the left edge
    } else if (textAlign == kAlignRight) {
        align = kRightText;
    }
    canvas.drawString(text, textRect, align);
    canvas.copyTo(*context, size);
    markDrawn();
}

void CValueDisplay::mouse(CDrawContext* context, CPoint where) {
    CFrame* f = frameForDrag(context);
    if (f == nullptr)
        return;
    // The pointer is hidden and held at the press; every pass reads how far
    // it moved and puts it back, so the drag has no end stop. The press's
    // place on the screen is the pointer's now, less the way it has moved
    // in the window since: motion made before a busy GUI thread handled the
    // press counts too.
    // Screen travel, in device pixels: a step is the same distance on the
    // screen at any scale of the panel.
    f->setPointerVisible(false);
    const CPoint press = f->getPressInWindow(), inWindow = f->getPointerInWindow();
    const CPoint anchor = f->getPointerScreenPosition().offset(press.x - inWindow.x, press.y - inWindow.y);
    (void)where;
    {
        ControlDrag drag(*f, tag, ControlDrag::Edit::kBracketed);
        while (drag.open() && (f->getCurrentMouseButtons() & kLButton)) {
            // Put back by the motion read, relative to where the pointer is
            // then: a motion made after the reading stays for the next pass.
            const CPoint now = f->getPointerScreenPosition();
            const int32_t dx = anchor.x - now.x, dy = anchor.y - now.y;
            if (dy != 0) {
                step(float(dy)); // upward motion steps up
                notifyIfChanged(context);
                if (!drag.open())
                    break;
            }
            if (dx != 0 || dy != 0)
                f->movePointerBy(dx, dy);
            drag.idle();
        }
        // The pointer comes back even when the panel was closed meanwhile.
        f->setPointerVisible(true);
    }
}

void CValueDisplay::arrowKey(int32_t key) {
    stepByArrowKey(key);
}

void CValueDisplay::hoverEnter() {
    if (CFrame* f = getFrame())
        f->setCursor(CCursorType::kVerticalSize);
    CEditorControl::hoverEnter();
}

void CValueDisplay::hoverLeave() {
    if (CFrame* f = getFrame())
        f->setCursor(CCursorType::kArrow);
    CEditorControl::hoverLeave();
}
