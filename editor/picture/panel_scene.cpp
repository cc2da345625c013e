/*
 * Assembles the panel on a headless frame from a set of parameter and meter values. Tags pick the
 * value for each row, both when the controls are first built and when setValues updates them
 * later, so the two paths agree.
 */
#include "editor/picture/panel_scene.h"

#include "editor/control_factory.h"
#include "editor/panel_builder.h"
#include "toolkit/CBitmap.h"

PanelValues defaultPanelValues() {
    PanelValues v{};
    defaultParameterValues(v.parameters);
    for (int k = 0; k < kMeterCount; ++k)
        v.meters[k] = kMeterTable[k].restingValue;
    return v;
}

namespace {

float panelValueFor(const PanelValues& values, int32_t tag, float firstValue) {
    if (tag >= 0 && tag < kNumParams)
        return values.parameters[tag];
    // Meter numbers count down from -1, so tag -1 reads meters[0] and tag -17 reads meters[16].
    if (isMeterNumber(tag))
        return values.meters[-tag - 1];
    return firstValue;
}

} // namespace

float panelValueForRow(const PanelValues& values, const LayoutRow& row) {
    return panelValueFor(values, rowPlace(row).tag, firstValueOf(row));
}

float panelValueForRow(const PanelValues& values, const ControlDescriptor& row) {
    return panelValueFor(values, row.tag, row.firstValue);
}

PanelScene::PanelScene(const PanelValues& values, double scale) {
    // Bitmap numbers start at 1, so slot 0 stays null, which the destructor's test allows for.
    for (int n = 1; n <= kBitmapCount; ++n) {
        bitmaps[n] = new CBitmap(CBitmap::Resources{bitmapResourceId(n, 1), bitmapResourceId(n, 2)});
        bitmaps[n]->useScale(scale);
    }
    // A frame of its own in the headless backend, with no editor behind it.
    panelFrame =
        new CFrame(CRect(0, 0, kPanelWidth, kPanelHeight), nullptr, nullptr, &headless::createBackend, scale);
    panelFrame->setBackground(bitmaps[kBitmapBackground]);
    PanelBuild build;
    build.make = [this](const LayoutRow& row) { return createControl(row, nullptr, bitmaps); };
    // Capturing `values` by reference is enough, since the builder runs before this constructor
    // returns.
    build.firstValue = [&values](const LayoutRow& row) { return panelValueForRow(values, row); };
    build.added = [this, &values](int r, CEditorControl* c) {
        if (rowPlace(kLayoutRows[r]).tag == values.highlightedTag)
            c->highlightOn();
        controls[r] = c;
    };
    // If a row's control cannot be made, its entry and the later ones stay null, and setValues
    // skips them.
    buildPanelControls(*panelFrame, build);
}

PanelScene::~PanelScene() {
    delete panelFrame; // and with it the controls
    for (CBitmap* b : bitmaps)
        if (b)
            b->forget();
}

void PanelScene::setValues(const PanelValues& values) {
    for (int r = 0; r < kControlCount; ++r)
        if (controls[r])
            controls[r]->setValue(panelValueForRow(values, kLayoutRows[r]));
}
