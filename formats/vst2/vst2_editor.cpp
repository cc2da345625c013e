/*
 * Joins the panel to a VST 2 effect: the panel reads values from the effect and sends its edits
 * there, while the host's size, open and close requests reach the panel. A pass the panel drives
 * itself is bracketed by the effect's enterDispatch and leaveDispatch.
 */
#include "formats/vst2/vst2_editor.h"

float Vst2PanelController::parameterValue(int32_t index) {
    return controlledEffect ? controlledEffect->getParameter(index) : 0.0f;
}

void Vst2PanelController::beginEdit(int32_t index) {
    if (controlledEffect)
        controlledEffect->beginEdit(index);
}

void Vst2PanelController::endEdit(int32_t index) {
    if (controlledEffect)
        controlledEffect->endEdit(index);
}

void Vst2PanelController::changeParameter(int32_t index, float value) {
    // Sets the value in the effect and also reports it to the host, so the move can be recorded as
    // automation.
    if (controlledEffect)
        controlledEffect->setParameterAutomated(index, value);
}

Vst2Editor::Vst2Editor(Vst2Effect* owner)
    : Vst2PanelController(owner), AEffEditor(owner),
      CEffectEditor(owner ? static_cast<PanelController*>(this) : nullptr), dispatched(owner) {
    // Without an owner the panel gets a null controller and none of this setup runs.
    if (effect) {
        effect->setEditor(this);
        // VST 2 hosts that never idle the editor exist (and some stop for
        // a while): the panel may drive itself.
        setSelfIdleAllowed(true);
        setSelfPassOwner(this);
    }
}

bool Vst2Editor::getRect(ERect** outRect) {
    const CRect& size = getEditorRect();
    // The host receives a pointer to hostRect, so it must outlive this call; each call refreshes
    // it.
    hostRect.top = static_cast<VstInt16>(size.top);
    hostRect.left = static_cast<VstInt16>(size.left);
    hostRect.bottom = static_cast<VstInt16>(size.bottom);
    hostRect.right = static_cast<VstInt16>(size.right);
    if (outRect)
        *outRect = &hostRect;
    return true;
}

bool Vst2Editor::open(void* parentWindow) {
    // Only the panel's result is returned; the base class is told the window even when the panel
    // fails to open.
    const bool opened = CEffectEditor::open(parentWindow);
    AEffEditor::open(parentWindow);
    return opened;
}

void Vst2Editor::close() {
    CEffectEditor::close();
    AEffEditor::close();
}

bool Vst2Editor::onKeyDown(VstKeyCode&) {
    return true;
}

void Vst2Editor::selfPassBegins() {
    dispatched->enterDispatch();
}

bool Vst2Editor::selfPassEnds() {
    return dispatched->leaveDispatch();
}

void Vst2Editor::endAfterSelfPass() {
    delete dispatched; // and with it this editor: nothing of it is touched after
}
