// The whole panel without an editor or a display: the background bitmap and
// every control of the layout table on a frame in the headless backend, at
// given values. The panel picture and the repaint benchmarks draw it.
#pragma once

#include "contract/meter_table.h"
#include "contract/parameters.h"
#include "editor/CEditorControl.h"
#include "editor/layout.h"
#include "toolkit/CFrame.h"
#include "toolkit/headless/HeadlessBackend.h"

#include <cstdint>

struct PanelValues {
    float parameters[kNumParams]; // by parameter index 0..38
    float meters[kMeterCount];    // meters[m - 1] for meter number -m
    // Controls of this tag are drawn highlighted (as under the pointer); none
    // when no row has it.
    int32_t highlightedTag = -1000;
};

// Parameter defaults from the parameter table; each meter or light at its
// resting value from the meter table (the state right after the editor opens).
PanelValues defaultPanelValues();

// The value of a row's control in `values` (for a row typed or numbered).
float panelValueForRow(const PanelValues& values, const LayoutRow& row);
float panelValueForRow(const PanelValues& values, const ControlDescriptor& row);

class PanelScene {
  public:
    // Loads the twelve bitmap resources (missing ones stay empty and their
    // parts black) and builds the 82 controls with `values`; nothing is drawn
    // yet. At a `scale` above 1 the frame is that many times larger and drawn
    // from the bitmaps at twice the resolution (see CFrame).
    explicit PanelScene(const PanelValues& values, double scale = 1.0);
    ~PanelScene();
    PanelScene(const PanelScene&) = delete;
    PanelScene& operator=(const PanelScene&) = delete;

    CFrame& frame() { return *panelFrame; }
    headless::HeadlessBackend& backend() { return *headless::backendOf(*panelFrame); }
    // The control of layout row `row` (0..81), or nullptr.
    CEditorControl* control(int row) const {
        return row >= 0 && row < kControlCount ? controls[row] : nullptr;
    }
    // Gives every control its value from `values` (the value setter: the
    // next repaint draws what changed).
    void setValues(const PanelValues& values);

  private:
    CBitmap* bitmaps[kPanelBitmapSlots] = {};
    CFrame* panelFrame = nullptr;
    CEditorControl* controls[kControlCount] = {};
};
