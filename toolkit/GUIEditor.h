// The editor base of the toolkit: a panel that owns a CFrame while open, for
// any plug-in format (each format's adapter wraps it in its own editor
// interface). It keeps the editor rectangle, the frame, an update flag, the
// time of the last idle-hook pass and the flag that the idle hook is running.
//
// A derived editor:
//  - sets `rect` (top, left, bottom, right) in its constructor;
//  - in open(parent): calls GUIEditor::open(parent), then creates
//    `frame = new CFrame(CRect(0, 0, width, height), parent, this)`, sets the
//    frame's background, adds its controls and returns true;
//  - at the end of a successful open(): calls startSelfIdle();
//  - in close(): stops the fallback (stopSelfIdle) before anything else,
//    then destroys the frame (GUIEditor::close() does both);
//  - in idlePass(): does its own periodic work, then calls toolkitIdle(),
//    which repaints what changed (unless the idle hook is running).
// Controls call the idle hook (CFrame::doIdleStuff -> doIdleStuff()) once per
// pass of their modal drag loops; it runs the editor's idlePass() at most
// every kIdleRate milliseconds, so meters and ticks go on during a drag.
//
// Who runs the idle pass: the host's idle() calls, and, for hosts that do not
// make them (or stop making them for a while), the fallback of the frame's
// backend (FrameBackend::startSelfIdle), which calls selfIdle(). The fallback
// runs a pass only when no host idle has come for kHostIdleTimeout ms and
// none is under way; as soon as host idle calls come, they run the passes and
// the fallback rests. The two take turns through one lock, the turn: a pass
// runs only while its caller holds it, and both only try to take it, so
// neither ever waits for the other. A host idle that finds a fallback pass
// under way (a drag loop, say) returns at once; a fallback that finds a host
// idle under way rests. The turn is re-entrant for calls made from inside a
// pass on its own thread (a drag loop's host callbacks), and a host idle
// made from inside a fallback pass returns at once as well. Only the GUI
// and fallback threads use it: the audio thread's setParameter takes no
// part in it.
//
// A fallback pass runs outside any host call, so the format adapter is told
// when one begins and ends (SelfPassOwner): an adapter whose host may destroy
// the plug-in from a callback made during the pass (VST 2's effClose) defers
// that destruction to the pass's end, and decides there whether to carry it
// out. The toolkit itself never ends the plug-in.
#pragma once

#include "toolkit/CFrame.h"
#include "toolkit/geometry.h"
#include "toolkit/turn.h"

#include <atomic>
#include <cstdint>

// What a fallback pass tells the format adapter (see above). Called on the
// fallback's thread.
class SelfPassOwner {
  public:
    // A fallback pass begins: it counts as a call into the plug-in.
    virtual void selfPassBegins() = 0;
    // The pass has run; true when the plug-in must be ended now that it is
    // over (the host closed it meanwhile). Then, after the editor has marked
    // the pass as over and touches nothing of itself any more, it calls
    // endAfterSelfPass(), which may destroy the plug-in and the editor.
    virtual bool selfPassEnds() = 0;
    virtual void endAfterSelfPass() = 0;

  protected:
    ~SelfPassOwner() = default;
};

class GUIEditor : public SelfIdleClient {
  public:
    // Pace of the idle hook: the editor's idle runs at most this often (ms)
    // from inside a drag loop.
    static constexpr uint32_t kIdleRate = 100;
    // The host counts as idling the editor while its last idle call is less
    // than this many ms ago. Twice the panel's 100 ms tick: hosts that idle
    // on a 10 Hz timer, jitter included, never see the fallback step in;
    // after a host's last call, or after open in a host that never idles,
    // the panel is driven again within a fifth of a second.
    static constexpr uint32_t kHostIdleTimeout = 200;
    // Pace of the fallback's passes while it drives the panel.
    static constexpr uint32_t kSelfIdlePace = toolkit::kSelfIdlePace;

    // Notes the time.
    GUIEditor();
    // Destroys the frame if it is still open.
    virtual ~GUIEditor();

    GUIEditor(const GUIEditor&) = delete;
    GUIEditor& operator=(const GUIEditor&) = delete;

    // Remembers the parent window; true. Derived editors create the frame.
    virtual bool open(void* parentWindow);
    // Destroys the frame with its controls.
    virtual void close();
    // The host's idle call: notes that the host idles the editor and runs
    // idlePass(), unless a fallback pass is under way.
    void idle();

    // A parameter change or meter value for the editor's controls (index a
    // parameter index, or a negative meter number). The base does nothing.
    virtual void setParameter(int32_t index, float value);
    // A control's gesture begins / ends (the plug-in tells its host). The
    // base does nothing.
    virtual void beginEdit(int32_t index);
    virtual void endEdit(int32_t index);

    // The window's own scale changed (Windows moved it to a monitor of
    // another DPI): the frame's backend reports it here, on the GUI thread,
    // and the listener (the format adapter, which decides whether the panel
    // follows) is told `scale`. None by default; the listener stays across
    // the panel's rebuilds.
    using WindowScaleListener = void (*)(void* context, double scale);
    void setWindowScaleListener(WindowScaleListener listener, void* context) {
        windowScaleListener = listener;
        windowScaleContext = context;
    }
    void windowScaleChanged(double scale) {
        if (windowScaleListener != nullptr)
            windowScaleListener(windowScaleContext, scale);
    }

    // Who is told of fallback passes (see above); none by default.
    void setSelfPassOwner(SelfPassOwner* owner) { selfPassOwner = owner; }

    // The idle hook (see above).
    void doIdleStuff();
    // One pass from the backend's fallback (see above). Also for tests.
    Next selfIdle() override;
    // Whether the fallback ran the last pass (it drives the panel now).
    bool isSelfIdleDriving() const { return selfDriving.load(); }
    // Whether open() starts the fallback (it does unless told otherwise).
    // Formats whose hosts must idle the panel through an interface of their
    // own and want every call on their UI thread turn it off.
    void setSelfIdleAllowed(bool allowed) { selfIdleAllowed = allowed; }
    // The toolkit clock (toolkit::ticks), in milliseconds.
    uint32_t getTicks() const;

    CFrame* getFrame() const { return frame; }
    // The editor rectangle (0, 0, width, height).
    const CRect& getEditorRect() const { return rect; }
    void* getParentWindow() const { return parentWindow; }
    bool isIdleHookRunning() const { return inIdleStuff; }
    // Asks for a repaint pass at the next idle; callable from any thread.
    void setUpdateFlag() { updateFlag.store(true, std::memory_order_relaxed); }
    bool getUpdateFlag() const { return updateFlag.load(std::memory_order_relaxed); }

  protected:
    // The editor's periodic work, from the host's idle, the fallback and the
    // idle hook. The base's is toolkitIdle().
    virtual void idlePass();
    // Unless the idle hook is running: clears a set update flag and lets the
    // frame repaint every control that needs it (and handle window events).
    void toolkitIdle();
    // Starts the backend's fallback for the open frame; the host's silence
    // is counted from now.
    void startSelfIdle();
    // Stops it: afterwards no fallback pass runs, except one that the caller
    // itself is inside (see FrameBackend::stopSelfIdle).
    void stopSelfIdle();

    CRect rect{};
    CFrame* frame = nullptr;
    WindowScaleListener windowScaleListener = nullptr;
    void* windowScaleContext = nullptr;
    void* parentWindow = nullptr;
    std::atomic<bool> updateFlag{false};
    uint32_t lastTicks = 0; // toolkit clock at the last idle-hook pass that ran idlePass()
    bool inIdleStuff = false;

  private:
    // How long (ms) the fallback should still rest: 0 once the host has left
    // the editor without an idle call for kHostIdleTimeout.
    uint32_t hostIdleRest() const;

    // Whose turn it is to run a pass (see above), and the host idle calls
    // holding it (counted holding it: nested calls on the GUI thread).
    toolkit::Turn turn;
    int hostIdleDepth = 0;
    // The toolkit clock at the last host idle call's start or end.
    std::atomic<uint32_t> lastHostIdle{0};
    // A fallback pass is under way (set and cleared holding the turn); the
    // fallback ran the last pass.
    std::atomic<bool> selfPassRunning{false};
    std::atomic<bool> selfDriving{false};
    bool selfIdleAllowed = true;
    SelfPassOwner* selfPassOwner = nullptr;
};
