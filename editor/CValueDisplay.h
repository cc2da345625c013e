// A numeric value display: a coloured field that shows its parameter in the
// parameter's unit (display value = scale * value + offset, turned into text
// by a ValueFormatter), dragged up or down with the pointer hidden, one step
// of its step rule per pixel. While hovered it shows the up-down pointer.
#pragma once

#include "editor/CEditorControl.h"
#include "editor/formatters.h"
#include "toolkit/geometry.h"

struct DisplayRow;

class CValueDisplay : public CEditorControl {
  public:
    // From a layout row (kind 2): size, tag, scale, offset, style flags and
    // step count; text drawn without filling behind it. The font, colours,
    // alignment and formatter keep their defaults (font 3, black, black,
    // white, centred, none) until the setters are called (applyRowStyle).
    CValueDisplay(const DisplayRow& row, CControlListener* listener);

    // The editor's style calls for a row, in the editor's order: font, text
    // colour, background, highlighted background, text offset, font size,
    // alignment, and the formatter unless the row names none.
    void applyRowStyle(const DisplayRow& row);

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint where) override;
    void arrowKey(int32_t key) override;
    void hoverEnter() override;
    void hoverLeave() override;

    // Each setter marks the display dirty only if the stored value changes
    // (colours compared in red, green and blue); setFormatter never marks.
    void setFontId(int32_t id);
    void setFontSize(int32_t size);
    void setFontColor(CColor color);
    void setBackColor(CColor color);
    void setHighlightBackColor(CColor color);
    void setTextAlign(int32_t align);
    void setFormatter(ValueFormatter f) { formatter = f; }

    // The display value scale * value + offset (double arithmetic, stored as float).
    float displayValue() const;
    // The text the display shows for its current value.
    void formatText(char* text, size_t capacity) const;

    int32_t getTextAlign() const { return textAlign; }
    int32_t getFontId() const { return fontId; }
    int32_t getFontSize() const { return fontSize; }
    CColor getBackColor() const { return backColor; }
    CColor getHighlightBackColor() const { return highlightBackColor; }
    CColor getFontColor() const { return fontColor; }
    int32_t getDisplayScale() const { return displayScale; }
    int32_t getDisplayOffset() const { return displayOffset; }
    ValueFormatter getFormatter() const { return formatter; }

  private:
    int32_t textAlign = 1; // 0 left, 1 centre, 2 right
    int32_t fontId = 3;
    CColor backColor = kBlackCColor;
    CColor highlightBackColor = kBlackCColor;
    CColor fontColor = kWhiteCColor;
    int32_t displayScale;
    int32_t displayOffset;
    int32_t fontSize = 0;
    ValueFormatter formatter = nullptr;
};
