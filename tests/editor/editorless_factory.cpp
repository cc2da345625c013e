// A build of the plug-in whose panel cannot be made: the editor factory
// answers none although the plug-in requires one.
#include "formats/vst2/editor_factory.h"

AEffEditor* createEffectEditor(Vst2Effect*) {
    return nullptr;
}
const bool kEffectRequiresEditor = true;
