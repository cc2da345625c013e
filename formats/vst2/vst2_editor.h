// The VST 2 editor: the panel (CEffectEditor) behind the host's editor
// interface (AEffEditor), with the effect as the panel's controller.
//
// The dispatcher's editor opcodes reach the AEffEditor side: effEditGetRect
// hands out a rectangle of the panel's size, effEditOpen / effEditClose /
// effEditIdle open, close and idle the panel, effEditKeyDown takes every key
// (the panel reads the arrow keys itself). The panel's edits go to the
// effect: setParameterAutomated, and the host's begin/end edit.
//
// Hosts that never idle the editor: the panel's fallback drives it (see
// toolkit/GUIEditor.h). A fallback pass counts as a dispatcher call into the
// effect: a host that closes the plug-in (effClose) from a callback made
// during the pass has it deleted here once the pass is over, as the
// dispatcher does for its own calls.
#pragma once

#include "editor/CEffectEditor.h"
#include "editor/panel_controller.h"
#include "formats/vst2/vst2_effect.h"
#include "vst/audioeffect.h"

// The effect as the panel's controller: its own parameter operations and the
// host's begin/end-edit notifications.
class Vst2PanelController : public PanelController {
  public:
    explicit Vst2PanelController(AudioEffect* effect) : controlledEffect(effect) {}

    float parameterValue(int32_t index) override;
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;
    // Stores through the effect's setParameter, then tells the host.
    void changeParameter(int32_t index, float value) override;

  private:
    AudioEffect* controlledEffect;
};

class Vst2Editor : private Vst2PanelController,
                   public AEffEditor,
                   public CEffectEditor,
                   private SelfPassOwner {
  public:
    // Registers itself as `effect`'s editor (which owns it from then on).
    explicit Vst2Editor(Vst2Effect* effect);

    bool getRect(ERect** rect) override;
    bool open(void* parentWindow) override;
    void close() override;
    void idle() override { GUIEditor::idle(); }
    // Every key is taken and goes no further.
    bool onKeyDown(VstKeyCode& key) override;
    void setParameter(VstInt32 index, float value) override { CEffectEditor::setParameter(index, value); }
    bool wantsMeterValues() const override { return CEffectEditor::wantsMeterValues(); }
    // The host's content-scale request (contract/content_scale.h).
    bool setContentScale(float factor) override { return factor > 0.0f && setScale(factor); }

  private:
    // SelfPassOwner: the pass as a dispatcher call.
    void selfPassBegins() override;
    bool selfPassEnds() override;
    void endAfterSelfPass() override;

    ERect hostRect{};       // what effEditGetRect hands out
    Vst2Effect* dispatched; // the effect, whose dispatcher calls a fallback pass counts among
};
