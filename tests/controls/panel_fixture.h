// Panel controls on the headless bench: synthetic bitmaps of the panel's
// sizes (strip frame i filled with stripColour(i), single images with one
// colour each) and controls built from real layout rows.
#pragma once

#include "editor/control_factory.h"
#include "editor/layout.h"
#include "tests/toolkit/headless_fixture.h"

namespace bench {

// Colour of a single-image bitmap number n.
inline uint32_t imageColour(int n) {
    return 0xA00000u + uint32_t(n) * 0x000A0Bu;
}

struct SyntheticBitmaps {
    CBitmap* slots[kPanelBitmapSlots] = {};
    SyntheticBitmaps() {
        for (int n = 1; n <= kBitmapCount; ++n) {
            const BitmapInfo& info = *bitmapInfo(n);
            slots[n] = info.frameCount > 1 ? makeStrip(info.width, info.frameHeight, info.frameCount)
                                           : makeFilled(info.width, info.height, imageColour(n));
        }
    }
    ~SyntheticBitmaps() {
        for (CBitmap* b : slots)
            if (b)
                b->forget();
    }
};

struct PanelBench : Bench {
    SyntheticBitmaps bitmaps;
    PanelBench() : Bench(kPanelWidth, kPanelHeight) {}

    // The control of layout row `row`, on the frame, with `value` and `defaultValue`.
    template <class T> T* add(int row, float value, float defaultValue = 0.0f) {
        CEditorControl* c = createControl(controlRow(row), &listener, bitmaps.slots);
        auto* t = dynamic_cast<T*>(c);
        if (t == nullptr) {
            delete c;
            return nullptr;
        }
        t->setValue(value);
        t->setDefaultValue(defaultValue);
        frame->addView(t);
        return t;
    }
    // A display row with changes, kept alive for the control built from it.
    DisplayRow custom{};
};

} // namespace bench
