// The Win32 backend in a real window (wine, under a virtual X server): a
// top-level window plays the host's, a CFrame opens its child window in it,
// and the test checks what a person would see and do: the pixels on the
// screen equal the framebuffer (a screenshot is written as a .bmp file), a
// real click (SendInput) reaches the control under the pointer and runs its
// drag loop until the button is let go, the pointer shape changes, and the
// keyboard focus and key state are seen.
//
//   ve_frame_window_test <screenshot.bmp>
#include "tests/windows/checks.h"
#include "tests/windows/screen.h"
#include "toolkit/CControl.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CFrame.h"
#include "toolkit/win32/Win32Backend.h"
#include "vst/aeffect.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 619;
constexpr int kHeight = 206;

// A control painted in two colours (left half, right half) whose press runs
// a drag loop like the panel's: poll the buttons and the pointer, call the
// idle hook, until the button is let go.
class DragProbe : public CControl {
  public:
    DragProbe(const CRect& r, CColor left, CColor right) : CControl(r), left(left), right(right) {}
    void draw(CDrawContext* context) override {
        CRect r = getSize();
        int mid = r.left + r.width() / 2;
        context->fillRect(CRect(r.left, r.top, mid, r.bottom), left);
        context->fillRect(CRect(mid, r.top, r.right, r.bottom), right);
    }
    void mouse(CDrawContext* context, CPoint where) override {
        ++presses;
        pressedAt = where;
        buttonsAtPress = context->getMouseButtons();
        CFrame* f = getFrame();
        f->setCursor(CCursorType::kVerticalSize);
        cursorDuringDrag = GetCursor();
        const DWORD start = GetTickCount();
        while (f->getCurrentMouseButtons() & kLButton) {
            ++passes;
            lastPointer = f->getCurrentMouseLocation();
            f->doIdleStuff();
            if (GetTickCount() - start > 5000) {
                timedOut = true;
                break;
            }
        }
        f->setCursor(CCursorType::kArrow);
    }

    CColor left, right;
    int presses = 0;
    int passes = 0;
    bool timedOut = false;
    CPoint pressedAt;
    CPoint lastPointer;
    int32_t buttonsAtPress = 0;
    HCURSOR cursorDuringDrag = nullptr;
};

void pump(DWORD milliseconds) {
    runHostLoop(milliseconds, 5);
}

void sendKey(WORD vk, bool down) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
}

// The user's hand during the drag: moves the pointer down by 30 pixels in
// steps, then lets go (another thread, as the GUI thread is in the drag loop).
DWORD WINAPI dragHand(void* startPoint) {
    POINT p = *static_cast<POINT*>(startPoint);
    Sleep(300);
    for (int i = 1; i <= 6; ++i) {
        SetCursorPos(p.x, p.y + 5 * i);
        Sleep(40);
    }
    Sleep(100);
    sendMouse(MOUSEEVENTF_LEFTUP);
    return 0;
}

// A host window that its host destroys from a timer while the user drags.
HWND doomedHost = nullptr;
VOID CALLBACK destroyDoomedHost(HWND, UINT, UINT_PTR, DWORD) {
    if (doomedHost != nullptr)
        DestroyWindow(doomedHost);
    doomedHost = nullptr;
}

} // namespace

int main(int argc, char** argv) {
    const char* screenshotPath = argc > 1 ? argv[1] : "frame_window.bmp";
    toolkit::setFrameBackendFactory(&win32::createBackend);

    WNDCLASSA wc{};
    wc.lpfnWndProc = hostWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "HostWindow";
    RegisterClassA(&wc);
    RECT outer{0, 0, kWidth, kHeight};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    HWND host = CreateWindowExA(0, "HostWindow", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                wc.hInstance, nullptr);
    if (!check(host != nullptr, "host window created"))
        return 1;
    SetForegroundWindow(host);
    pump(300);

    // A frame with no parent window does not open.
    {
        CFrame orphan(CRect(0, 0, 10, 10), nullptr, nullptr);
        check(!orphan.isOpen(), "a frame without a parent window is not open");
    }

    const CColor colours[4] = {{200, 30, 40, 0}, {20, 180, 60, 0}, {30, 60, 220, 0}, {250, 220, 10, 0}};
    auto* frame = new CFrame(CRect(0, 0, kWidth, kHeight), host, nullptr);
    if (!check(frame->isOpen(), "the frame opens a window in the host's"))
        return 1;
    HWND child = static_cast<HWND>(win32::windowOf(*frame));
    check(child != nullptr && GetParent(child) == host, "the frame's window is a child of the host's window");
    RECT client{};
    GetClientRect(child, &client);
    check(client.right == kWidth && client.bottom == kHeight, "the child window has the frame's size",
          text("%ld x %ld", client.right, client.bottom));

    auto* probe = new DragProbe(CRect(100, 50, 300, 150), colours[0], colours[1]);
    auto* other = new DragProbe(CRect(400, 20, 600, 190), colours[2], colours[3]);
    frame->addView(probe);
    frame->addView(other);
    frame->draw();
    InvalidateRect(child, nullptr, FALSE); // WM_PAINT presents from the framebuffer too
    pump(400);

    // What is on the screen is the framebuffer.
    PixelBuffer fb = frame->getBackend()->framebuffer();
    std::vector<uint32_t> shot = screenshot(child, kWidth, kHeight).pixels;
    check(writeBmp(screenshotPath, Picture{kWidth, kHeight, shot}), "screenshot written", screenshotPath);
    long differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            differing += shot[size_t(y) * kWidth + size_t(x)] != (fb.at(x, y) & 0x00FFFFFFu);
    check(differing == 0, "the window shows the framebuffer", text("%ld pixels differ", differing));
    check(shot[size_t(100) * kWidth + 150] == colours[0].pixel() &&
              shot[size_t(100) * kWidth + 250] == colours[1].pixel(),
          "the control's colours are on the screen",
          text("0x%06lx 0x%06lx", long(shot[size_t(100) * kWidth + 150]),
               long(shot[size_t(100) * kWidth + 250])));

    // A partial repaint: one control changes colour and only its area is
    // presented; the screen follows exactly.
    probe->left = colours[3];
    probe->setDirty(true);
    frame->idle();
    pump(200);
    shot = screenshot(child, kWidth, kHeight).pixels;
    differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            differing += shot[size_t(y) * kWidth + size_t(x)] != (fb.at(x, y) & 0x00FFFFFFu);
    check(differing == 0 && shot[size_t(100) * kWidth + 150] == colours[3].pixel(),
          "a partial repaint reaches the screen", text("%ld pixels differ", differing));

    // A real click on the probe: the press arrives in frame coordinates with
    // the left button held, the drag loop sees the pointer move, and ends
    // when the button is let go.
    POINT press{150, 80};
    ClientToScreen(child, &press);
    SetCursorPos(press.x, press.y);
    pump(100);
    HANDLE hand = CreateThread(nullptr, 0, dragHand, &press, 0, nullptr);
    sendMouse(MOUSEEVENTF_LEFTDOWN);
    pump(1500);
    WaitForSingleObject(hand, 5000);
    CloseHandle(hand);
    pump(100);
    check(probe->presses == 1 && other->presses == 0, "the press reaches the control under the pointer only",
          text("%ld and %ld presses", probe->presses, other->presses));
    check(probe->pressedAt == CPoint(150, 80), "the press is at the pointer, in frame coordinates",
          text("(%ld, %ld)", probe->pressedAt.x, probe->pressedAt.y));
    check((probe->buttonsAtPress & kLButton) != 0, "the left button is held at the press",
          text("buttons %ld", probe->buttonsAtPress));
    check(probe->passes > 5 && !probe->timedOut, "the drag loop ran until the button was let go",
          text("%ld passes, timed out %ld", probe->passes, probe->timedOut));
    check(probe->lastPointer.x == 150 && probe->lastPointer.y >= 100, "the drag loop followed the pointer",
          text("last (%ld, %ld)", probe->lastPointer.x, probe->lastPointer.y));
    check(probe->cursorDuringDrag == LoadCursor(nullptr, IDC_SIZENS), "the up-down cursor during the drag");
    check(frame->hasKeyboardFocus(), "the panel has the keyboard focus after a click");

    // The pointer: moved in screen coordinates, read back in frame
    // coordinates; hidden and shown without counting.
    POINT inside{10, 20};
    ClientToScreen(child, &inside);
    frame->setPointerScreenPosition(CPoint(inside.x, inside.y));
    pump(50);
    const CPoint framePointer = frame->getCurrentMouseLocation();
    check(framePointer == CPoint(10, 20) && frame->getPointerScreenPosition() == CPoint(inside.x, inside.y),
          "the pointer moves to a screen position, read in frame coordinates",
          text("(%ld, %ld)", framePointer.x, framePointer.y));
    auto showing = [] {
        CURSORINFO info{};
        info.cbSize = sizeof info;
        return GetCursorInfo(&info) && (info.flags & CURSOR_SHOWING) != 0;
    };
    frame->setPointerVisible(false);
    frame->setPointerVisible(false);
    const bool hidden = !showing();
    frame->setPointerVisible(true);
    check(hidden && showing(), "the pointer hides, and one show brings it back after two hides");

    sendKey(VK_LEFT, true);
    pump(50);
    bool leftSeen = frame->isKeyDown(VKEY_LEFT) && !frame->isKeyDown(VKEY_RIGHT);
    sendKey(VK_LEFT, false);
    pump(50);
    check(leftSeen && !frame->isKeyDown(VKEY_LEFT), "the arrow keys are seen as they are held");

    // A frame's window goes with the frame.
    delete frame;
    check(!IsWindow(child), "closing the frame destroys its window");

    // The focus rule: the editor has the focus when its parent window or its
    // outer window has it. The outer window is reached from the frame's own
    // window through caption-less ancestors within 60 pixels of each other.
    {
        auto makeChild = [&](HWND parent, int x, int y) {
            return CreateWindowExA(0, "HostWindow", "", WS_CHILD | WS_VISIBLE, x, y, kWidth, kHeight, parent,
                                   nullptr, wc.hInstance, nullptr);
        };
        HWND container = makeChild(host, 0, 0);
        HWND nearWrapper = makeChild(container, 10, 10);
        HWND farWrapper = makeChild(container, 100, 0);
        CFrame nearFrame(CRect(0, 0, 50, 50), nearWrapper, nullptr);
        CFrame farFrame(CRect(0, 0, 50, 50), farWrapper, nullptr);
        struct Case {
            HWND focus;
            CFrame* frame;
            bool expected;
            const char* what;
        } cases[] = {
            {container, &nearFrame, true, "focus on the caption-less container near the frame"},
            {nearWrapper, &nearFrame, true, "focus on the frame's parent window"},
            {host, &nearFrame, false, "focus on the host's captioned top-level window"},
            {container, &farFrame, false, "focus on a container more than 60 pixels away"},
            {farWrapper, &farFrame, true, "focus on the parent of the distant frame"},
        };
        for (const Case& c : cases) {
            SetFocus(c.focus);
            pump(20);
            check(c.frame->hasKeyboardFocus() == c.expected, c.what);
        }
        DestroyWindow(container);
    }

    // The host's window destroyed while the user holds the button on a
    // control: the drag loop ends although the button is still held (the
    // window is gone, so no button is held on it), and the frame's window
    // goes with the host's. The timer belongs to the frame's own window, so
    // the drag loop's processEvents runs it, on the GUI thread.
    {
        doomedHost = CreateWindowExA(0, "HostWindow", "Doomed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                     outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                     wc.hInstance, nullptr);
        SetForegroundWindow(doomedHost);
        auto* lost = new CFrame(CRect(0, 0, kWidth, kHeight), doomedHost, nullptr);
        auto* held = new DragProbe(CRect(100, 50, 300, 150), colours[0], colours[1]);
        lost->addView(held);
        lost->draw();
        pump(200);
        HWND lostChild = GetWindow(doomedHost, GW_CHILD);
        POINT at{150, 80};
        ClientToScreen(lostChild, &at);
        SetCursorPos(at.x, at.y);
        pump(100);
        SetTimer(lostChild, 1, 400, destroyDoomedHost);
        sendMouse(MOUSEEVENTF_LEFTDOWN);
        const DWORD start = GetTickCount();
        pump(1200);
        check(held->presses == 1 && !held->timedOut && GetTickCount() - start < 4000,
              "a drag ends when the host's window is destroyed during it",
              text("%ld presses, %ld passes, timed out %ld", held->presses, held->passes, held->timedOut));
        check(!IsWindow(lostChild), "the frame's window went with the host's");
        SetCursorPos(at.x + 40, at.y + 40);
        POINT now{};
        GetCursorPos(&now);
        check(now.x == at.x + 40 && now.y == at.y + 40, "the pointer moves freely afterwards");
        sendMouse(MOUSEEVENTF_LEFTUP);
        pump(100);
        delete lost;
    }
    DestroyWindow(host);

    return checksSummary();
}
