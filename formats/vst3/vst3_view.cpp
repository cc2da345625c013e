#include "formats/vst3/vst3_view.h"

#include "editor/CEffectEditor.h"
#include "formats/vst3/vst3_effect.h"

#if defined(_WIN32)
#include "toolkit/win32/Win32Dpi.h"
#else
#include "toolkit/x11/X11Backend.h"
#endif

#include <cstring>

using namespace vst3;

namespace {

// The panel's idle: hover, the peak lights' 100 ms tick, repaints, keys.
constexpr uint64 kIdlePeriodMs = 30;

#if defined(_WIN32)
constexpr const char* kNativeType = kPlatformTypeHWND;
#else
constexpr const char* kNativeType = kPlatformTypeX11EmbedWindowID;
#endif

} // namespace

Vst3View::Vst3View(Vst3Effect* effect) : effect(effect) {
    effect->addRef();
#if defined(_WIN32)
    // Until the host's window is known (or the host tells its scale): the
    // system's DPI, so that getSize answers the size the panel will open at.
    if (CEffectEditor* editor = effect->panel(); editor != nullptr && !editor->isOpened())
        editor->setScale(win32::windowScale(nullptr));
#endif
}

Vst3View::~Vst3View() {
    if (isAttached)
        removed();
    if (closePending && effect->panelCallsIntoHost() == 0)
        closePanel();
    effect->viewGone(this);
    effect->release();
}

void Vst3View::leaveRunLoop() {
#if !defined(_WIN32)
    if (runLoop != nullptr) {
        if (timerRegistered)
            runLoop->unregisterTimer(this);
        if (fdRegistered)
            runLoop->unregisterEventHandler(this);
        runLoop->release();
    }
    runLoop = nullptr;
    timerRegistered = fdRegistered = false;
#endif
}

void Vst3View::effectGone() {
    leaveRunLoop();
#if defined(_WIN32)
    if (effect->panel() != nullptr)
        effect->panel()->setWindowScaleListener(nullptr, nullptr);
#endif
    isAttached = false;
    closePending = false;
}

tresult VE_VST3_API Vst3View::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr)
        return kInvalidArgument;
    void* found = nullptr;
    if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPlugViewIid))
        found = static_cast<IPlugView*>(this);
    else if (sameUid(iid, kIPlugViewContentScaleSupportIid))
        found = static_cast<IPlugViewContentScaleSupport*>(this);
#if !defined(_WIN32)
    else if (sameUid(iid, kITimerHandlerIid))
        found = static_cast<ITimerHandler*>(this);
    else if (sameUid(iid, kIEventHandlerIid))
        found = static_cast<IEventHandler*>(this);
#endif
    *obj = found;
    if (found == nullptr)
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 VE_VST3_API Vst3View::addRef() {
    return ++refCount;
}

uint32 VE_VST3_API Vst3View::release() {
    const uint32 left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

tresult VE_VST3_API Vst3View::isPlatformTypeSupported(FIDString type) {
    return type != nullptr && std::strcmp(type, kNativeType) == 0 ? kResultTrue : kResultFalse;
}

tresult VE_VST3_API Vst3View::attached(void* parent, FIDString type) {
    if (effect->panel() == nullptr || isAttached || parent == nullptr ||
        isPlatformTypeSupported(type) != kResultTrue)
        return kResultFalse;
    CEffectEditor* editor = effect->panel();
    // A close still waiting from a removed() inside an edit happens now.
    if (closePending || editor->isOpened())
        closePanel();
#if !defined(_WIN32)
    if (frame != nullptr &&
        frame->queryInterface(kIRunLoopIid.bytes, reinterpret_cast<void**>(&runLoop)) != kResultOk)
        runLoop = nullptr;
    // With the host's run loop the panel runs on the host's UI thread alone.
    editor->setSelfIdleAllowed(runLoop == nullptr);
#else
    editor->setSelfIdleAllowed(true);
    int32 toldWidth = 0, toldHeight = 0;
    panelSize(toldWidth, toldHeight);
    if (!hostScaleSet)
        editor->setScale(win32::windowScale(parent));
    editor->setWindowScaleListener(&Vst3View::windowScaleChanged, this);
#endif
    if (!editor->open(parent)) {
#if !defined(_WIN32)
        if (runLoop != nullptr)
            runLoop->release();
        runLoop = nullptr;
#endif
        return kResultFalse;
    }
#if !defined(_WIN32)
    if (runLoop != nullptr) {
        timerRegistered = runLoop->registerTimer(this, kIdlePeriodMs) == kResultOk;
        const int fd = editor->getFrame() != nullptr ? x11::connectionOf(*editor->getFrame()) : -1;
        if (fd >= 0)
            fdRegistered = runLoop->registerEventHandler(this, fd) == kResultOk;
    }
#endif
    isAttached = true;
#if defined(_WIN32)
    // The host was told another size before it gave its window.
    int32 width = 0, height = 0;
    panelSize(width, height);
    if (frame != nullptr && (width != toldWidth || height != toldHeight)) {
        ViewRect rect{0, 0, width, height};
        frame->resizeView(this, &rect);
    }
#endif
    return kResultOk;
}

tresult VE_VST3_API Vst3View::removed() {
    if (!isAttached)
        return kResultFalse;
    isAttached = false;
    leaveRunLoop();
#if defined(_WIN32)
    if (effect->panel() != nullptr)
        effect->panel()->setWindowScaleListener(nullptr, nullptr);
#endif
    // Inside the panel's own handling of input the controls are still in
    // use: they go once that has returned.
    if (timerPasses > 0 || effect->panelCallsIntoHost() > 0)
        closePending = true;
    else
        closePanel();
    return kResultOk;
}

void Vst3View::closePanel() {
    closePending = false;
#if defined(_WIN32)
    if (effect->panel() != nullptr)
        effect->panel()->setWindowScaleListener(nullptr, nullptr);
#endif
    if (effect->panel() != nullptr && effect->panel()->isOpened())
        effect->panel()->close();
}

bool Vst3View::panelSize(int32& width, int32& height) const {
    if (effect->panel() == nullptr)
        return false;
    const CRect& rect = effect->panel()->getEditorRect();
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    return true;
}

tresult VE_VST3_API Vst3View::getSize(ViewRect* size) {
    int32 width = 0, height = 0;
    if (size == nullptr)
        return kInvalidArgument;
    if (!panelSize(width, height))
        return kResultFalse;
    *size = {0, 0, width, height};
    return kResultOk;
}

// The panel has one size: a host that offers another is told the size it has.
tresult VE_VST3_API Vst3View::onSize(ViewRect* newSize) {
    int32 width = 0, height = 0;
    if (newSize == nullptr)
        return kInvalidArgument;
    if (!panelSize(width, height))
        return kResultFalse;
    return newSize->right - newSize->left == width && newSize->bottom - newSize->top == height ? kResultOk
                                                                                               : kResultFalse;
}

tresult VE_VST3_API Vst3View::checkSizeConstraint(ViewRect* rect) {
    int32 width = 0, height = 0;
    if (rect == nullptr)
        return kInvalidArgument;
    if (!panelSize(width, height))
        return kResultFalse;
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return kResultTrue;
}

tresult VE_VST3_API Vst3View::setFrame(IPlugFrame* newFrame) {
    frame = newFrame; // not referenced: the host keeps it while the view lives
    return kResultOk;
}

// The panel drawn at the host's scale (1 .. 2); an open panel is rebuilt at
// its new size, and the host is asked to fit its window to it.
tresult VE_VST3_API Vst3View::setContentScaleFactor(float factor) {
    if (effect->panel() == nullptr || !(factor > 0.0f))
        return kInvalidArgument;
    if (!showAtScale(factor))
        return kResultFalse;
    hostScaleSet = true;
    return kResultOk;
}

#if defined(_WIN32)
void Vst3View::windowScaleChanged(void* view, double scale) {
    auto* self = static_cast<Vst3View*>(view);
    if (!self->hostScaleSet && self->isAttached)
        self->showAtScale(scale);
}
#endif

bool Vst3View::showAtScale(double factor) {
    CEffectEditor* editor = effect->panel();
    int32 width = 0, height = 0;
    panelSize(width, height);
    if (!editor->setScale(factor))
        return false;
    int32 newWidth = 0, newHeight = 0;
    panelSize(newWidth, newHeight);
    if (isAttached && frame != nullptr && (newWidth != width || newHeight != height)) {
        ViewRect rect{0, 0, newWidth, newHeight};
        frame->resizeView(this, &rect);
    }
    return true;
}

#if !defined(_WIN32)
void VE_VST3_API Vst3View::onTimer() {
    runPass();
}

void VE_VST3_API Vst3View::onFDIsSet(FileDescriptor) {
    runPass();
}

void Vst3View::runPass() {
    if (effect->panel() == nullptr)
        return;
    // The host may release the view from inside this pass (closing it from
    // an edit): it stays alive until the pass is over.
    addRef();
    ++timerPasses;
    if (isAttached && effect->panel()->isOpened())
        effect->panel()->idle();
    --timerPasses;
    if (timerPasses == 0 && isAttached)
        effect->tellHostOfChangedValues();
    if (closePending && timerPasses == 0 && effect->panelCallsIntoHost() == 0)
        closePanel();
    release();
}
#endif
