// Build without a panel: the effect has no editor.
#include "formats/vst2/editor_factory.h"

AEffEditor* createEffectEditor(Vst2Effect*) {
    return nullptr;
}
const bool kEffectRequiresEditor = false;
