// The panel's controls, built the same way by the editor's open and by the
// panel picture: one control per layout row in table order, each given its
// first value and its default value, then added to the frame (which owns it).
#pragma once

#include "editor/CEditorControl.h"
#include "editor/layout.h"

#include <functional>

class CFrame;

struct PanelBuild {
    // Makes the control of a row (createControl, or an editor's own); nullptr
    // when it cannot.
    std::function<CEditorControl*(const LayoutRow& row)> make;
    // The value the row's control starts at.
    std::function<float(const LayoutRow& row)> firstValue;
    // Told of each control once the frame holds it (row index and control).
    std::function<void(int row, CEditorControl* control)> added;
};

// The value a row's control returns to on reset: its parameter's default, or
// a meter's or light's first value.
float rowDefaultValue(const LayoutRow& row);

// Builds every row's control into `frame`. Answers false, at the first row
// whose control cannot be made, with the controls made before it left in the
// frame. Exceptions from `make` or the frame pass through, with nothing leaked.
bool buildPanelControls(CFrame& frame, const PanelBuild& build);
