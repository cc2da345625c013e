// Where the effect gets its editor from: the editor layer provides it, so the
// effect itself depends only on the AEffEditor interface.
#pragma once

class AEffEditor;
class Vst2Effect;

// A new editor for `effect`, or nullptr if none could be made.
AEffEditor* createEffectEditor(Vst2Effect* effect);

// False while the plug-in is built without its panel: then it is offered to
// hosts without an editor instead of not at all.
extern const bool kEffectRequiresEditor;
