#include "toolkit/x11/X11Backend.h"

#include "toolkit/CFrame.h"
#include "toolkit/x11/self_idle_thread.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace x11 {

namespace {

// ------------------------------------------------------------ error guard
//
// Xlib's error handler is one per process. While one of our calls runs, a
// handler of ours is installed that counts the errors of each of our own
// connections and hands every other error to the handler it replaced; when
// the outermost guarded call of the process returns, that handler is put
// back. Panels may be driven from different GUI threads (one host, several
// instances), so the guard's depth is counted for the whole process under a
// lock, and each connection counts its own errors.

// Our open connections, each with its error record. A record belongs to its
// backend and is in the list from the connection's opening to its closing,
// so any number of panels may be open at once and a closed one leaves
// nothing behind. The handler may run on a host thread for the host's own
// connection while a GUI thread opens or closes one of ours: the list is
// read and changed under its own lock, which is never held across an Xlib
// call.
struct DisplaySlot {
    Display* display = nullptr;
    std::atomic<unsigned long> errors{0};
    // The request and the code of the last error, so that a caller can tell
    // whether its own request failed and how.
    std::atomic<unsigned long> lastErrorSerial{0};
    std::atomic<int> lastErrorCode{0};
};
std::mutex displaysMutex;
std::vector<DisplaySlot*> ownDisplays; // displaysMutex
std::atomic<XErrorHandler> replacedHandler{nullptr};
std::mutex guardMutex;
int guardDepth = 0; // guardMutex

// False only when the list cannot grow (out of memory): the connection's
// errors are then handed on like foreign ones.
bool registerDisplay(DisplaySlot& slot, Display* display) {
    slot.display = display;
    std::lock_guard<std::mutex> lock(displaysMutex);
    try {
        ownDisplays.push_back(&slot);
    } catch (...) {
        return false;
    }
    return true;
}

void unregisterDisplay(DisplaySlot& slot) {
    std::lock_guard<std::mutex> lock(displaysMutex);
    std::erase(ownDisplays, &slot);
}

int onXError(Display* display, XErrorEvent* error) {
    {
        std::lock_guard<std::mutex> lock(displaysMutex);
        for (DisplaySlot* slot : ownDisplays) {
            if (slot->display == display) {
                slot->lastErrorSerial.store(error->serial);
                slot->lastErrorCode.store(error->error_code);
                slot->errors.fetch_add(1);
                return 0;
            }
        }
    }
    const XErrorHandler previous = replacedHandler.load();
    return previous ? previous(display, error) : 0;
}

class ErrorGuard {
  public:
    ErrorGuard() {
        std::lock_guard<std::mutex> lock(guardMutex);
        if (guardDepth++ == 0)
            replacedHandler.store(XSetErrorHandler(&onXError));
    }
    ~ErrorGuard() {
        std::lock_guard<std::mutex> lock(guardMutex);
        if (--guardDepth == 0) {
            XErrorHandler current = XSetErrorHandler(replacedHandler.load());
            // Someone installed a handler of their own meanwhile: keep theirs.
            if (current != &onXError)
                XSetErrorHandler(current);
        }
    }
    ErrorGuard(const ErrorGuard&) = delete;
    ErrorGuard& operator=(const ErrorGuard&) = delete;
};

// ------------------------------------------------------------ conversions

int32_t buttonStateFromMask(unsigned int mask) {
    int32_t state = 0;
    if (mask & Button1Mask)
        state |= kLButton;
    if (mask & Button2Mask)
        state |= kMButton;
    if (mask & Button3Mask)
        state |= kRButton;
    if (mask & ShiftMask)
        state |= kShift;
    if (mask & ControlMask)
        state |= kControl;
    if (mask & Mod1Mask)
        state |= kAlt;
    if (mask & Mod4Mask)
        state |= kApple;
    return state;
}

int32_t buttonBit(unsigned int button) {
    switch (button) {
    case Button1:
        return kLButton;
    case Button2:
        return kMButton;
    case Button3:
        return kRButton;
    default:
        return 0; // wheel and extra buttons: no control uses them
    }
}

// Position of the lowest set bit of a channel mask and the channel's width.
struct Channel {
    int shift = 0;
    int bits = 0;
};

Channel channelOf(unsigned long mask) {
    Channel c;
    if (mask == 0)
        return c;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++c.shift;
    }
    while (mask & 1u) {
        mask >>= 1;
        ++c.bits;
    }
    return c;
}

unsigned long scaleChannel(uint32_t value8, const Channel& c) {
    if (c.bits == 0)
        return 0;
    const unsigned long v = c.bits >= 8 ? (unsigned long)value8 << (c.bits - 8) : value8 >> (8 - c.bits);
    return v << c.shift;
}

bool hostIsLittleEndian() {
    const uint16_t probe = 1;
    return *reinterpret_cast<const unsigned char*>(&probe) == 1;
}

// The VST virtual key codes that the backend can answer, with their keysyms.
struct KeyMapping {
    int32_t virtualKey;
    KeySym keysym;
};
constexpr KeyMapping kKeys[] = {
    {kKeyLeft, XK_Left},
    {kKeyUp, XK_Up},
    {kKeyRight, XK_Right},
    {kKeyDown, XK_Down},
};

// Longest wait for input inside a drag loop, so that the loop does not spin.
constexpr int kDragPollMilliseconds = 5;
// How far (pixels) each window on the way up to the outer window may lie
// from the one below it for the two to count as one window.
constexpr int kOuterWindowSlack = 60;

// ------------------------------------------------------------ the backend

class X11Backend : public FrameBackend {
  public:
    X11Backend(CFrame& frame, Display* display, Window parent, int32_t width, int32_t height)
        : frame(frame), display(display), parent(parent), width(width), height(height),
          pixels(size_t(width) * size_t(height), 0u) {
        registerDisplay(errorSlot, display);
    }

    ~X11Backend() override {
        stopSelfIdle();
        ErrorGuard guard;
        if (image) {
            image->data = nullptr; // the pixels belong to us, not to Xlib
            XDestroyImage(image);
        }
        if (gc)
            XFreeGC(display, gc);
        if (window && !windowGone)
            XDestroyWindow(display, window);
        for (Cursor c : {arrowCursor, sizeCursor, blankCursor})
            if (c)
                XFreeCursor(display, c);
        if (ownColormap)
            XFreeColormap(display, colormap);
        XSync(display, False);
        XCloseDisplay(display);
        unregisterDisplay(errorSlot);
    }

    // Creates and maps the window; false when the parent is not a window of
    // this display or anything else fails.
    bool create() {
        ErrorGuard guard;
        const unsigned long errorsBefore = errorCount();
        XWindowAttributes parentAttributes;
        if (!XGetWindowAttributes(display, parent, &parentAttributes) || errorCount() != errorsBefore)
            return false;
        const int screen = XScreenNumberOfScreen(parentAttributes.screen);
        root = RootWindow(display, screen);

        // A 24-bit true-colour visual takes the framebuffer's pixels as they
        // are; any other visual gets them converted.
        XVisualInfo info;
        Visual* visual = DefaultVisual(display, screen);
        int depth = DefaultDepth(display, screen);
        if (XMatchVisualInfo(display, screen, 24, TrueColor, &info)) {
            visual = info.visual;
            depth = info.depth;
        }
        if (visual == DefaultVisual(display, screen)) {
            colormap = DefaultColormap(display, screen);
        } else {
            colormap = XCreateColormap(display, parent, visual, AllocNone);
            ownColormap = true;
        }

        XSetWindowAttributes attributes{};
        attributes.background_pixmap = None; // every pixel is ours: no clearing flash
        attributes.border_pixel = 0;
        attributes.colormap = colormap;
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
        window =
            XCreateWindow(display, parent, 0, 0, unsigned(width), unsigned(height), 0, depth, InputOutput,
                          visual, CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &attributes);
        if (!window)
            return false;
        gc = XCreateGC(display, window, 0, nullptr);

        image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, nullptr, unsigned(width),
                             unsigned(height), 32, 0);
        if (!image)
            return false;
        const bool nativeOrder = (image->byte_order == LSBFirst) == hostIsLittleEndian();
        direct = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                 image->blue_mask == 0xff && nativeOrder && image->bytes_per_line == width * 4;
        if (direct) {
            image->data = reinterpret_cast<char*>(pixels.data());
        } else {
            staging.assign(size_t(image->bytes_per_line) * size_t(height), 0);
            image->data = staging.data();
            red = channelOf(image->red_mask);
            green = channelOf(image->green_mask);
            blue = channelOf(image->blue_mask);
        }

        arrowCursor = XCreateFontCursor(display, XC_left_ptr);
        sizeCursor = XCreateFontCursor(display, XC_sb_v_double_arrow);
        blankCursor = makeBlankCursor();
        XDefineCursor(display, window, arrowCursor);

        for (const KeyMapping& k : kKeys)
            keycodes.push_back(XKeysymToKeycode(display, k.keysym));
        wmState = XInternAtom(display, "WM_STATE", False);

        XMapWindow(display, window);
        XSync(display, False);
        return errorCount() == errorsBefore;
    }

    Window getWindow() const { return window; }
    int connectionFd() const { return ConnectionNumber(display); }
    bool isWindowGone() const { return windowGone; }

    PixelBuffer framebuffer() override { return {pixels.data(), width, height, width}; }

    void present(const CRect& area) override {
        const CRect r = area.intersect({0, 0, width, height});
        if (r.isEmpty() || windowGone)
            return;
        ErrorGuard guard;
        if (!direct)
            convert(r);
        XPutImage(display, window, gc, image, r.left, r.top, r.left, r.top, unsigned(r.width()),
                  unsigned(r.height()));
        XFlush(display);
    }

    void startSelfIdle(SelfIdleClient& client) override {
        stopSelfIdle();
        selfIdleStopping.store(false);
        fallback.start(client, ConnectionNumber(display)); // without it the panel works in hosts that idle it
    }

    void stopSelfIdle() override {
        if (!fallback.running())
            return;
        // A drag loop of the fallback's pass sees the buttons released and a
        // pass handling events returns; the thread then leaves its loop.
        selfIdleStopping.store(true);
        fallback.stop();
    }

    void processEvents() override {
        ErrorGuard guard;
        if (pressDepth > 0 && XPending(display) == 0) {
            // Inside a drag loop: wait a little for input instead of spinning.
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, kDragPollMilliseconds);
        }
        CRect exposed;
        while (!selfIdleStopping.load() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.xany.window != window)
                continue;
            switch (event.type) {
            case Expose:
                exposed = exposed.unite(CRect::fromSize(event.xexpose.x, event.xexpose.y, event.xexpose.width,
                                                        event.xexpose.height));
                if (event.xexpose.count == 0 && !exposed.isEmpty()) {
                    frame.onExpose(exposed);
                    exposed = {};
                }
                break;
            case ButtonPress:
                onButtonPress(event.xbutton);
                // The host may have closed the panel from inside the press.
                if (!frame.isOpen())
                    return;
                break;
            case ButtonRelease:
                if (latched && event.xbutton.button == latchedButton)
                    latched = false;
                break;
            case DestroyNotify:
                windowGone = true;
                break;
            default:
                break;
            }
            if (windowGone)
                break;
        }
        if (!exposed.isEmpty() && !windowGone)
            frame.onExpose(exposed);
    }

    int32_t mouseButtons() override {
        // Once the window is gone no button can be held on it: a drag loop
        // running when it went ends at its next look at the buttons. So it
        // does when the fallback whose pass it runs in is being stopped.
        if (windowGone || selfIdleStopping.load()) {
            latched = false;
            return 0;
        }
        const int32_t live = queryPointer().buttons;
        if (windowGone)
            return 0;
        // A press is reported as held until its release has been read from
        // the queue or the server shows the button held: a click that was
        // over before the press was handled still acts on the press.
        if (latched) {
            if (live & latchedBit)
                latched = false;
            else
                return latchedState;
        }
        return live;
    }

    CPoint pointerPosition() override { return queryPointer().inWindow; }
    CPoint pointerScreenPosition() override { return queryPointer().onScreen; }

    void setPointerScreenPosition(CPoint where) override {
        // Without the window no drag holds the pointer.
        if (windowGone)
            return;
        ErrorGuard guard;
        XWarpPointer(display, None, root, 0, 0, 0, 0, where.x, where.y);
        XFlush(display);
    }

    void movePointerBy(int32_t dx, int32_t dy) override {
        if (windowGone)
            return;
        ErrorGuard guard;
        XWarpPointer(display, None, None, 0, 0, 0, 0, dx, dy); // relative to where the server has it
        XFlush(display);
    }

    void setPointerVisible(bool visible) override {
        pointerHidden = !visible;
        defineCursor();
    }

    void setCursor(CCursorType cursor) override {
        shape = cursor;
        defineCursor();
    }

    bool isKeyDown(int32_t virtualKey) override {
        for (size_t i = 0; i < std::size(kKeys); ++i) {
            if (kKeys[i].virtualKey != virtualKey)
                continue;
            const KeyCode code = keycodes[i];
            if (code == 0)
                return false;
            ErrorGuard guard;
            char keys[32] = {};
            XQueryKeymap(display, keys);
            return (keys[code / 8] >> (code % 8)) & 1;
        }
        return false;
    }

    bool hasKeyboardFocus() override {
        if (windowGone)
            return false;
        ErrorGuard guard;
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (focus == None)
            return false;
        if (focus == PointerRoot) {
            // The keyboard follows the pointer: the top-level window under it
            // has the focus, and with it every window inside.
            Window rootReturn, child;
            int rx, ry, wx, wy;
            unsigned int mask;
            if (!XQueryPointer(display, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask) ||
                child == None)
                return false;
            return isSelfOrAncestor(child, window);
        }
        return focus == window || focus == parent || focus == outerWindow();
    }

  private:
    struct PointerState {
        CPoint inWindow;
        CPoint onScreen;
        int32_t buttons = 0;
    };

    PointerState queryPointer() {
        if (windowGone)
            return last;
        ErrorGuard guard;
        Window rootReturn, child;
        int rx, ry, wx, wy;
        unsigned int mask = 0;
        const unsigned long errorsBefore = errorCount();
        const unsigned long request = NextRequest(display);
        const Bool sameScreen =
            XQueryPointer(display, window, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
        if (errorCount() != errorsBefore && errorSlot.lastErrorSerial.load() == request &&
            errorSlot.lastErrorCode.load() == BadWindow) {
            // The window was destroyed before its DestroyNotify was read.
            windowGone = true;
            last.buttons = 0;
            return last;
        }
        if (sameScreen) {
            last.inWindow = {wx, wy};
            last.onScreen = {rx, ry};
            last.buttons = buttonStateFromMask(mask);
        } else {
            // The pointer is on another screen: no position here, no buttons.
            last.buttons = buttonStateFromMask(mask) & kModifierMask;
        }
        return last;
    }

    unsigned long errorCount() const { return errorSlot.errors.load(); }

    void onButtonPress(const XButtonEvent& e) {
        const int32_t bit = buttonBit(e.button);
        // A press during a drag loop is seen by the loop's polling; only a
        // press outside any loop starts a gesture.
        if (bit == 0 || pressDepth > 0)
            return;
        latched = true;
        latchedButton = e.button;
        latchedBit = bit;
        latchedState = (buttonStateFromMask(e.state) & ~kMouseButtonMask) | bit;
        ++pressDepth;
        frame.onMouseDown({e.x, e.y});
        --pressDepth;
        latched = false;
    }

    void defineCursor() {
        if (windowGone)
            return;
        ErrorGuard guard;
        Cursor c =
            pointerHidden ? blankCursor : (shape == CCursorType::kVerticalSize ? sizeCursor : arrowCursor);
        XDefineCursor(display, window, c);
        XFlush(display);
    }

    Cursor makeBlankCursor() {
        static const char noBits[1] = {0};
        Pixmap empty = XCreateBitmapFromData(display, window, noBits, 1, 1);
        XColor black{};
        Cursor c = XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
        XFreePixmap(display, empty);
        return c;
    }

    void convert(const CRect& r) {
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const uint32_t* src = pixels.data() + size_t(y) * size_t(width);
            for (int32_t x = r.left; x < r.right; ++x) {
                const uint32_t p = src[x];
                XPutPixel(image, x, y,
                          scaleChannel((p >> 16) & 0xff, red) | scaleChannel((p >> 8) & 0xff, green) |
                              scaleChannel(p & 0xff, blue));
            }
        }
    }

    Window parentOf(Window w) {
        Window rootReturn = None, parentReturn = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, w, &rootReturn, &parentReturn, &children, &count))
            return None;
        if (children)
            XFree(children);
        return parentReturn;
    }

    bool isSelfOrAncestor(Window candidate, Window w) {
        for (int guard = 0; w != None && guard < 64; ++guard) {
            if (w == candidate)
                return true;
            if (w == root)
                return false;
            w = parentOf(w);
        }
        return false;
    }

    bool hasWmState(Window w) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display, w, wmState, 0, 0, False, AnyPropertyType, &type,
                                              &format, &items, &after, &data);
        if (data)
            XFree(data);
        return status == Success && type != None;
    }

    // The window the user sees as the one holding the panel: from the frame's
    // window up through the ancestors as long as each lies within
    // kOuterWindowSlack pixels of the one below it. A window that the window
    // manager manages (it has WM_STATE, the caption bar is the manager's) ends
    // the walk; so does the root.
    Window outerWindow() {
        Window current = window;
        for (int guard = 0; guard < 64; ++guard) {
            if (hasWmState(current))
                break;
            const Window up = parentOf(current);
            if (up == None || up == root)
                break;
            XWindowAttributes a;
            if (!XGetWindowAttributes(display, current, &a))
                break;
            if (std::abs(a.x) > kOuterWindowSlack || std::abs(a.y) > kOuterWindowSlack)
                break;
            current = up;
        }
        return current;
    }

    CFrame& frame;
    Display* display;
    Window parent;
    Window root = None;
    Window window = None;
    bool windowGone = false;
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;
    Colormap colormap = None;
    bool ownColormap = false;
    GC gc = nullptr;
    XImage* image = nullptr;
    bool direct = false;
    std::vector<char> staging;
    Channel red, green, blue;
    Cursor arrowCursor = None;
    Cursor sizeCursor = None;
    Cursor blankCursor = None;
    CCursorType shape = CCursorType::kArrow;
    bool pointerHidden = false;
    std::vector<KeyCode> keycodes;
    Atom wmState = None;
    PointerState last;
    DisplaySlot errorSlot; // this connection's error record, listed while the connection is open
    int pressDepth = 0;
    bool latched = false;
    unsigned int latchedButton = 0;
    int32_t latchedBit = 0;
    int32_t latchedState = 0;
    SelfIdleThread fallback;
    std::atomic<bool> selfIdleStopping{false};
};

} // namespace

std::unique_ptr<FrameBackend> createBackend(CFrame& frame, void* parentWindow, int32_t width,
                                            int32_t height) {
    if (parentWindow == nullptr || width <= 0 || height <= 0)
        return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return nullptr;
    const Window parent = static_cast<Window>(reinterpret_cast<uintptr_t>(parentWindow));
    auto backend = std::make_unique<X11Backend>(frame, display, parent, width, height);
    if (!backend->create())
        return nullptr; // the destructor closes what was made
    return backend;
}

unsigned long windowOf(CFrame& frame) {
    auto* backend = dynamic_cast<X11Backend*>(frame.getBackend());
    return backend ? backend->getWindow() : 0;
}

int connectionOf(CFrame& frame) {
    auto* backend = dynamic_cast<X11Backend*>(frame.getBackend());
    return backend ? backend->connectionFd() : -1;
}

bool windowGone(CFrame& frame) {
    auto* backend = dynamic_cast<X11Backend*>(frame.getBackend());
    return backend == nullptr || backend->isWindowGone();
}

namespace {

// GDK_SCALE's whole number, capped at 2; 0 when it is not one.
double gdkScaleOf(const char* text) {
    if (text == nullptr || *text == 0)
        return 0.0;
    char* end = nullptr;
    const long whole = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || whole < 1)
        return 0.0;
    return whole >= 2 ? 2.0 : 1.0;
}

} // namespace

double desktopScaleFrom(const char* gdkScale, const char* resources) {
    if (const double gdk = gdkScaleOf(gdkScale); gdk > 0.0)
        return gdk;
    // Lines "name:\tvalue"; the one wanted is Xft.dpi.
    for (const char* line = resources; line != nullptr && *line != 0;) {
        const char* next = std::strchr(line, '\n');
        const size_t length = next ? size_t(next - line) : std::strlen(line);
        static const char kKey[] = "Xft.dpi:";
        if (length > sizeof kKey - 1 && std::strncmp(line, kKey, sizeof kKey - 1) == 0) {
            const double dpi = std::strtod(line + sizeof kKey - 1, nullptr);
            return dpi >= 192.0 ? 2.0 : 1.0;
        }
        line = next ? next + 1 : nullptr;
    }
    return 1.0;
}

double desktopScale() {
    const char* gdk = std::getenv("GDK_SCALE");
    if (gdkScaleOf(gdk) > 0.0)
        return gdkScaleOf(gdk);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 1.0;
    const double scale = desktopScaleFrom(nullptr, XResourceManagerString(display));
    XCloseDisplay(display);
    return scale;
}

} // namespace x11
