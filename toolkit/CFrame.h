// The frame: the editor's panel in a window of the host. It holds the
// background bitmap and the controls (and owns the controls), draws them into
// its backend's framebuffer and asks the backend to show what changed. It is
// also the controls' way to the user's input (buttons, modifiers, pointer,
// keys), to the pointer's shape and visibility, to the idle hook and, through
// the editor, to the effect's begin-edit and end-edit.
#pragma once

#include "toolkit/CDrawContext.h"
#include "toolkit/backend.h"
#include "toolkit/geometry.h"
#include "toolkit/input.h"

#include <cstdint>
#include <memory>
#include <vector>

class GUIEditor;
class CBitmap;
class CControl;

class CFrame {
  public:
    // Opens a window of size.width() x size.height() in `parentWindow` through
    // the installed backend factory (toolkit::setFrameBackendFactory), or
    // through `factory`. isOpen() tells whether that worked; without a
    // factory it did not.
    CFrame(const CRect& size, void* parentWindow, GUIEditor* editor);
    CFrame(const CRect& size, void* parentWindow, GUIEditor* editor, FrameBackendFactory factory);
    // The same at a scale: the window is size x `scale` device pixels
    // (toolkit::scaledLength), everything else stays in panel pixels. A
    // scale of 2 draws at twice the resolution; one between 1 and 2 draws at
    // 2 into a canvas of the frame's own, reduced into the window by area
    // averaging as it is shown. The scale is toolkit::normalizeScale(scale).
    CFrame(const CRect& size, void* parentWindow, GUIEditor* editor, FrameBackendFactory factory,
           double scale);
    // Destroys every control, gives back the background and closes the window.
    // A frame that may be closed while one of its events is being handled
    // (an editor's frame: a drag loop calls the host, and the host closes the
    // panel) is made with new and ended with close() instead.
    ~CFrame();

    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    bool isOpen() const { return backend != nullptr && !closing; }

    // Closes a frame made with new, for good: from now on isOpen() is false,
    // nothing is drawn, no event is handled and nothing reaches the editor.
    // The frame is destroyed at once, or, when an event of its window is
    // being handled (close() called from inside a control's drag loop), as
    // soon as the outermost handling returns: the control and the backend
    // still running on the stack stay valid until then, and see isOpen()
    // false after their next call out.
    void close();
    // A backend that delivers an event from outside processEvents (from its
    // window procedure) brackets the delivery with these. leave() may destroy
    // the frame and with it the backend: nothing of either may be touched
    // after it.
    void enter() { ++handlingDepth; }
    void leave();

    // Set for as long as a control's drag loop runs on this frame; the
    // editor's idle leaves the hover highlight where it is meanwhile.
    bool isDragActive() const { return dragActive; }
    void setDragActive(bool state) { dragActive = state; }
    // The panel's rectangle, in panel pixels: what controls, hit tests and
    // drawing use at any scale.
    const CRect& getSize() const { return size; }
    // Device pixels per panel pixel of the window (1 .. 2), and the scale the
    // panel is drawn at (1, or 2 for any scale above 1).
    double getScale() const { return windowScale; }
    int32_t getDrawScale() const { return drawScale; }
    // The window's size in device pixels.
    int32_t getWindowWidth() const { return windowWidth; }
    int32_t getWindowHeight() const { return windowHeight; }
    // A point of the window (device pixels) in panel pixels.
    CPoint toPanel(CPoint inWindow) const;
    // The press being handled (onMouseDown's point) and the pointer now, in
    // window pixels: a drag that measures screen travel from the press uses
    // these, exact at any scale.
    CPoint getPressInWindow() const { return pressInWindow; }
    CPoint getPointerInWindow() const;
    GUIEditor* getEditor() const { return editor; }
    FrameBackend* getBackend() const { return backend.get(); }
    void* getParentWindow() const { return parentWindow; }
    // The frame's own draw context over the framebuffer (null when not open).
    CDrawContext* getContext() { return context.get(); }

    // The background, drawn under everything (one reference is taken).
    void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }

    // Adds `control` on top of the others; the frame owns it from now on.
    // Its mouseable area is cut to the frame's rectangle.
    void addView(CControl* control);
    // Destroys every control.
    void removeAll();
    int32_t getNbViews() const { return int32_t(views.size()); }
    CControl* getView(int32_t index) const;
    // The topmost mouse-enabled control whose mouseable area holds `where`.
    CControl* getViewAt(CPoint where) const;

    // Full repaint: the background, then every control in order; shows all.
    void draw();
    // Repaints every control that needs it (value changed or marked dirty)
    // and shows the changed area. Draws nothing when nothing changed.
    void idle();
    // Redraws one control in `context` (null: the frame's), clipped to the
    // control's rectangle; a transparent control gets the background first.
    void drawControl(CControl* control, CDrawContext* drawContext);
    // Shows whatever the frame's context drew since the last flush.
    void flush();

    // --- entry points for the backend
    // A button press at `where` (window coordinates, device pixels); the
    // backend's button state already holds the pressed button. The control
    // under the pointer gets mouse(); a drag loop runs inside that call.
    void onMouseDown(CPoint where);
    // The window needs `area` (device pixels) shown again (expose /
    // WM_PAINT): pending drawing is done, then the area is presented from
    // the framebuffer.
    void onExpose(const CRect& area);
    // The window's scale changed (a monitor of another DPI): to the editor
    // (GUIEditor::windowScaleChanged). The backend brackets it with
    // enter()/leave(): the editor may rebuild the panel, closing this frame.
    void onWindowScaleChanged(double scale);

    // --- input state, now
    int32_t getCurrentMouseButtons() const;
    // The pointer in panel pixels.
    CPoint getCurrentMouseLocation() const;
    // The pointer on the screen, in device pixels (drags measure their
    // travel in these, so a step takes the same screen distance at any scale).
    CPoint getPointerScreenPosition() const;
    void setPointerScreenPosition(CPoint where);
    void movePointerBy(int32_t dx, int32_t dy);
    void setPointerVisible(bool visible);
    void setCursor(CCursorType cursor);
    bool isKeyDown(int32_t virtualKey) const;
    bool hasKeyboardFocus() const;

    // --- to the editor
    void beginEdit(int32_t tag);
    void endEdit(int32_t tag);
    // The idle hook for drag loops: shows pending drawing, lets the backend
    // handle its events and, at most every 100 ms, runs the editor's idle and
    // the pending repaints (GUIEditor::doIdleStuff).
    void doIdleStuff();
    // Shows pending drawing and lets the backend handle its events.
    void processEvents();

  private:
    void openBackend(FrameBackendFactory factory);
    // The drawing's damage since the last call, reduced into the window's
    // pixels when the frame draws into a canvas; added to windowDamage.
    void takeDrawnDamage();
    // Between scales 1 and 2: the drawing's pixels in `damage` area-averaged
    // into the window's framebuffer; answers the window pixels written.
    CRect reduceIntoWindow(const CRect& damage);
    void buildReductionTaps();

    CRect size;
    double windowScale = 1.0;
    int32_t drawScale = 1;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    // The drawing at scale 2 for a window between scales 1 and 2.
    std::vector<uint32_t> canvas;
    // One window row or column: the first drawing pixel under it and the
    // weights of it and the next two (summing to 1).
    struct Tap {
        int32_t first = 0;
        float weight[3] = {};
    };
    std::vector<Tap> columnTaps, rowTaps;
    CRect windowDamage; // window pixels changed since the last present
    CPoint pressInWindow;
    void* parentWindow;
    GUIEditor* editor;
    std::unique_ptr<FrameBackend> backend;
    std::unique_ptr<CDrawContext> context;
    CBitmap* background = nullptr;
    std::vector<CControl*> views;
    bool needsFullRedraw = true;
    bool dragActive = false;
    int handlingDepth = 0; // events of the window being handled now (nested)
    bool closing = false;
};
