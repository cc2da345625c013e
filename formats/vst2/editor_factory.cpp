// The effect's editor: the panel, shown through the platform's backend.
#include "formats/vst2/editor_factory.h"

#include "formats/vst2/vst2_editor.h"
#include "formats/vst2/vst2_effect.h"
#include "toolkit/backend.h"

#if defined(VE_BACKEND_X11)
#include "toolkit/x11/X11Backend.h"
#elif defined(VE_BACKEND_WIN32)
#include "toolkit/win32/Win32Backend.h"
#endif

#include <new>

AEffEditor* createEffectEditor(Vst2Effect* effect) {
    // The frames of this module show themselves in the host's windows. The
    // factory is installed once for the module, whichever instance comes
    // first on whichever thread: a host may make instances on two at once.
    // (A function-local static: its initialisation runs once, and the other
    // threads wait for it.)
    static const bool installed = [] {
#if defined(VE_BACKEND_X11)
        toolkit::setFrameBackendFactory(&x11::createBackend);
#elif defined(VE_BACKEND_WIN32)
        toolkit::setFrameBackendFactory(&win32::createBackend);
#endif
        return true;
    }();
    (void)installed;
    try {
        return new Vst2Editor(effect);
    } catch (...) {
        return nullptr;
    }
}

// The plug-in is offered to hosts only together with its panel.
const bool kEffectRequiresEditor = true;
