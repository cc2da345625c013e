// The panel's controller for a VST 2 effect: the effect's own parameter
// operations and the host's begin/end-edit notifications.
#pragma once

#include "editor/panel_controller.h"
#include "vst/audioeffect.h"

class AudioEffectController final : public PanelController {
  public:
    explicit AudioEffectController(AudioEffect* effect) : effect(effect) {}

    float parameterValue(int32_t index) override { return effect ? effect->getParameter(index) : 0.0f; }
    void beginEdit(int32_t index) override {
        if (effect)
            effect->beginEdit(index);
    }
    void endEdit(int32_t index) override {
        if (effect)
            effect->endEdit(index);
    }
    // Stores through the effect's setParameter, then tells the host.
    void changeParameter(int32_t index, float value) override {
        if (effect)
            effect->setParameterAutomated(index, value);
    }

  private:
    AudioEffect* effect;
};
