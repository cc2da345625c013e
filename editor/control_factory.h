// Builds the panel control of one layout row, the way the editor's open
// does for every row: the class of the row's kind, the listener for the
// parameter controls (displays, knobs, switches, buttons) and none for the
// meters and lights, bitmap number n from slot n of `bitmaps`, a display's
// style from the row (font, colours, text offset, size, alignment,
// formatter), and the step rule of the parameter controls.
//
// The caller then sets the first value and the default value — for a tag of
// 0 or more the effect's current value and the parameter's default, for a
// negative tag the row's first value for both — and adds the control to the
// frame, which owns it from then on.
#pragma once

#include "editor/CEditorControl.h"
#include "editor/layout.h"

CEditorControl* createControl(const LayoutRow& row, CControlListener* listener, CBitmap* const* bitmaps);

// The control of the row a numbered record describes (layoutRowOf); nullptr
// when the record's kind is none of the seven control kinds.
CEditorControl* createControl(const ControlDescriptor& record, CControlListener* listener,
                              CBitmap* const* bitmaps);
