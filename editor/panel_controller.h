// What the panel needs of the plug-in it edits, whatever the format: the
// current values, a way to change one inside the host's begin/end edit, and
// a way to ask the host for a new size of the panel's window.
// The other direction needs no interface of its own: the format adapter calls
// CEffectEditor::setParameter(index, value) with a parameter value (index
// 0..38) or a meter value (meter number -1..-17) whenever one changes.
//
// Threads: the panel calls every function here on the host's GUI thread
// (from its open, its idle and its controls' mouse and key handling); a
// gesture is beginEdit, any number of changeParameter calls, endEdit, all
// for the same index. Values coming in (CEffectEditor::setParameter) may
// arrive from any thread, the audio thread included.
#pragma once

#include <cstdint>

class PanelController {
  public:
    // The current normalized value of parameter `index` (0..38).
    virtual float parameterValue(int32_t index) = 0;
    // The user starts and ends changing parameter `index` (a drag, a click,
    // a typed value).
    virtual void beginEdit(int32_t index) = 0;
    virtual void endEdit(int32_t index) = 0;
    // The user has set parameter `index` to `value`: store it in the plug-in
    // and tell the host (automation). The adapter passes the value back to
    // the panel through CEffectEditor::setParameter, as for any change.
    virtual void changeParameter(int32_t index, float value) = 0;
    // The panel asks for its window to become `width` x `height` pixels (a
    // change of its scale); true when the host resized it. The default
    // answers false: the host keeps the size it has.
    virtual bool requestPanelSize(int32_t width, int32_t height) {
        (void)width;
        (void)height;
        return false;
    }

  protected:
    ~PanelController() = default;
};
