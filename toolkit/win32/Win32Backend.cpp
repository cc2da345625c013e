// The Win32 backend: the frame's window is a child of the host's HWND; the
// framebuffer is a top-down 32-bit DIB shown with SetDIBitsToDevice, both
// when the frame presents what it drew and on WM_PAINT. A button press calls
// the frame's onMouseDown, inside which a control may run its modal drag
// loop; that loop polls the asynchronous state below (GetAsyncKeyState,
// GetCursorPos, GetFocus) and keeps this window's messages flowing through
// processEvents. For hosts that never idle the editor, a timer of the
// window (toolkit/win32/self_idle_timer.h) drives the editor's idle passes
// instead.
#include "toolkit/win32/Win32Backend.h"

#include "platform/platform.h"
#include "toolkit/CFrame.h"
#include "toolkit/win32/Win32Dpi.h"
#include "toolkit/win32/self_idle_timer.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <vector>

namespace win32 {

namespace {

constexpr const char* kWindowClass = "VocalEnhancerFrame";
// WM_DPICHANGED and WM_DPICHANGED_AFTERPARENT (not in every SDK's headers).
constexpr UINT kDpiChanged = 0x02E0;
constexpr UINT kDpiChangedAfterParent = 0x02E3;
// Frames open, on whichever GUI threads; the window class lives while any is.
int classUsers = 0; // classLock
SRWLOCK classLock = SRWLOCK_INIT;

HINSTANCE moduleInstance() {
    return static_cast<HINSTANCE>(gModuleHandle);
}

// VST virtual key codes (effEditKeyDown's value) to Windows virtual keys; 0 = none.
int windowsKey(int32_t vstKey) {
    static const int table[] = {
        0,          VK_BACK,     VK_TAB,      VK_CLEAR,   VK_RETURN,    VK_PAUSE,    VK_ESCAPE,  VK_SPACE,
        VK_NEXT,    VK_END,      VK_HOME,     VK_LEFT,    VK_UP,        VK_RIGHT,    VK_DOWN,    VK_PRIOR,
        VK_NEXT,    VK_SELECT,   VK_PRINT,    VK_RETURN,  VK_SNAPSHOT,  VK_INSERT,   VK_DELETE,  VK_HELP,
        VK_NUMPAD0, VK_NUMPAD1,  VK_NUMPAD2,  VK_NUMPAD3, VK_NUMPAD4,   VK_NUMPAD5,  VK_NUMPAD6, VK_NUMPAD7,
        VK_NUMPAD8, VK_NUMPAD9,  VK_MULTIPLY, VK_ADD,     VK_SEPARATOR, VK_SUBTRACT, VK_DECIMAL, VK_DIVIDE,
        VK_F1,      VK_F2,       VK_F3,       VK_F4,      VK_F5,        VK_F6,       VK_F7,      VK_F8,
        VK_F9,      VK_F10,      VK_F11,      VK_F12,     VK_NUMLOCK,   VK_SCROLL,   VK_SHIFT,   VK_CONTROL,
        VK_MENU,    VK_OEM_PLUS,
    };
    return vstKey > 0 && vstKey < int32_t(sizeof table / sizeof table[0]) ? table[vstKey] : 0;
}

// Held now: the high bit of the asynchronous state, or of the state that
// goes with the last message this thread took from its queue. The second
// covers the moment of a press (inside WM_LBUTTONDOWN the button is down even
// where the asynchronous state lags, as under wine for input from another
// thread); a release needs both to show it, and the drag loop's
// processEvents takes the button-up message (the window has the capture).
bool held(int windowsVirtualKey) {
    return (GetAsyncKeyState(windowsVirtualKey) & 0x8000) != 0 ||
           (GetKeyState(windowsVirtualKey) & 0x8000) != 0;
}

class Win32Backend final : public FrameBackend {
  public:
    Win32Backend(CFrame& frame, int32_t width, int32_t height)
        : frame(frame), width(width), height(height), pixels(size_t(width) * size_t(height), 0u) {
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top-down: row 0 is the top row
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32; // 0x00RRGGBB per pixel, as the framebuffer holds them
        info.bmiHeader.biCompression = BI_RGB;
    }

    ~Win32Backend() override {
        stopSelfIdle();
        if (!pointerVisible)
            ShowCursor(TRUE);
        if (window != nullptr) {
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
        if (registered) {
            AcquireSRWLockExclusive(&classLock);
            if (--classUsers == 0)
                UnregisterClassA(kWindowClass, moduleInstance());
            ReleaseSRWLockExclusive(&classLock);
        }
    }

    bool create(HWND parent) {
        if (parent == nullptr || !IsWindow(parent))
            return false;
        AcquireSRWLockExclusive(&classLock);
        if (classUsers == 0) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = &Win32Backend::windowProc;
            wc.hInstance = moduleInstance();
            wc.hCursor = nullptr; // WM_SETCURSOR sets this window's own shape
            wc.lpszClassName = kWindowClass;
            if (RegisterClassExA(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
                ReleaseSRWLockExclusive(&classLock);
                return false;
            }
        }
        ++classUsers;
        ReleaseSRWLockExclusive(&classLock);
        registered = true;
        // Per-monitor aware where the host lets the window be (Windows then
        // tells it WM_DPICHANGED instead of enlarging it blurrily).
        PerMonitorDpiScope awareness;
        window =
            CreateWindowExA(0, kWindowClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                            0, width, height, parent, nullptr, moduleInstance(), this);
        return window != nullptr;
    }

    PixelBuffer framebuffer() override { return {pixels.data(), width, height, width}; }

    void present(const CRect& area) override {
        const CRect r = area.intersect(CRect(0, 0, width, height));
        if (r.isEmpty() || window == nullptr)
            return;
        RECT dirty{r.left, r.top, r.right, r.bottom};
        if (paintDC != nullptr) {
            // Inside WM_PAINT: copy now; what lies outside the area being
            // painted is clipped away, so it is painted next.
            blit(paintDC, r);
            if (dirty.left < painting.left || dirty.top < painting.top || dirty.right > painting.right ||
                dirty.bottom > painting.bottom)
                InvalidateRect(window, &dirty, FALSE);
            return;
        }
        // Everything reaches the screen through WM_PAINT, at once.
        InvalidateRect(window, &dirty, FALSE);
        UpdateWindow(window);
    }

    void processEvents() override {
        if (window == nullptr)
            return;
        MSG msg;
        // This window's own messages, and every window's repaint, so that the
        // host's windows stay painted during a drag.
        for (int n = 0; n < 256 && PeekMessageA(&msg, window, 0, 0, PM_REMOVE); ++n) {
            if (msg.message == WM_QUIT) {
                // The host's own loop must see it: put it back and stop.
                PostQuitMessage(int(msg.wParam));
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        for (int n = 0; n < 64 && PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++n)
            DispatchMessageA(&msg);
        // A drag loop calls this once per pass: wait briefly for input
        // instead of spinning.
        if (mouseDownDepth > 0)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }

    int32_t mouseButtons() override {
        // Once the window is gone no button can be held on it: a drag loop
        // running when it went ends at its next look at the buttons.
        if (window == nullptr)
            return 0;
        const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
        int32_t state = 0;
        if (held(swapped ? VK_RBUTTON : VK_LBUTTON))
            state |= kLButton;
        if (held(VK_MBUTTON))
            state |= kMButton;
        if (held(swapped ? VK_LBUTTON : VK_RBUTTON))
            state |= kRButton;
        if (held(VK_SHIFT))
            state |= kShift;
        if (held(VK_CONTROL))
            state |= kControl;
        if (held(VK_MENU))
            state |= kAlt;
        if (held(VK_LWIN) || held(VK_RWIN))
            state |= kApple;
        return state;
    }

    CPoint pointerPosition() override {
        POINT p{};
        GetCursorPos(&p);
        if (window != nullptr)
            ScreenToClient(window, &p);
        return {int32_t(p.x), int32_t(p.y)};
    }

    CPoint pointerScreenPosition() override {
        POINT p{};
        GetCursorPos(&p);
        return {int32_t(p.x), int32_t(p.y)};
    }

    void setPointerScreenPosition(CPoint where) override {
        // Without the window no drag holds the pointer.
        if (window != nullptr)
            SetCursorPos(where.x, where.y);
    }

    void setPointerVisible(bool visible) override {
        // ShowCursor counts; this interface does not, so only changes go through.
        if (visible == pointerVisible)
            return;
        pointerVisible = visible;
        ShowCursor(visible ? TRUE : FALSE);
    }

    void setCursor(CCursorType cursor) override {
        shape = cursor;
        SetCursor(cursorHandle());
    }

    bool isKeyDown(int32_t virtualKey) override {
        // Any non-zero asynchronous state counts: held now, or pressed since
        // the last reading.
        const int vk = windowsKey(virtualKey);
        return vk != 0 && GetAsyncKeyState(vk) != 0;
    }

    bool hasKeyboardFocus() override {
        HWND focus = GetFocus();
        return focus != nullptr && window != nullptr &&
               (focus == outerWindow() || focus == GetParent(window));
    }

    void startSelfIdle(SelfIdleClient& client) override { fallback.start(client, window); }

    void stopSelfIdle() override { fallback.stop(); }

    HWND handle() const { return window; }

  private:
    void blit(HDC dc, const CRect& r) {
        // SetDIBitsToDevice measures the source rectangle's y from the
        // bitmap's bottom row, top-down DIB or not: the rows r.top..r.bottom
        // of the framebuffer start height - r.bottom rows above the bottom.
        SetDIBitsToDevice(dc, r.left, r.top, DWORD(r.width()), DWORD(r.height()), r.left, height - r.bottom,
                          0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS);
    }

    // The frame's outer window: from the frame's own window up through
    // ancestors that have no caption bar, as long as each lies within 60
    // pixels of the previous one (the host's plug-in container and the
    // wrappers around it, not the host's captioned top-level window).
    HWND outerWindow() const {
        constexpr LONG kNear = 60;
        HWND outer = window;
        RECT previous{};
        GetWindowRect(outer, &previous);
        for (HWND up = GetAncestor(outer, GA_PARENT); up != nullptr && up != GetDesktopWindow();
             up = GetAncestor(up, GA_PARENT)) {
            RECT r{};
            GetWindowRect(up, &r);
            const bool captioned = (GetWindowLongA(up, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
            if (captioned || std::abs(r.left - previous.left) > kNear ||
                std::abs(r.top - previous.top) > kNear)
                break;
            outer = up;
            previous = r;
        }
        return outer;
    }

    HCURSOR cursorHandle() const {
        return LoadCursor(nullptr, shape == CCursorType::kVerticalSize ? IDC_SIZENS : IDC_ARROW);
    }

    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            if (paintDC != nullptr || dc == nullptr) {
                // Not nested: this paint is drawn by the one under way.
                if (dc != nullptr)
                    EndPaint(window, &ps);
                return 0;
            }
            paintDC = dc;
            painting = ps.rcPaint;
            // The frame finishes pending drawing and presents the area
            // (present() above, with the paint DC).
            frame.onExpose(CRect(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom));
            if (window != nullptr)
                EndPaint(window, &ps);
            paintDC = nullptr;
            return 0;
        }
        case WM_NCDESTROY:
            // The host destroyed its window (and with it this one) before
            // closing the editor: nothing is left to destroy or draw into.
            {
                HWND gone = window;
                SetWindowLongPtrA(gone, GWLP_USERDATA, 0);
                window = nullptr;
                fallback.windowGone();
                return DefWindowProcA(gone, message, wParam, lParam);
            }
        case kDpiChanged:
        case kDpiChangedAfterParent: {
            // A top-level window is told its new DPI; a child window reads
            // it once its parent has moved.
            const unsigned dpi = message == kDpiChanged ? LOWORD(wParam) : windowDpi(window);
            CFrame& changed = frame;
            changed.enter();
            changed.onWindowScaleChanged(scaleForDpi(dpi));
            changed.leave(); // may have destroyed this backend
            return 0;
        }
        case WM_ERASEBKGND:
            return 1; // every pixel comes from the framebuffer
        case WM_TIMER:
            // A press being handled runs its drag loop, whose idle hook does
            // the periodic work; the timer waits until it is over.
            if (fallback.onTimer(wParam, frame, mouseDownDepth > 0))
                return 0; // this backend may be gone: nothing of it is touched
            break;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                SetCursor(cursorHandle());
                return TRUE;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK: {
            // A press while a drag loop runs belongs to that loop, which
            // polls the buttons itself.
            if (mouseDownDepth > 0)
                return 0;
            // After a click the arrow keys go to the panel: the focus moves
            // to the outer window unless the editor has it already.
            if (!hasKeyboardFocus())
                SetFocus(outerWindow());
            SetCapture(window);
            // The host may close the panel from inside the press (a drag
            // loop calls it): the frame, and with it this backend, then ends
            // at leave(), after which nothing of either is touched.
            CFrame& pressed = frame;
            pressed.enter();
            ++mouseDownDepth;
            pressed.onMouseDown(CPoint(int32_t(short(LOWORD(lParam))), int32_t(short(HIWORD(lParam)))));
            --mouseDownDepth;
            if (window != nullptr && GetCapture() == window)
                ReleaseCapture();
            pressed.leave();
            return 0;
        }
        default:
            break;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* created =
                static_cast<Win32Backend*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
            created->window = hwnd;
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        }
        auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self == nullptr)
            return DefWindowProcA(hwnd, message, wParam, lParam);
        return self->onMessage(message, wParam, lParam);
    }

    CFrame& frame;
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;
    BITMAPINFO info{};
    HWND window = nullptr;
    HDC paintDC = nullptr; // the WM_PAINT device context while painting
    RECT painting{};       // and the area it paints
    bool registered = false;
    bool pointerVisible = true;
    CCursorType shape = CCursorType::kArrow;
    int mouseDownDepth = 0;
    SelfIdleTimer fallback;
};

} // namespace

std::unique_ptr<FrameBackend> createBackend(CFrame& frame, void* parentWindow, int32_t width,
                                            int32_t height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    auto backend = std::make_unique<Win32Backend>(frame, width, height);
    if (!backend->create(static_cast<HWND>(parentWindow)))
        return nullptr;
    return backend;
}

void* windowOf(CFrame& frame) {
    auto* backend = dynamic_cast<Win32Backend*>(frame.getBackend());
    return backend ? backend->handle() : nullptr;
}

} // namespace win32
