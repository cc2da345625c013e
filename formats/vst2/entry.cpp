// The exported entry point: hosts look up "VSTPluginMain" or the older "main".
#include "formats/vst2/editor_factory.h"
#include "formats/vst2/vst2_effect.h"

#include <new>

namespace {

AEffect* createEffectInstance(audioMasterCallback audioMaster) {
    if (audioMaster == nullptr)
        return nullptr;
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    Vst2Effect* effect = new (std::nothrow) Vst2Effect(audioMaster);
    if (effect == nullptr)
        return nullptr;
    if (!effect->hasEngineState()) {
        delete effect;
        return nullptr;
    }
    if (kEffectRequiresEditor && effect->getEditor() == nullptr) {
        delete effect;
        return nullptr;
    }
    return effect->getAeffect();
}

} // namespace

#if defined(_WIN32)
// Exported by name through the module definition file (main = VSTPluginMain).
extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
    return createEffectInstance(audioMaster);
}
#else
#define VE_EXPORT extern "C" __attribute__((visibility("default")))
VE_EXPORT AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
    return createEffectInstance(audioMaster);
}
// C++ does not allow a function called main that returns a pointer; the
// assembler name gives the library a literal "main" symbol for older hosts.
VE_EXPORT AEffect* vstMainEntry(audioMasterCallback audioMaster) __asm__("main");
AEffect* vstMainEntry(audioMasterCallback audioMaster) {
    return createEffectInstance(audioMaster);
}
#endif
