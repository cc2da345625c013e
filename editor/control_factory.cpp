/*
 * Turns one layout row into a new control by switching on its kind; parameter controls break out
 * to receive a step rule, while meters and lights return directly.
 */
#include "editor/control_factory.h"

#include "editor/CBarMeter.h"
#include "editor/CFrameLight.h"
#include "editor/CModeSwitch.h"
#include "editor/CPeakLed.h"
#include "editor/CRotaryKnob.h"
#include "editor/CToggleButton.h"
#include "editor/CValueDisplay.h"
#include "editor/layout.h"

CEditorControl* createControl(const ControlDescriptor& row, CControlListener* listener,
                              CBitmap* const* bitmaps) {
    CEditorControl* control = nullptr;
    switch (row.kind) {
    // The constructor leaves font, colours, alignment and formatter at defaults, so the style is
    // applied while the pointer still has its own type.
    case kKindValueDisplay: {
        auto* display = new CValueDisplay(row, listener);
        display->applyRowStyle(row);
        control = display;
        break;
    }
    case kKindKnob:
        control = new CRotaryKnob(row, listener, bitmaps);
        break;
    case kKindModeSwitch:
        control = new CModeSwitch(row, listener, bitmaps);
        break;
    case kKindButton:
        control = new CToggleButton(row, listener, bitmaps);
        break;
    case kKindBarMeter:
        return new CBarMeter(row, bitmaps);
    case kKindPeakLight:
        return new CPeakLed(row, bitmaps);
    case kKindFrameLight:
        return new CFrameLight(row, bitmaps);
    // Returning here keeps the null control from reaching the setStepRule call.
    default:
        return nullptr;
    }
    // Rule 3 gives stepRuleFineLow100; a number outside 0..6 passes nullptr.
    control->setStepRule(valueStepRule(row.stepRule));
    return control;
}
