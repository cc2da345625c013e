/*
 * Builds a newly allocated panel control from a layout row by visiting the row variant with
 * MakeControl, whose overload for the row's type picks the class. Knobs, displays, buttons and
 * switches pass through stepping for their step rule, while meters and lights are returned as
 * constructed. A numbered record is decoded to a typed row first, then takes the same path.
 */
#include "editor/control_factory.h"

#include "editor/CBarMeter.h"
#include "editor/CFrameLight.h"
#include "editor/CModeSwitch.h"
#include "editor/CPeakLed.h"
#include "editor/CRotaryKnob.h"
#include "editor/CToggleButton.h"
#include "editor/CValueDisplay.h"

namespace {

// One control class per row type; the parameter controls step by their
// row's rule (a button by rule 0: it has no steps).
struct MakeControl {
    // Filled by position in createControl, so member order matters.
    CControlListener* listener;
    CBitmap* const* bitmaps;

    template <class Control> static CEditorControl* stepping(Control* control, int32_t rule) {
        // A rule number outside 0..6 hands the control a nullptr rule.
        control->setStepRule(valueStepRule(rule));
        return control;
    }

    CEditorControl* operator()(const KnobRow& row) const {
        return stepping(new CRotaryKnob(row, listener, bitmaps), row.grid.rule);
    }
    CEditorControl* operator()(const DisplayRow& row) const {
        auto* display = new CValueDisplay(row, listener);
        // The constructor leaves font 3 and no formatter, so the row's style must be applied here.
        display->applyRowStyle(row);
        return stepping(display, row.grid.rule);
    }
    CEditorControl* operator()(const ButtonRow& row) const {
        return stepping(new CToggleButton(row, listener, bitmaps), kStepLinear);
    }
    CEditorControl* operator()(const SwitchRow& row) const {
        return stepping(new CModeSwitch(row, listener, bitmaps), row.stepRule);
    }
    CEditorControl* operator()(const BarMeterRow& row) const { return new CBarMeter(row, bitmaps); }
    CEditorControl* operator()(const PeakLightRow& row) const { return new CPeakLed(row, bitmaps); }
    CEditorControl* operator()(const FrameLightRow& row) const { return new CFrameLight(row, bitmaps); }
};

} // namespace

CEditorControl* createControl(const LayoutRow& row, CControlListener* listener, CBitmap* const* bitmaps) {
    // A row type without an overload fails to compile.
    return std::visit(MakeControl{listener, bitmaps}, row);
}

CEditorControl* createControl(const ControlDescriptor& record, CControlListener* listener,
                              CBitmap* const* bitmaps) {
    const std::optional<LayoutRow> row = layoutRowOf(record);
    return row ? createControl(*row, listener, bitmaps) : nullptr;
}
