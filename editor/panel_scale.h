// The panel at a scale: what a format adapter (or our own windows) does with
// the scale a host or the desktop reports.
//
//   CEffectEditor::setScale(factor)  the panel is shown at `factor` device
//       pixels per panel pixel: 1 (619 x 206), 2 (1238 x 412, drawn from the
//       bitmaps at twice the resolution, text from its own atlas), or any
//       factor between (drawn at 2 and reduced by area averaging: 1.5 gives
//       929 x 309). Factors are limited to 1 .. 2 (panelScale below). Before
//       open() it sets the size the panel will open at; while the panel is
//       open it rebuilds the panel in the same parent window at the new size,
//       keeping every value and meter reading (during a drag it waits for the
//       drag's end). Answers false only when an open panel could not be
//       rebuilt (it is then closed). GUI thread only.
//   CEffectEditor::getScale()        the scale in use.
//   CEffectEditor::getEditorRect()   the panel's size at that scale, in
//       device pixels (what CLAP's get_size, VST 3's getSize and LV2's
//       ui:resize are told).
//   panelSizeAt(factor)              the same size for any factor, without
//       an editor.
//
// The controls, their hit areas, the layout table and everything the panel
// tells the plug-in stay in panel pixels: a host's pointer position is
// divided by the scale; a value display's drag counts screen pixels, so a
// value step takes the same distance on the screen at every scale.
//
// The VST 2 build never calls setScale: its editor keeps 619 x 206.
#pragma once

#include "editor/layout.h"
#include "toolkit/scale.h"

#include <cstdint>

// The scale the panel uses for a factor: 1 .. 2 (toolkit::normalizeScale).
inline double panelScale(double factor) {
    return toolkit::normalizeScale(factor);
}

struct PanelSize {
    int32_t width;
    int32_t height;
};

inline PanelSize panelSizeAt(double factor) {
    return {toolkit::scaledLength(kPanelWidth, factor), toolkit::scaledLength(kPanelHeight, factor)};
}
