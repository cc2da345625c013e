// What the window tests of the Windows panels share (the VST 2 editor, the
// CLAP and the VST 3 panel) besides tests/windows/screen.h: the headless
// picture of a state, drawn by the test's own copy of the panel code, to
// hold the window's pixels against, and the layout rows a test clicks.
#pragma once

#include "editor/layout.h"
#include "editor/picture/panel_scene.h"
#include "tests/windows/screen.h"

#include <cstdint>

namespace {

// The headless picture of the panel at `values`.
inline Picture headlessPicture(const PanelValues& values) {
    PanelScene scene(values);
    scene.frame().draw();
    Picture p;
    p.width = scene.backend().getWidth();
    p.height = scene.backend().getHeight();
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels.push_back(scene.backend().pixel(x, y) & 0x00FFFFFFu);
    return p;
}

inline RECT areaOf(const ControlDescriptor& row) {
    return RECT{row.x, row.y, row.x + row.width, row.y + row.height};
}

// How many of the panel's meters look different in the two pictures.
inline int metersMoved(const Picture& quiet, const Picture& loud) {
    int moved = 0;
    for (const ControlDescriptor& row : kControlTable) {
        if (row.tag >= 0)
            continue;
        RECT area = areaOf(row);
        moved += differingPixels(quiet, loud, &area) > 0 ? 1 : 0;
    }
    return moved;
}

// The layout's first row of `kind` with a parameter, after `skip` others.
inline const ControlDescriptor* firstRow(int32_t kind, int skip = 0) {
    for (const ControlDescriptor& row : kControlTable)
        if (row.kind == kind && row.tag >= 0 && skip-- == 0)
            return &row;
    return nullptr;
}

} // namespace
