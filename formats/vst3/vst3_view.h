// The panel as a VST 3 view: an IPlugView that embeds the effect's panel in
// the host's window (an X11 window id on Linux, an HWND on Windows), with
// IPlugViewContentScaleSupport. A host that tells no scale gets, on
// Windows, the DPI of the monitor its window shows on (win32::windowScale),
// followed as the window moves between monitors. On Linux the panel is idled by a timer on
// the host's IRunLoop (which the host's IPlugFrame offers); without one, and
// on Windows, the panel's own fallback drives it (a thread on Linux, a timer
// of its window on Windows).
//
// removed() may come from inside a call the panel makes into the host (an
// edit the host answers by closing the view): the panel's controls are then
// still on the stack, so the panel is closed once the timer pass that
// dispatched the user's input has returned.
//
// Threads: every call on the host's UI thread.
#pragma once

#include "formats/vst3/vst3_abi.h"

#include <atomic>

class Vst3Effect;

class Vst3View final : public vst3::IPlugView,
                       public vst3::IPlugViewContentScaleSupport
#if !defined(_WIN32)
    ,
                       public vst3::ITimerHandler,
                       public vst3::IEventHandler
#endif
{
  public:
    // Holds a reference to `effect` for as long as it lives.
    explicit Vst3View(Vst3Effect* effect);
    Vst3View(const Vst3View&) = delete;
    Vst3View& operator=(const Vst3View&) = delete;

    // The effect was terminated under the view (its panel is gone): the
    // view lets go of the host's run loop and does nothing more.
    void effectGone();

    // --- FUnknown
    vst3::tresult VE_VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VE_VST3_API addRef() override;
    vst3::uint32 VE_VST3_API release() override;

    // --- IPlugView
    vst3::tresult VE_VST3_API isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult VE_VST3_API attached(void* parent, vst3::FIDString type) override;
    vst3::tresult VE_VST3_API removed() override;
    vst3::tresult VE_VST3_API onWheel(float) override {
        return vst3::kResultFalse;
    }
    vst3::tresult VE_VST3_API onKeyDown(vst3::char16, vst3::int16, vst3::int16) override {
        return vst3::kResultFalse;
    }
    vst3::tresult VE_VST3_API onKeyUp(vst3::char16, vst3::int16, vst3::int16) override {
        return vst3::kResultFalse;
    }
    vst3::tresult VE_VST3_API getSize(vst3::ViewRect* size) override;
    vst3::tresult VE_VST3_API onSize(vst3::ViewRect* newSize) override;
    vst3::tresult VE_VST3_API onFocus(vst3::TBool) override {
        return vst3::kResultOk;
    }
    vst3::tresult VE_VST3_API setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult VE_VST3_API canResize() override {
        return vst3::kResultFalse;
    }
    vst3::tresult VE_VST3_API checkSizeConstraint(vst3::ViewRect* rect) override;

    // --- IPlugViewContentScaleSupport: the panel at the host's scale.
    vst3::tresult VE_VST3_API setContentScaleFactor(float factor) override;

#if !defined(_WIN32)
    // --- ITimerHandler: the panel's idle.
    void VE_VST3_API onTimer() override;
    // --- IEventHandler: input on the panel's display connection, handled at once.
    void VE_VST3_API onFDIsSet(vst3::FileDescriptor fd) override;
#endif

  private:
    ~Vst3View();
    void closePanel();
    void leaveRunLoop();
    // One idle pass of the panel from the host's loop (timer or input).
    void runPass();
    bool panelSize(vst3::int32& width, vst3::int32& height) const;
    // The panel at `factor`; an attached panel whose size changes asks the
    // frame for it (resizeView).
    bool showAtScale(double factor);
#if defined(_WIN32)
    // The panel's window reports a new scale (a monitor of another DPI):
    // followed unless the host has set the scale.
    static void windowScaleChanged(void* view, double scale);
#endif

    std::atomic<vst3::uint32> refCount{1};
    Vst3Effect* effect; // referenced for the view's whole life
    vst3::IPlugFrame* frame = nullptr;
    bool isAttached = false;
    bool closePending = false; // removed() came while the panel was handling input
    int timerPasses = 0;       // onTimer calls under way
    bool hostScaleSet = false; // the host called setContentScaleFactor
#if !defined(_WIN32)
    vst3::IRunLoop* runLoop = nullptr; // referenced while attached
    bool timerRegistered = false;
    bool fdRegistered = false;
#endif
};
