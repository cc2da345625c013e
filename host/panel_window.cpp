/*
 * Shows a plug-in's editor in a fixed-size X11 window on a display connection of its own. open()
 * settles the scale and size, maps the window and hands its id to the editor; the caller then
 * repeats pump() until it answers false, and calls close(). A non-null display_ marks the window
 * as open, while editorOpen_ and destroyed_ tell close() which steps are still due. The plug-in is
 * kept by pointer, so it must outlive the open window.
 */
#include "host/panel_window.h"

#include "contract/content_scale.h"
#include "toolkit/x11/X11Backend.h"

// Xlib last: its macros (None, Bool, Status) clash with C++ headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vehost {

PanelWindow::~PanelWindow() {
    close();
}

bool PanelWindow::displayAvailable() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

bool PanelWindow::open(Plugin& plugin, const std::string& title, std::string& error) {
    const std::string& path = plugin.path();
    if (!(plugin.effect()->flags & effFlagsHasEditor)) {
        error = path + " has no editor";
        return false;
    }
    // The desktop's scale (GDK_SCALE, Xft.dpi) as a host on a high-density
    // screen asks for it; a plug-in that does not take it keeps its size.
    plugin.dispatch(effVendorSpecific, kVendorContentScale, kVendorContentScaleValue, nullptr,
                    float(x11::desktopScale()));
    ERect* rect = nullptr;
    // Asked after the scale, which may change the size. The rectangle holds edges: left 10 and
    // right 810 make a width of 800. Empty ones are refused because X does not allow a window of
    // zero width or height.
    if (plugin.dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr || rect->right <= rect->left ||
        rect->bottom <= rect->top) {
        error = path + " gives no editor size";
        return false;
    }
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        error = "cannot open the X display (is DISPLAY set?)";
        return false;
    }
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, unsigned(width), unsigned(height), 0,
                            BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, window, title.c_str());
    XClassHint classHint{const_cast<char*>("vocal-enhancer"), const_cast<char*>("VocalEnhancer")};
    XSetClassHint(display, window, &classHint);
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    // Equal minimum and maximum sizes tell the window manager that the window cannot be resized.
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // With this protocol the close button sends a ClientMessage, which pump() looks for, instead
    // of the window manager ending the connection.
    XSetWMProtocols(display, window, &deleteWindow, 1);
    // This mask delivers both the MapNotify awaited below and the DestroyNotify that pump()
    // handles.
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent e;;) {
        XNextEvent(display, &e);
        if (e.type == MapNotify)
            break;
    }
    // Set before effEditOpen so that close() can take the window down if the editor refuses.
    // editorOpen_ is still false then, so no effEditClose is sent.
    display_ = display;
    window_ = window;
    deleteWindow_ = deleteWindow;
    plugin_ = &plugin;
    destroyed_ = false;

    if (plugin.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)) == 0) {
        close();
        error = path + " could not open its editor";
        return false;
    }
    editorOpen_ = true;
    return true;
}

bool PanelWindow::pump() {
    if (display_ == nullptr)
        return false;
    // A destroyed window is remembered across calls. A close request is not: only the call that
    // reads it answers false, so the caller must act on that answer.
    bool open = !destroyed_;
    // XNextEvent blocks on an empty queue; checking XPending first keeps the step from stalling
    // the GUI loop.
    while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == ClientMessage && Atom(e.xclient.data.l[0]) == deleteWindow_)
            open = false;
        if (e.type == DestroyNotify && e.xdestroywindow.window == window_) {
            destroyed_ = true;
            open = false;
        }
    }
    if (open && editorOpen_)
        plugin_->dispatch(effEditIdle);
    return open;
}

void PanelWindow::close() {
    if (display_ == nullptr)
        return;
    // The editor closes first, while its parent window and the connection still exist.
    if (editorOpen_)
        plugin_->dispatch(effEditClose);
    editorOpen_ = false;
    // A window someone else destroyed is gone already; destroying it again
    // would be an X error.
    if (!destroyed_)
        XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
    display_ = nullptr;
    window_ = 0;
}

} // namespace vehost
