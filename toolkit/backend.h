// The platform backend interface. The toolkit draws every pixel itself into
// a 32-bit framebuffer; a backend only shows those pixels in a window and
// reports the user's input. One backend object serves one open frame.
//
// Backends: toolkit/headless (pictures and tests; no window), and the platform
// ones (toolkit/x11, toolkit/win32), which are the only code that includes
// window-system headers.
//
// Life of a backend:
//  1. CFrame's constructor calls the installed factory (setFrameBackendFactory)
//     with the frame, the host's parent window and the frame's size. The
//     factory creates the frame's window as a child of the parent, allocates
//     the framebuffer (width x height pixels 0x00RRGGBB) and returns the
//     backend, or nullptr when it cannot (the frame is then not open).
//  2. The frame draws into framebuffer() and calls present(area) for the area
//     it changed; the backend copies that area to the window (at once or at
//     its next processEvents). On expose events the backend re-presents from
//     its framebuffer by itself (or calls frame.onExpose(area), which also
//     finishes pending drawing first); nothing has to be redrawn.
//  3. processEvents() is called from the editor's idle and from the idle
//     hook of every pass of a control's drag loop. There the backend handles
//     pending window events: a button press inside the window calls
//     frame.onMouseDown(where) (frame coordinates) with the button state
//     already visible through mouseButtons(). It must return promptly; it may
//     wait up to a few milliseconds for input so that drag loops do not spin.
//     It is re-entered from inside onMouseDown (a drag loop's idle hook calls
//     it every pass): while a press is being handled, a further press must
//     not be delivered (drop it); expose and motion events are fine.
//  4. The queries below answer the state *now* (asynchronous state, not the
//     state of a queued event): drag loops poll them.
//  5. The frame's destructor destroys the backend, which destroys the window.
//  6. For hosts that never idle the editor, a platform backend drives the
//     panel by itself between startSelfIdle and stopSelfIdle (see there).
#pragma once

#include "toolkit/geometry.h"
#include "toolkit/input.h"

#include <cstdint>
#include <memory>

class CFrame;

// What a backend's fallback drives: the editor, for hosts that do not call
// its idle (GUIEditor::selfIdle).
class SelfIdleClient {
  public:
    struct Next {
        // The pass ran: the fallback drives the panel, and the next pass is
        // due at once when window input arrives, at the latest after `wait`.
        bool driving = false;
        // Milliseconds until the fallback should ask again.
        uint32_t wait = 0;
    };
    // One pass of the editor's idle work, unless the host is idling the
    // editor itself (then nothing is done and `driving` is false).
    virtual Next selfIdle() = 0;

  protected:
    ~SelfIdleClient() = default;
};

class FrameBackend {
  public:
    virtual ~FrameBackend() = default;

    // The pixels the frame draws into; stays valid until the backend is destroyed.
    virtual PixelBuffer framebuffer() = 0;
    // The pixels of `area` (frame coordinates, inside the framebuffer) changed.
    virtual void present(const CRect& area) = 0;
    // Handles pending window-system events (see above).
    virtual void processEvents() = 0;

    // Mouse buttons and modifier keys held now (CButtonState bits).
    virtual int32_t mouseButtons() = 0;
    // The pointer position in frame coordinates (may lie outside the frame).
    virtual CPoint pointerPosition() = 0;
    // The pointer position in screen coordinates, and moving the pointer there.
    virtual CPoint pointerScreenPosition() = 0;
    virtual void setPointerScreenPosition(CPoint where) = 0;
    // Moves the pointer by (dx, dy) from wherever it is at that moment, so
    // that a motion the user makes meanwhile is kept. The default reads the
    // position first; a backend with a relative move does without.
    virtual void movePointerBy(int32_t dx, int32_t dy) {
        setPointerScreenPosition(pointerScreenPosition().offset(dx, dy));
    }
    // Hides or shows the pointer (calls are not counted: false hides, true shows).
    virtual void setPointerVisible(bool visible) = 0;
    // The pointer shape over the frame's window; also the current shape.
    virtual void setCursor(CCursorType cursor) = 0;
    // Whether key `virtualKey` (kKeyLeft 11, kKeyUp 12,
    // kKeyRight 13, kKeyDown 14) is held now: the asynchronous key state,
    // true when it is not zero (Win32: GetAsyncKeyState of VK_LEFT ...; X11:
    // XQueryKeymap of the key's keycode), whichever window has the focus.
    virtual bool isKeyDown(int32_t virtualKey) = 0;
    // Whether the editor has the keyboard focus: the window with the focus
    // is the host's parent window or the frame's outer window. The outer
    // window is found by walking up from the frame's own window through
    // ancestors without a caption bar, as long as each lies within 60 pixels
    // of the previous one.
    virtual bool hasKeyboardFocus() = 0;

    // The fallback for hosts that never idle the editor: from now on the
    // backend calls client.selfIdle() by itself, when client asks for it
    // and whenever window input arrives while the fallback drives. X11 does
    // it from a thread of its own, Win32 from a timer of the frame's window;
    // the headless backend has no fallback.
    virtual void startSelfIdle(SelfIdleClient& client) { (void)client; }
    // Ends the fallback. A pass under way is brought to its end (a drag loop
    // in it sees the buttons released) and waited for, so that when this
    // returns no call of the client runs or follows -- unless this is called
    // from inside that very pass (a host that closes the panel from a
    // callback), which then ends when it returns, with no pass after it.
    virtual void stopSelfIdle() {}
};

using FrameBackendFactory = std::unique_ptr<FrameBackend> (*)(CFrame& frame, void* parentWindow,
                                                              int32_t width, int32_t height);

namespace toolkit {

// Pace of a backend's fallback passes while it drives the panel (ms): about
// the rate at which hosts idle their editors. Window input (a press, an
// expose) gets a pass at once where the backend can wait for it.
constexpr uint32_t kSelfIdlePace = 30;

// Installs the factory that frames use from now on. Until one is installed
// (and after nullptr) frames have no backend and do not open.
void setFrameBackendFactory(FrameBackendFactory factory);
FrameBackendFactory frameBackendFactory();

} // namespace toolkit
