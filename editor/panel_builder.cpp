/*
 * Turns each layout row into a control that already holds its starting and reset values when the
 * frame receives it.
 */
#include "editor/panel_builder.h"

#include "contract/parameters.h"
#include "toolkit/CFrame.h"

#include <memory>

float rowDefaultValue(const LayoutRow& row) {
    const int32_t tag = rowPlace(row).tag;
    // Meter tags are negative, so the table is indexed only after this check.
    return isParameterIndex(tag) ? kParamInfo[tag].defaultValue : firstValueOf(row);
}

bool buildPanelControls(CFrame& frame, const PanelBuild& build) {
    for (int r = 0; r < kControlCount; ++r) {
        const LayoutRow& row = kLayoutRows[r];
        std::unique_ptr<CEditorControl> control(build.make(row));
        if (!control)
            return false;
        control->setValue(build.firstValue(row));
        control->setDefaultValue(rowDefaultValue(row));
        // This copy stays usable after release(), for `added`.
        CEditorControl* made = control.get();
        frame.addView(made);
        control.release(); // the frame owns it now
        if (build.added)
            build.added(r, made);
    }
    return true;
}
