// Build without a panel: the effect has no editor.
#include "formats/vst2/editor_factory.h"

AEffEditor* createEffectEditor(CEffect*) {
    return nullptr;
}
const bool kEffectRequiresEditor = false;
